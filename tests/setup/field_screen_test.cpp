// FieldScreen: help texts, labels, moving between fields.
#include "setup/field_screen.h"

#include "kit_fixture.h"

namespace olvex::test {
namespace {

TEST(PrepareHelpTest, ToggleHelpEndsInSpaceToToggle) {
  // The leading "!" is taken off and marks a toggle field: 42 characters of text, 23 blanks and
  // the 15 of "Space to toggle" fill the 80 columns.
  const std::string shown = PrepareHelp("!Show size in new files and search requests");
  EXPECT_EQ(shown.size(), 80u);
  EXPECT_EQ(shown, "Show size in new files and search requests" + std::string(23, ' ') + "Space to toggle");
  EXPECT_EQ(PrepareHelp("Name of sysop"), "Name of sysop" + std::string(67, ' '));
  // With no text after the "!", the hint still starts after 65 blanks.
  EXPECT_EQ(PrepareHelp("!"), std::string(65, ' ') + "Space to toggle");
}

using FieldScreenTest = KitTest;

// Each label is 17 characters long and the last argument is its screen row, so the attribute
// checks below depend on both.
FieldTable Table() {
  FieldTable t;
  t.Add("Sysop Name       ", "Name of sysop", 5)
      .Add("Board Name       ", "Name of bulletin board system", 6)
      .Add("Mailer           ", "!Name of used mailer package", 7);
  return t;
}

TEST_F(FieldScreenTest, LabelsHighlightAndHelp) {
  const FieldTable t = Table();
  // Fields count from 1, so 2 is "Board Name" on row 6.
  int current = 2;
  Keys({kKeyEnter});
  EXPECT_EQ(RunFieldScreen(screen, t, current), kKeyEnter);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(Text(4, 5, 18), "Sysop Name       :");
  EXPECT_EQ(Text(4, 7, 18), "Mailer           :");
  EXPECT_EQ(screen.AttrAt(4, 6), screen.colors.highlight);
  // A label of 17 characters from column 4 ends at column 20.
  EXPECT_EQ(screen.AttrAt(20, 6), screen.colors.highlight);
  EXPECT_EQ(screen.AttrAt(21, 6), screen.colors.normal);  // the ":" is not part of the label
  EXPECT_EQ(screen.AttrAt(4, 5), screen.colors.normal);
  EXPECT_EQ(TrimmedRow(25), "Name of bulletin board system");
}

TEST_F(FieldScreenTest, UpAndDownWrapOtherKeysEndTheRun) {
  const FieldTable t = Table();
  int current = 1;
  std::vector<std::string> help;
  Watch([&](int) { help.push_back(TrimmedRow(25)); });
  // From field 1, Up wraps to 3, Down wraps back to 1, Down goes to 2, and Space ends the run
  // there; the help row is recorded once for each key.
  Keys({kKeyUp, kKeyDown, kKeyDown, kKeySpace});
  EXPECT_EQ(RunFieldScreen(screen, t, current), kKeySpace);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(help, (std::vector<std::string>{
                      "Name of sysop",
                      "Name of used mailer package" + std::string(38, ' ') + "Space to toggle",
                      "Name of sysop", "Name of bulletin board system"}));
  EXPECT_EQ(screen.AttrAt(4, 7), screen.colors.normal);  // the field left is drawn normally
}

TEST(FieldTableTest, HoldsTwentyFieldsAndCutsTexts) {
  FieldTable t;
  for (int i = 0; i < 25; ++i) t.Add(std::string(40, 'L'), std::string(90, 'h'), i + 1);
  // The last five of the 25 fields are dropped; the assertion stops the test before fields[0] is
  // read from a table of the wrong size.
  ASSERT_EQ(t.fields.size(), 20u);
  EXPECT_EQ(t.fields[0].label.size(), 35u);
  EXPECT_EQ(t.fields[0].help.size(), 80u);
}

}  // namespace
}  // namespace olvex::test
