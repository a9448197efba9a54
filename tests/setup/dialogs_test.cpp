// Message box, directory check, group and address choosers.
#include "setup/dialogs.h"

#include <sys/stat.h>

#include <filesystem>

#include "kit_fixture.h"

namespace olvex::test {
namespace {

using DialogsTest = KitTest;

// The box is centred on column 40 and has an odd width. The text of 18 characters fills columns 31
// to 48 and gets one blank on its left and two on its right, borders at 29 and 51; the text of 3
// fills 39 to 41 with one blank on each side, borders at 37 and 43.
TEST_F(DialogsTest, MessageBoxIsCentredOnRow12) {
  struct Case {
    std::string text;
    int left, right, textCol;
  };
  for (const Case& c : {Case{"Save changes (Y,n)", 29, 51, 31}, Case{"Odd", 37, 43, 39}}) {
    MessageBox(screen, c.text);
    EXPECT_EQ(screen.ByteAt(c.left, 10), cp437::kTopLeft) << c.text;
    EXPECT_EQ(screen.ByteAt(c.right, 14), cp437::kBottomRight) << c.text;
    EXPECT_EQ(Text(c.textCol, 12, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(screen.AttrAt(c.right + 1, 11), screen.colors.shadow);
    // MessageBox leaves its window open for the caller to close, unlike MessageBoxKey, which
    // closes its own after the key.
    screen.CloseWindow();
  }
}

TEST_F(DialogsTest, MessageBoxKeyClosesOnAKey) {
  Keys({'x'});
  EXPECT_EQ(MessageBoxKey(screen, "Hatch is not yet available"), 'x');
  EXPECT_EQ(screen.WindowCount(), 0);
}

class CheckDirectoryTest : public KitTest {
 protected:
  TempDir tmp;
  std::string Dir(const std::string& rel) { return tmp / rel; }
  // The keys are queued before the call because CheckDirectory reads its answers while it runs. An
  // empty list goes with a path that should raise no question. The path is passed by reference, as
  // the check may add a separator to it.
  bool Check(std::string& path, std::initializer_list<int> keys) {
    Keys(keys);
    return CheckDirectory(screen, path);
  }
};

// An empty path fails without a question and stays empty; a separator added to it would turn it
// into the root directory.
TEST_F(CheckDirectoryTest, EmptyPathDoesNotExist) {
  std::string path;
  EXPECT_FALSE(Check(path, {}));
  EXPECT_EQ(path, "");
}

TEST_F(CheckDirectoryTest, ExistingDirectoryGetsItsSeparator) {
  std::filesystem::create_directory(Dir("in"));
  std::string path = Dir("in");
  EXPECT_TRUE(Check(path, {}));
  EXPECT_EQ(path, Dir("in/"));
  // The path now ends in its separator, and a second check must not add another.
  EXPECT_TRUE(Check(path, {}));
  EXPECT_EQ(path, Dir("in/"));
}

TEST_F(CheckDirectoryTest, MissingDirectoryIsCreatedWithItsParents) {
  // Enter counts as yes, like y. Each answer has a directory of its own, since the second would
  // otherwise find the first one's and ask nothing. The int braces give both elements one type,
  // which the loop over a braced list needs.
  for (int answer : {int{'y'}, int{kKeyEnter}}) {
    const std::string name = answer == 'y' ? "a/b/c" : "d";
    std::string path = Dir(name);
    std::string question;
    Watch([&](int n) {
      // The row is copied while the question is up, because its window is gone when the call
      // returns.
      if (n == 1) question = Text(1, 12, 80);
    });
    EXPECT_TRUE(Check(path, {'x', answer}));  // other keys are not an answer
    EXPECT_NE(question.find("Directory " + Dir(name) + " not found, create (Y/n)?"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(Dir(name)));
    EXPECT_EQ(path, Dir(name + "/"));
    EXPECT_EQ(screen.WindowCount(), 0);
  }
}

// Both N and Esc refuse, and the path comes back as it was typed: no separator is added to the
// first, none is taken from the second.
TEST_F(CheckDirectoryTest, RefusedCreationLeavesThePathMissing) {
  std::string path = Dir("new");
  EXPECT_FALSE(Check(path, {'N'}));
  EXPECT_EQ(path, Dir("new"));
  path = Dir("new/");
  EXPECT_FALSE(Check(path, {kKeyEsc}));
  EXPECT_EQ(path, Dir("new/"));  // the separator that was there stays
  EXPECT_FALSE(std::filesystem::exists(Dir("new")));
}

TEST_F(CheckDirectoryTest, FailedCreationIsSaid) {
  // A regular file stands where the parent directory should be, so the creation fails whatever
  // rights the test runs with.
  WriteBytes(Dir("file"), "x");
  std::string path = Dir("file/sub");
  std::string message;
  Watch([&](int n) {
    if (n == 2) message = Text(1, 12, 80);
  });
  EXPECT_FALSE(Check(path, {'Y', kKeyEnter}));  // the second key ends the 5-second message
  EXPECT_NE(message.find("Could not create " + Dir("file/sub")), std::string::npos);
  EXPECT_EQ(path, Dir("file/sub"));
  EXPECT_EQ(screen.WindowCount(), 0);
}

TEST_F(CheckDirectoryTest, DriveAloneTestsTheDrive) {
  std::filesystem::create_directory(Dir("c"));
  // Drive C is mapped to a directory of the test, so C:\NEW is created as c/NEW below it. Paths
  // with a drive get a backslash as their separator, not a slash.
  ScopedEnv drives("OLVEX_DRIVES", "C=" + Dir("c"));
  std::string path = "C:";
  EXPECT_TRUE(Check(path, {}));
  EXPECT_EQ(path, "C:\\");
  path = "C:\\NEW";
  EXPECT_TRUE(Check(path, {'Y'}));
  EXPECT_EQ(path, "C:\\NEW\\");
  EXPECT_TRUE(std::filesystem::is_directory(Dir("c/NEW")));
  path = "D:";  // not mapped: no such drive
  EXPECT_FALSE(Check(path, {'N'}));
  EXPECT_EQ(path, "D:");
}

class GroupChooserTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    run.cfg.SetGroupName('A', "Fido nodelists");
    run.cfg.SetGroupName('5', "Local uploads");
  }
  ComposeRun run;
};

TEST_F(GroupChooserTest, ChooseOneTakesTheLetterPressed) {
  GroupSet set = GroupSet::Of('C');
  std::string lineA, line5, status;
  Attr attrC = 0;
  Watch([&](int n) {
    if (n != 1) return;
    lineA = Text(8, 5, 32);
    line5 = Text(41, 18, 32);
    status = TrimmedRow(25);
    // C stands two rows below A, on row 7. The colour is read at the first callback, while C is
    // still the member and before b replaces it.
    attrC = screen.AttrAt(8, 7);
  });
  // The # names no group and is passed over. The b is taken as B and ends the chooser without
  // Enter; it replaces C instead of joining it.
  Keys({'#', 'b'});
  EXPECT_TRUE(GroupChooser(screen, run, set, true));
  EXPECT_EQ(set, GroupSet::Of('B'));
  EXPECT_EQ(lineA, "A Fido nodelists                ");
  EXPECT_EQ(line5, "5 Local uploads                 ");
  EXPECT_EQ(status, "Press letter to choose | Enter=Keep | Esc=Cancel");
  EXPECT_EQ(attrC, screen.colors.highlight);  // the member
  EXPECT_EQ(screen.WindowCount(), 0);
}

// The set is C after either key, so only the return value tells the caller whether the choice was
// confirmed or cancelled.
TEST_F(GroupChooserTest, EscKeepsTheSetEnterTakesIt) {
  GroupSet set = GroupSet::Of('C');
  Keys({kKeyEsc});
  EXPECT_FALSE(GroupChooser(screen, run, set, true));
  EXPECT_EQ(set, GroupSet::Of('C'));
  Keys({kKeyEnter});
  EXPECT_TRUE(GroupChooser(screen, run, set, true));
  EXPECT_EQ(set, GroupSet::Of('C'));
  EXPECT_EQ(screen.WindowCount(), 0);
}

TEST_F(GroupChooserTest, ToggleFlipsUntilEnterOrEscRestores) {
  GroupSet set = GroupSet::Of('C');
  Attr attr5 = 0;
  Watch([&](int n) {
    if (n == 3) attr5 = screen.AttrAt(41, 18);
  });
  // From C, the 5 gives C and 5, the c takes C out, and z and Z flip the same group twice, which
  // leaves 5 alone. The third callback comes after the first two keys, when 5 is already
  // highlighted.
  Keys({'5', 'c', 'z', 'Z', kKeyEnter});
  EXPECT_TRUE(GroupChooser(screen, run, set, false));
  EXPECT_EQ(set, GroupSet::Of('5'));
  EXPECT_EQ(attr5, screen.colors.highlight);
  // A and B are switched on before Esc, so the chooser has to bring back the set it was given, not
  // merely stop.
  Keys({'a', 'b', kKeyEsc});
  EXPECT_FALSE(GroupChooser(screen, run, set, false));
  EXPECT_EQ(set, GroupSet::Of('5'));
}

class AddressChooserTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Entries 1 and 5 hold the same address and differ only in the second value; entry 3 is a
    // point of that node. The gaps at 2 and 4 show that unused entries take no row.
    run.cfg.SetAddress(1, {{2, 280, 1, 0}, 1});
    run.cfg.SetAddress(3, {{2, 280, 1, 5}, 0});
    run.cfg.SetAddress(5, {{2, 280, 1, 0}, 0});
    run.cfg.SetAddress(12, {{2, 280, 9, 0}, 0});  // beyond entry 10: not offered
  }
  ComposeRun run;
};

TEST_F(AddressChooserTest, ListsTheEntriesInUse) {
  std::vector<std::string> rows;
  Watch([&](int n) {
    // Four rows are read for three entries, so the blank last one proves that the list ends there.
    // The address held twice is listed twice.
    if (n == 1)
      for (int row = 5; row <= 8; ++row) rows.push_back(Text(10, row, 12));
  });
  Keys({kKeyEsc});
  EXPECT_EQ(AddressChooser(screen, run), 0);
  EXPECT_EQ(rows, (std::vector<std::string>{" 2:280/1    ", " 2:280/1.5  ", " 2:280/1    ", "            "}));
  EXPECT_EQ(screen.WindowCount(), 0);
}

// The first row belongs to entry 1, yet the result is 5, the last entry with the same address.
// Every call starts at the top again, so one Down reaches entry 3. Enter chooses nothing and
// returns 0, as Esc does.
TEST_F(AddressChooserTest, SpaceChoosesTheHighestEntryOfThatAddress) {
  Keys({kKeySpace});
  EXPECT_EQ(AddressChooser(screen, run), 5);
  Keys({kKeyDown, kKeySpace});
  EXPECT_EQ(AddressChooser(screen, run), 3);
  Keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(AddressChooser(screen, run), 0);
}

}  // namespace
}  // namespace olvex::test
