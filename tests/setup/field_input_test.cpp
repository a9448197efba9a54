// Field input: typing, the ending keys, the range check of numbers.
#include "setup/field_input.h"

#include "config/files.h"
#include "config/text.h"
#include "kit_fixture.h"

namespace olvex::test {
namespace {

using FieldInputTest = KitTest;

const std::string kEmpty(1, static_cast<char>(cp437::kLightShade));

TEST_F(FieldInputTest, TypingStartsInInsertModeOnTheFirstCharacter) {
  std::string value = "abc";
  std::string seen;
  Watch([&](int n) {
    if (n == 2) seen = Text(10, 5, 8);
  });
  Type("XY");
  Keys({kKeyEnter});
  EXPECT_EQ(EditText(screen, 10, 5, 8, value), kKeyEnter);
  EXPECT_EQ(value, "XYabc");
  // While typing: the text and the light shade in the empty positions, in the typing colours.
  EXPECT_EQ(seen, "Xabc" + kEmpty + kEmpty + kEmpty + kEmpty);
  // Afterwards: the value filled with blanks in the normal colours.
  EXPECT_EQ(Text(10, 5, 8), "XYabc   ");
  EXPECT_EQ(screen.AttrAt(10, 5), screen.colors.normal);
}

TEST_F(FieldInputTest, EscKeepsTheValueOtherEndingKeysStoreIt) {
  for (int key : {kKeyEsc, kKeyEnter, kKeyUp, kKeyDown}) {
    std::string value = "old";
    Keys({kKeyEnd, 'x', key});
    EXPECT_EQ(EditText(screen, 1, 1, 10, value), key);
    EXPECT_EQ(value, key == kKeyEsc ? "old" : "oldx") << key;
  }
}

TEST_F(FieldInputTest, EditingKeys) {
  std::string value = "abcdef";
  // Right twice, Del (c), Backspace (b), overwrite mode, "XY" over "de", End, "!" (added at
  // the end), insert mode again, Home, Left (stays), "[" in front.
  Keys({kKeyRight, kKeyRight, kKeyDel, kKeyBackspace, kKeyIns, 'X', 'Y', kKeyEnd, '!',
        kKeyIns, kKeyHome, kKeyLeft, '[', kKeyEnter});
  EditText(screen, 1, 1, 20, value);
  EXPECT_EQ(value, "[aXYf!");
}

TEST_F(FieldInputTest, APathKeepsTheFormInWhichItWasTyped) {
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"/srv/Fido/in/", "/srv/Fido/in/"},  // Unix form: its case names another file
      {"c:\\fd\\in\\", "C:\\FD\\IN\\"},  // DOS form: upper case
      {"files\\new", "FILES\\NEW"},
      {"files", "files"},
  };
  for (const Case& c : cases) {
    std::string value;
    Type(c.typed);
    Keys({kKeyEnter});
    EXPECT_EQ(EditPath(screen, 5, 3, 20, value), kKeyEnter);
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(Text(5, 3, 20), Padded(c.stored, 20));
  }
  std::string kept = "c:\\old\\";  // as stored, untouched by Esc
  Keys({'x', kKeyEsc});
  EditPath(screen, 5, 3, 20, kept);
  EXPECT_EQ(kept, "c:\\old\\");
}

TEST_F(FieldInputTest, TextNeverGrowsBeyondItsWidth) {
  std::string value;
  Type("123456789");
  Keys({kKeyEnter});
  EditText(screen, 1, 1, 5, value);
  EXPECT_EQ(value, "12345");
}

TEST_F(FieldInputTest, ANarrowerInputScrollsTheText) {
  std::string value = "0123456789";  // 10 of a width of 12, in 6 columns
  std::vector<std::string> seen;
  Watch([&](int) { seen.push_back(Text(10, 5, 7)); });
  Keys({kKeyEnd, 'a', 'b', 'c', kKeyHome, kKeyEnter});
  EXPECT_EQ(EditText(screen, 10, 5, 12, value, false, 6), kKeyEnter);
  EXPECT_EQ(value, "0123456789ab");  // the width still holds
  EXPECT_EQ(seen[0], "012345 ");     // nothing is written past the six columns
  EXPECT_EQ(seen[1], "56789" + kEmpty + " ");  // End: the cursor after the text, on the last column
  EXPECT_EQ(seen[4], "6789ab ");     // full: the cursor stays on the last character
  EXPECT_EQ(seen[5], "012345 ");     // Home scrolls back
  EXPECT_EQ(Text(10, 5, 7), "012345 ");
}

TEST_F(FieldInputTest, UpperCaseInputShowsAndTypesUpperCase) {
  std::string value = "c:\\fd\\";
  std::string seen;
  Watch([&](int n) {
    if (n == 1) seen = Text(1, 1, 6);
  });
  Keys({kKeyEnd});
  Type("in");
  Keys({kKeyEnter});
  EditText(screen, 1, 1, 20, value, true);
  EXPECT_EQ(seen, "C:\\FD\\");
  EXPECT_EQ(value, "C:\\FD\\IN");
}

TEST_F(FieldInputTest, TypedCharactersAreCodePage437Bytes) {
  std::string value;
  Keys({KeyOfByte(130), KeyOfByte(142), kKeyAltZ, kKeyF1, kKeyEnter});  // extended keys type nothing
  EditText(screen, 1, 1, 10, value);
  EXPECT_EQ(value, "\x82\x8E");
}

TEST_F(FieldInputTest, NumberInRangeIsStoredAndShownRightAligned) {
  int64_t value = 4;
  Keys({kKeyDel, '8', kKeyEnter});
  EXPECT_EQ(EditNumber(screen, 30, 3, 3, value, 0, 8), kKeyEnter);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(Text(30, 3, 3), "  8");
}

TEST_F(FieldInputTest, TheFirstDigitTypedReplacesTheNumber) {
  int64_t value = 0;
  Keys({'2', kKeyEnter});
  EditNumber(screen, 1, 1, 5, value, 0, 65535);
  EXPECT_EQ(value, 2);  // not 20
  value = 123;
  Keys({kKeyEnd, '4', kKeyEnter});  // a key that moves first: the number is edited in place
  EditNumber(screen, 1, 1, 5, value, 0, 65535);
  EXPECT_EQ(value, 1234);
  std::string text = "abc";
  Keys({'x', kKeyEnter});  // texts are still typed into
  EditText(screen, 1, 1, 10, text);
  EXPECT_EQ(text, "xabc");
}

TEST_F(FieldInputTest, EmptyNumberKeepsTheValueAndZeroShowsAsZero) {
  int64_t value = 0;
  Keys({kKeyDel, kKeyEnter});
  EditNumber(screen, 1, 1, 5, value, 0, 65535);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Text(1, 1, 5), "    0");
  value = 77;
  Keys({kKeyDel, kKeyDel, kKeyDown});
  EXPECT_EQ(EditNumber(screen, 1, 1, 5, value, 0, 65535), kKeyDown);
  EXPECT_EQ(value, 77);
}

TEST_F(FieldInputTest, NumberOutOfRangeIsRefusedAndTypedAgain) {
  screen.Write(1, 25, "status before", screen.colors.status);
  int64_t value = 4;
  std::string message, typing;
  Watch([&](int n) {
    if (n == 4) message = TrimmedRow(25);  // the key that answers the message
    if (n == 5) typing = TrimmedRow(25);
  });
  Keys({kKeyDel, '9', kKeyEnter, 'x', kKeyDel, '7', kKeyEnter});
  EXPECT_EQ(EditNumber(screen, 30, 3, 1, value, 0, 8), kKeyEnter);
  EXPECT_EQ(message, "Enter a number from 0 to 8; Esc keeps the old value");
  EXPECT_EQ(typing, "status before");  // row 25 is back once the message is answered
  EXPECT_EQ(value, 7);
}

TEST_F(FieldInputTest, EscAtTheRangeMessageKeepsTheOldValue) {
  int64_t value = 300;
  Keys({kKeyEnd, '0', kKeyEnter, kKeyEsc});
  EXPECT_EQ(EditNumber(screen, 1, 1, 5, value, 1, 999), kKeyEsc);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(Text(1, 1, 5), "  300");
}

}  // namespace
}  // namespace olvex::test
