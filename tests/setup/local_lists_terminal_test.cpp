// The Local menu's list editors in the real olvexcfg (tmux): BBS File Areas with its record
// screen, sort and import from the BBS, Skip Files, Log Files and Local Boards; what they
// write is read back by the processor's loader.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_area_bytes.h"
#include "editor_fixture.h"
#include "setup/screen.h"
#include "support/config_builder.h"

namespace olvex::test {
namespace {

// Status line of the FileAreas list. The three lists without F1 and F3 show kOneLineKeys instead.
// The texts are compared as part of whole screens, so the different spacing around "=" in the two
// strings matters.
const std::string kAreaKeys = "Ins=New | Del=Delete | Enter=Edit | F1=Sort | F3=Import";
const std::string kOneLineKeys = "Ins = New | Del = Delete | Enter = Edit";
const std::string kLocalHelp = "Definition of local items";

// Each test fills builder, starts the program, opens an entry with OpenEntry(3, n) and compares
// the terminal with a screen put together here. n is 1 for the file areas, 2 for skip files, 3 for
// log files and 4 for local boards. Tests that check the written result leave with LeaveSaving
// first and only then call LoadWritten, so an edit has to survive both the editor and the file.
class LocalListsTest : public EditorTest {
 protected:
  // The screen of a list window over the start screen.
  static TextScreen ListScreen(const Rect& window, const std::string& title, int col,
                               const std::vector<std::string>& lines, const std::string& status) {
    TextScreen s = StartScreen(status);
    s.Box(window.left, window.top, window.right, window.bottom, title);
    // The first line goes just inside the top border: a window with top 4 has lines[0] on row 5
    // and lines[1] on row 6. The column is passed separately because the lists differ in it:
    // FileAreas starts right beside its border (10 and 11), SkipFiles leaves one blank column (19
    // and 21).
    for (size_t i = 0; i < lines.size(); ++i) s.Put(col, window.top + 1 + static_cast<int>(i), lines[i]);
    return s;
  }
  static TextScreen AreasScreen(const std::vector<std::string>& lines, const std::string& status = kAreaKeys) {
    return ListScreen({10, 4, 70, 20}, "FileAreas", 11, lines, status);
  }
  // The record screen of a BBS file area over the list: label, ": ", value per row.
  static TextScreen& WithAreaRecord(TextScreen& s, const std::vector<std::pair<std::string, std::string>>& rows) {
    // The box covers rows 5 to 12, which leaves rows 6 to 11 for the six fields. It is drawn into
    // the caller's screen, and the returned reference is that same screen, so a caller who needs
    // other values starts again from a fresh list screen.
    s.Box(3, 5, 78, 12);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string label = rows[i].first;
      // 14 is the length of the longest label, SearchRequests. With the label at column 4 the
      // colon falls on column 18 and each value starts at column 20. A longer label would be cut
      // by the resize.
      label.resize(14, ' ');
      s.Put(4, 6 + static_cast<int>(i), label + ": " + rows[i].second);
    }
    return s;
  }
};

// With file base type 1 a new area's path of an existing directory, typed without its
// separator, gets it, and the empty list file becomes its FILES.BBS; with type 0 the list
// file is the directory itself. The path keeps the case in which it was typed.
class BbsFileAreaInsertTest : public LocalListsTest, public ::testing::WithParamInterface<int> {};

// The default list file depends on the type: for type 1 it is the directory plus FILES.BBS, for
// type 0 the directory with its separator. Neither type shows an area number, so the list lines go
// straight from the flags to the path.
TEST_P(BbsFileAreaInsertTest, NewAreaGetsItsSeparatorAndDefaultListFile) {
  const int type = GetParam();
  std::filesystem::create_directories(tmp / "Files/New");
  const std::string dir = tmp / "Files/New/";
  const std::string listFile = type == 1 ? dir + "FILES.BBS" : dir;
  builder.Basics().FileBaseType(static_cast<uint8_t>(type)).AddFileArea("/srv/old/", "Old files", "/srv/old/FILES.BBS");
  StartWith();
  OpenEntry(3, 1);
  ExpectScreen(AreasScreen({"SN /srv/old/,Old files"}));

  // IC is tmux's name for the Insert key, as DC is for Delete.
  tmux->SendKeys({"IC"});
  TextScreen record = AreasScreen({"SN /srv/old/,Old files"}, "Path to file area");
  ExpectScreen(WithAreaRecord(record, {{"Path", ""}, {"Description", ""}, {"List File", ""},
                                       {"SearchRequests", "Yes"}, {"NewFiles", "Yes"}, {"Group", "  - Undefined"}}));
  tmux->SendKeys({"Enter"});
  // The directory is typed without its last character, the separator. The editor has to add it,
  // because the screen and the written record are both compared with the full dir.
  tmux->SendText(dir.substr(0, dir.size() - 1));
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText("New uploads");
  // From Description, three steps down pass List File and SearchRequests and end on NewFiles,
  // where Space turns Yes into No. List File is never opened, so its value can only come from the
  // default.
  tmux->SendKeys({"Enter", "Down", "Down", "Down", "Space"});
  record = AreasScreen({"SN /srv/old/,Old files"}, "Use this area for newfile searches");
  record.Put(66, 25, "Space to toggle");
  ExpectScreen(WithAreaRecord(record, {{"Path", dir}, {"Description", "New uploads"}, {"List File", listFile},
                                       {"SearchRequests", "Yes"}, {"NewFiles", "No"}, {"Group", "  - Undefined"}}));
  ASSERT_TRUE(Escape(dir + ",New uploads"));
  // S and N stand for the two Yes/No fields. With NewFiles off the N becomes a blank and the path
  // stays in its column.
  ExpectScreen(AreasScreen({"SN /srv/old/,Old files", "S  " + dir + ",New uploads"}));
  ASSERT_TRUE(Escape("Download and searchareas"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));

  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.areas.size(), 2u);
  EXPECT_EQ(cfg.areas[1].Path(), dir);
  EXPECT_EQ(cfg.areas[1].Description(), "New uploads");
  EXPECT_EQ(cfg.areas[1].ListFile(), listFile);
  // SearchRequests is bit 1 and NewFiles bit 2, so Yes and No give 1. The group left alone is
  // stored as a space, which the record screen shows as "  - Undefined": the letter, " - " and the
  // name.
  EXPECT_EQ(cfg.areas[1].Flags(), 1);
  EXPECT_EQ(cfg.areas[1].Group(), ' ');
  EXPECT_EQ(cfg.areas[1].AreaNumber(), 0);
  // The area that was there before must still come first: a new one is added behind it, not in
  // front.
  EXPECT_EQ(cfg.areas[0].Path(), "/srv/old/");
}

// The name generator makes the cases read Type0 and Type1, after the file base type itself.
INSTANTIATE_TEST_SUITE_P(FileBaseTypes, BbsFileAreaInsertTest, ::testing::Values(0, 1),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// With type 3 the list line carries the area number, right-aligned in five columns between the
// flags and the path. The three areas have different flags, groups and numbers, so a sort that
// moved only part of a record would show.
TEST_F(LocalListsTest, SortByPathPutsEqualPathsInReverseOrder) {
  builder.Basics().FileBaseType(3);
  builder.AddFileArea("/b/", "Bee", "", 3, ' ', 7).AddFileArea("/a/", "first", "", 1, 'A', 2);
  // The expression is -1, and the list shows it as 65535: the number is displayed as an unsigned
  // 16-bit value.
  builder.AddFileArea("/a/", "second", "", 2, ' ', 65535 - 65536);
  StartWith();
  OpenEntry(3, 1);
  ExpectScreen(AreasScreen({"SN     7 /b/,Bee", "S      2 /a/,first", " N 65535 /a/,second"}));
  tmux->SendKeys({"F1"});
  // "second" stood behind "first" under the same path /a/ and now stands before it. A stable sort
  // would fail here.
  ExpectScreen(AreasScreen({" N 65535 /a/,second", "S      2 /a/,first", "SN     7 /b/,Bee"}));
  ASSERT_TRUE(Escape("Download and searchareas"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));
  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.areas.size(), 3u);
  EXPECT_EQ(cfg.areas[0].Description(), "second");
  // Group A belongs to "first", the middle record after the sort, so the group has travelled with
  // its path and description into the written file.
  EXPECT_EQ(cfg.areas[1].Group(), 'A');
  EXPECT_EQ(cfg.areas[2].Description(), "Bee");
}

TEST_F(LocalListsTest, ImportTagsBbsAreasReadOncePerVisit) {
  std::filesystem::create_directories(tmp / "ra");
  // The second of the four records has no name. It is not offered for import, but it still counts
  // for the numbering: Games is the third line of the tag list and becomes area 4.
  WriteBytes(tmp / "ra/FILES.RA", Ra2("Uploads", "C:\\UP\\") + Ra2("", "C:\\NONE\\") +
                                      Ra2("Utilities", "C:\\UTIL\\") + Ra2("Games", "C:\\GAMES\\"));
  builder.Basics().FileBaseType(3);
  StartWith({{"RA", tmp / "ra"}});
  OpenEntry(3, 1);
  ExpectScreen(AreasScreen({}));
  const std::string tags = "Tag areas to import with spacebar, then press enter...";
  tmux->SendKeys({"F3"});
  ExpectScreen(AreasScreen({" C:\\UP\\,Uploads", " C:\\UTIL\\,Utilities", " C:\\GAMES\\,Games"}, tags));
  // Space tags the current line without moving on, so two steps down lead from Uploads to Games
  // and leave Utilities untagged.
  tmux->SendKeys({"Space", "Down", "Down", "Space"});
  ExpectScreen(AreasScreen({"■C:\\UP\\,Uploads", " C:\\UTIL\\,Utilities", "■C:\\GAMES\\,Games"}, tags));
  // Esc imports what was tagged, as Enter does.
  ASSERT_TRUE(Escape(kAreaKeys));
  // An imported area takes its number from its place in FILES.RA, 1 and 4 here, and gets both
  // flags set. Its list file stays empty.
  ExpectScreen(AreasScreen({"SN     1 C:\\UP\\,Uploads", "SN     4 C:\\GAMES\\,Games"}));

  // The BBS files are read at the first F3 of a visit only; the list comes back untagged.
  WriteBytes(tmp / "ra/FILES.RA", Ra2("Changed", "C:\\CHANGED\\"));
  tmux->SendKeys({"F3"});
  ExpectScreen(AreasScreen({" C:\\UP\\,Uploads", " C:\\UTIL\\,Utilities", " C:\\GAMES\\,Games"}, tags));
  tmux->SendKeys({"Space", "Enter"});
  // Nothing looks for areas that are already in the list: importing Uploads a second time adds a
  // second entry with the same number and path behind the others.
  ExpectScreen(AreasScreen({"SN     1 C:\\UP\\,Uploads", "SN     4 C:\\GAMES\\,Games", "SN     1 C:\\UP\\,Uploads"}));
  ASSERT_TRUE(Escape("Download and searchareas"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));

  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.areas.size(), 3u);
  EXPECT_EQ(cfg.areas[1].Path(), "C:\\GAMES\\");
  EXPECT_EQ(cfg.areas[1].Description(), "Games");
  EXPECT_EQ(cfg.areas[1].AreaNumber(), 4);
  EXPECT_EQ(cfg.areas[1].ListFile(), "");
  EXPECT_EQ(cfg.areas[1].Flags(), 3);
}

// FILES.RA exists and holds an area, but with file base type 0 it is not used, so F3 has nothing
// to offer.
TEST_F(LocalListsTest, ImportWithoutFileBaseFindsNothing) {
  std::filesystem::create_directories(tmp / "ra");
  WriteBytes(tmp / "ra/FILES.RA", Ra1("Uploads", "C:\\UP\\"));
  builder.Basics().FileBaseType(0);
  StartWith({{"RA", tmp / "ra"}});
  OpenEntry(3, 1);
  ExpectScreen(AreasScreen({}));
  // Both rounds take place in one opening of the list. The second checks that the message comes
  // again on a later F3 and not just on the first.
  for (int visit = 0; visit < 2; ++visit) {
    tmux->SendKeys({"F3"});
    TextScreen message = AreasScreen({}, "Tag areas to import with spacebar, then press enter...");
    ExpectScreen(WithMessage(message, "No Areas found to import..."));
    tmux->SendKeys({"Enter"});  // the message; the empty list follows
    ExpectScreen(AreasScreen({}, "Tag areas to import with spacebar, then press enter..."));
    tmux->SendKeys({"Enter"});
    ExpectScreen(AreasScreen({}));
  }
}

TEST_F(LocalListsTest, DeleteAsksAndDeletingTheOnlyAreaEmptiesTheList) {
  builder.Basics().FileBaseType(2).AddFileArea("C:\\ONLY\\", "Only", "", 3, 'B', 12);
  builder.GroupName('B', "Binaries");
  StartWith();
  OpenEntry(3, 1);
  ExpectScreen(AreasScreen({"SN    12 C:\\ONLY\\,Only"}));
  // Del opens the record behind the question, so that the whole entry can be seen before it goes.
  // With type 2 the third row is Area Number in five columns, where types 0 and 1 have List File.
  tmux->SendKeys({"DC"});
  TextScreen question = AreasScreen({"SN    12 C:\\ONLY\\,Only"}, "Delete This Entry (y/N)?");
  ExpectScreen(WithAreaRecord(question, {{"Path", "C:\\ONLY\\"}, {"Description", "Only"}, {"Area Number", "   12"},
                                         {"SearchRequests", "Yes"}, {"NewFiles", "Yes"}, {"Group", "B - Binaries"}}));
  tmux->SendKeys({"Enter"});  // anything but y keeps it
  ExpectScreen(AreasScreen({"SN    12 C:\\ONLY\\,Only"}));
  tmux->SendKeys({"DC"});
  ASSERT_TRUE(tmux->WaitForText("Delete This Entry (y/N)?"));
  tmux->SendKeys({"y"});
  ExpectScreen(AreasScreen({}));
  // On an empty list neither key may open a record or ask a question. Either would show up in the
  // comparison that follows.
  tmux->SendKeys({"DC", "Enter"});  // nothing to delete or edit: the list stays as it is
  ExpectScreen(AreasScreen({}));
  ASSERT_TRUE(Escape("Download and searchareas"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));
  EXPECT_TRUE(LoadWritten().areas.empty());
}

TEST_F(LocalListsTest, SkipFilesAreUpperCaseMasks) {
  builder.Basics().AddSkipFile("*.BAK");
  StartWith();
  OpenEntry(3, 2);
  const Rect window{19, 4, 34, 20};
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.BAK"}, kOneLineKeys));
  tmux->SendKeys({"IC"});
  tmux->SendText("temp*.*");
  // Letters turn into capitals while they are typed, before Enter. The shaded character after the
  // text is the unused rest of the input field.
  ASSERT_TRUE(tmux->WaitForText("TEMP*.*░"));
  // Capture counts rows from 0, so index 5 is terminal row 6: the window's top is 4, *.BAK is on
  // row 5 and the new line is opened below it.
  EXPECT_NE(tmux->Capture()[5].find("│ TEMP*.*░"), std::string::npos);  // on the row below the last line
  tmux->SendKeys({"Enter"});
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.BAK", "TEMP*.*"}, kOneLineKeys));
  // After an insert the new mask is the current line, so Up is needed to reach *.BAK. End and
  // three backspaces then take off just the extension.
  tmux->SendKeys({"Up", "Enter", "End", "BSpace", "BSpace", "BSpace"});
  tmux->SendText("old");
  tmux->SendKeys({"Enter"});
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.OLD", "TEMP*.*"}, kOneLineKeys));
  tmux->SendKeys({"Down", "DC"});
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.OLD", "TEMP*.*"}, "Delete Highlighted Entry (y/N)?"));
  // A capital Y confirms here, while the file area test confirms with a small one. Both have to be
  // accepted.
  tmux->SendKeys({"Y"});
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.OLD"}, kOneLineKeys));
  tmux->SendKeys({"IC", "Enter"});  // an empty mask is dropped
  ExpectScreen(ListScreen(window, "SkipFiles", 21, {"*.OLD"}, kOneLineKeys));
  ASSERT_TRUE(Escape("Files to ignore"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));
  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.skipFiles.size(), 1u);
  EXPECT_EQ(cfg.skipFiles[0].Mask(), "*.OLD");
}

// A path with slashes keeps its case as typed, while a DOS path with a drive letter and
// backslashes is turned into capitals. The written file must hold the same two forms as the
// screen.
TEST_F(LocalListsTest, LogFilesKeepTheFormOfTheirPaths) {
  builder.Basics();
  StartWith();
  OpenEntry(3, 3);
  const Rect window{9, 4, 72, 20};
  ExpectScreen(ListScreen(window, "LogFiles", 11, {}, kOneLineKeys));
  tmux->SendKeys({"IC"});
  tmux->SendText("/var/log/Bbs/System.log");
  tmux->SendKeys({"Enter", "IC"});
  tmux->SendText("c:\\ra\\ra.log");
  tmux->SendKeys({"Enter"});
  ExpectScreen(ListScreen(window, "LogFiles", 11, {"/var/log/Bbs/System.log", "C:\\RA\\RA.LOG"}, kOneLineKeys));
  ASSERT_TRUE(Escape("Logfiles containing information about uploads and new-users"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));
  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.logFiles.size(), 2u);
  EXPECT_EQ(cfg.logFiles[0].Name(), "/var/log/Bbs/System.log");
  EXPECT_EQ(cfg.logFiles[1].Name(), "C:\\RA\\RA.LOG");
}

TEST_F(LocalListsTest, LocalBoardNamesTakeFiftyCharacters) {
  builder.Basics().AddLocalBoard(3, "Sysop only");
  StartWith();
  OpenEntry(3, 4);
  const Rect window{10, 4, 70, 20};
  ExpectScreen(ListScreen(window, "LocalBoards", 11, {"    3 Sysop only"}, kOneLineKeys));
  const std::string fifty = "Local board with a name of exactly fifty character";
  ASSERT_EQ(fifty.size(), 50u);
  tmux->SendKeys({"IC"});
  TextScreen board = ListScreen(window, "LocalBoards", 11, {"    3 Sysop only"}, "Name of local message board");
  // The number of a new board is right-aligned in columns 20 to 24, so the single 0 stands at
  // column 24. Later " 1234" fills the same field from column 20.
  board.Box(3, 5, 78, 8).Put(4, 6, "AreaName:").Put(4, 7, "BoardNumber:").Put(24, 7, "0");
  ExpectScreen(board);
  tmux->SendKeys({"Enter"});
  tmux->SendText(fifty + "sX");  // what goes past 50 is not taken
  // Del takes out the 0 that the number field already holds, so that only the typed digits make up
  // the number.
  tmux->SendKeys({"Enter", "Down", "Enter", "DC"});
  tmux->SendText("1234");
  tmux->SendKeys({"Enter"});
  // Row 25 is blanked before the new help text is put there: the old text has 27 characters and
  // the new one 26, so its last letter would otherwise stay in the expected screen.
  board.Put(20, 6, fifty).Put(20, 7, " 1234").Put(1, 25, std::string(80, ' ')).Put(1, 25, "Boardnumber in messagebase");
  ExpectScreen(board);
  ASSERT_TRUE(Escape("1234 " + fifty));
  // An existing board's name does not grow past 50 either.
  tmux->SendKeys({"Down", "Enter", "Enter", "End"});
  tmux->SendText("Z");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(Escape(kOneLineKeys));
  ExpectScreen(ListScreen(window, "LocalBoards", 11, {"    3 Sysop only", " 1234 " + fifty}, kOneLineKeys));
  // Del shows the board with its number in three columns and asks.
  tmux->SendKeys({"Up", "DC"});
  TextScreen question = ListScreen(window, "LocalBoards", 11, {"    3 Sysop only", " 1234 " + fifty},
                                   "Delete This Entry (y/N)?");
  question.Box(3, 5, 78, 8).Put(4, 6, "AreaName      : Sysop only").Put(4, 7, "BoardNumber   :   3");
  ExpectScreen(question);
  tmux->SendKeys({"y"});
  ExpectScreen(ListScreen(window, "LocalBoards", 11, {" 1234 " + fifty}, kOneLineKeys));
  ASSERT_TRUE(Escape("Non echomail boards"));
  ASSERT_TRUE(LeaveSaving(kLocalHelp));
  const Configuration cfg = LoadWritten();
  ASSERT_EQ(cfg.localBoards.size(), 1u);
  EXPECT_EQ(cfg.localBoards[0].Board(), 1234);
  EXPECT_EQ(cfg.localBoards[0].Name(), fifty);
}

}  // namespace
}  // namespace olvex::test
