// The configuration section editors in the real olvexcfg (tmux): their screens, fields,
// toggles, cycles and conditions, and the configuration they leave, as the processor loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/clock.h"
#include "config/configuration.h"
#include "config/files.h"
#include "config/text.h"
#include "editor_fixture.h"

namespace olvex::test {
namespace {

// A label filled to width and ":" at column 4, the value at col.
TextScreen& Field(TextScreen& s, int row, const std::string& label, int width, int col, const std::string& value) {
  // With width 17 the colon falls at column 21 and a value at 23 leaves one blank between them;
  // the callers' other widths, 26 with column 32 and 14 with column 20, keep the same gap.
  return s.Put(4, row, Padded(label, width) + ":").Put(col, row, value);
}

// A "!" help text as the status line shows it.
std::string Toggle(const std::string& help) { return Padded(help, 65) + "Space to toggle"; }

// System Names with its seven values.
TextScreen SystemNames(const std::string& status, const std::vector<std::string>& values) {
  // The picture is built anew on each call, so the same window can be compared before and after
  // the edits with another status text and other values.
  TextScreen s = StartScreen(status);
  s.Box(3, 4, 75, 12, "System Names");
  const char* const labels[] = {"Sysop Name", "Board Name",    "Mailer",       "Message Base",
                                "File Base",  "Uploader Name", "Manager Names"};
  // The values are taken by index without a check, so a caller has to give all seven, with N/A and
  // >> written out as the screen shows them. Rows 5 to 11 fill the inside of the box, whose frame
  // is on rows 4 and 12.
  for (int i = 0; i < 7; ++i) Field(s, 5 + i, labels[i], 17, 23, values[static_cast<size_t>(i)]);
  return s;
}

using SectionEditorTest = EditorTest;

// One session walks through the fields, so each key list starts from the field and value that the
// one before it left. Adding or dropping a key shifts what the later steps act on.
TEST_F(SectionEditorTest, SystemNamesTypesCyclesAndOpensManagerNames) {
  ConfigBuilder& b = Config();
  // Name 5 is stored beforehand so that the names typed at 4 and 10 can be seen to leave a name
  // between them alone.
  b.ManagerName(5, "RAID");
  StartWith();
  Choose(2, 2);
  // The uploader name only for the Ezycom and RemoteAccess file bases.
  ExpectScreen(SystemNames("Name of sysop", {"John Sysop", "Olvex Test BBS", "FrontDoor", "None", "None", "N/A", ">>"}));
  tmux->SendKeys({"Enter"});
  // The second argument is the length of the text being replaced: "John Sysop" has 10 characters.
  // The other calls in these tests count the same way, for example 22 for "Olvex The File Manager"
  // further down.
  Retype("Jane Sysop", 10);
  ExpectAt(23, 5, "Jane Sysop");
  tmux->SendKeys({"Down", "Down", "Space"});  // FrontDoor -> D'Bridge
  ExpectRow(25, Toggle("Name of used mailer package"));
  // FrontDoor has nine characters and D'Bridge eight, so the blank at the end shows that the old
  // last letter is wiped. The longer runs of blanks in the next checks do the same up to the 13
  // columns of "Binkley (BSO)".
  ExpectAt(23, 7, "D'Bridge ");
  tmux->SendKeys({"Space"});
  ExpectAt(23, 7, "Other        ");
  tmux->SendKeys({"Space"});
  ExpectAt(23, 7, "Binkley (BSO)");
  tmux->SendKeys({"Space"});  // then None again
  ExpectAt(23, 7, "None         ");
  // Two presses go from None past FrontDoor to D'Bridge; then Message Base goes from None to
  // Hudson.
  tmux->SendKeys({"Space", "Space", "Down", "Space"});
  ExpectAt(23, 8, "Hudson");
  tmux->SendKeys({"Down", "Space", "Space"});  // Files.BBS, Ezycom: the uploader name shows
  ExpectAt(23, 9, "Ezycom           ");
  ExpectAt(23, 10, "Olvex The File Manager");
  tmux->SendKeys({"Space", "Space"});  // RemoteAccess 2.00, None
  ExpectAt(23, 10, "N/A                   ");
  // Two more presses pass Files.BBS and stop at Ezycom again, so the cycle has four entries
  // counting None.
  tmux->SendKeys({"Space", "Space"});
  ExpectAt(23, 9, "Ezycom           ");
  tmux->SendKeys({"Down", "Enter"});
  Retype("Upload Robot", 22);
  ExpectAt(23, 10, "Upload Robot          ");

  // Manager Names: the three fixed names, then names 4..10 in upper case.
  tmux->SendKeys({"Down", "Enter"});
  TextScreen m = StartScreen("");  // the names have no help text
  m.Box(3, 4, 78, 15, "Manager Names");
  const char* const names[] = {"OLVEXMGR", "OLVEXFIX", "FILEFIX", "", "RAID", "", "", "", "", ""};
  // Name n is on row n + 4 and begins at column 9, after two digits and the colon with its blanks,
  // so the checks below at rows 8 and 14 read names 4 and 10. An empty name still shows its number
  // and colon.
  for (int n = 1; n <= 10; ++n) m.Put(4, n + 4, IntToText(n, 2) + " : " + names[n - 1]);
  ExpectScreen(m);
  // The first Enter opens name 4, because the selection does not stop at the fixed names above it.
  // Both names are typed in lower case to show that the editor raises them.
  tmux->SendKeys({"Enter"});
  tmux->SendText("allfix");
  tmux->SendKeys({"Enter", "Up", "Enter"});  // Up from name 4 wraps to name 10
  tmux->SendText("tick-o-mat");
  tmux->SendKeys({"Enter"});
  ExpectAt(9, 8, "ALLFIX");
  ExpectAt(9, 14, "TICK-O-MAT");
  tmux->SendKeys({"Escape"});
  // Closing the inner window must bring back the outer one whole, with the edits made so far and
  // Manager Names still the selected field.
  ExpectScreen(SystemNames("Names OlvexManager will respond to",
                           {"Jane Sysop", "Olvex Test BBS", "D'Bridge", "Hudson", "Ezycom", "Upload Robot", ">>"}));
  tmux->SendKeys({"Escape", "Escape"});
  ExpectRow(2, Line());
  ASSERT_TRUE(Escape("Save changes (Y,n)"));
  tmux->SendKeys({"y"});
  // The Hudson base chosen is not in the message base path: it is offered; N makes nothing.
  ASSERT_TRUE(tmux->WaitForText("The Hudson message base is missing; create an empty one (Y/n)?"));
  tmux->SendKeys({"n"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  // Declining the offer must leave the directory empty, with no part of a message base made.
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "msgbase"));

  // The numbers expected below are positions in each cycle, counted from None as 0: D'Bridge is 2
  // after FrontDoor, Hudson is 1, and Ezycom is 2 after Files.BBS.
  const Configuration c = LoadWritten();
  EXPECT_EQ(c.SysopName(), "Jane Sysop");
  EXPECT_EQ(c.MailerType(), 2);
  EXPECT_EQ(c.MessageBaseType(), 1);
  EXPECT_EQ(c.FileBaseType(), 2);
  EXPECT_EQ(c.UploaderName(), "Upload Robot");
  EXPECT_EQ(c.ManagerName(4), "ALLFIX");
  EXPECT_EQ(c.ManagerName(5), "RAID");
  EXPECT_EQ(c.ManagerName(10), "TICK-O-MAT");
}

// The first half runs without a mailer, the second with D'Bridge chosen in System Names. The
// second visit to System Paths thus checks that a condition follows an edit made in another editor
// before anything is saved.
TEST_F(SectionEditorTest, SystemPathsFollowTheMailerAndTheFileBase) {
  ConfigBuilder& b = Config();
  // Mailer type 0 is None and file base type 1 is Files.BBS, which together turn Mailer Path,
  // Queue Path and FileBase Path into N/A.
  b.MailerType(0).FileBaseType(1).AliasFile("C:\\FD\\ALIAS.LST");
  StartWith();
  Choose(2, 3);
  TextScreen s = StartScreen("Path to inbound files directory");
  s.Box(3, 4, 75, 18, "System Paths");
  Field(s, 5, "Inbound Path", 17, 23, tmp / "in/");
  Field(s, 6, "Message Base Path", 17, 23, tmp / "msgbase/");
  Field(s, 7, "Mailer Path", 17, 23, "N/A");  // no mailer
  Field(s, 8, "Netmail Path", 17, 23, tmp / "netmail/");
  Field(s, 9, "Outbound Path", 17, 23, tmp / "out/");
  Field(s, 10, "Swap Path", 17, 23, tmp / "swap/");
  Field(s, 11, "Queue Path", 17, 23, "N/A");     // D'Bridge only
  Field(s, 12, "FileBase Path", 17, 23, "N/A");  // Ezycom and RemoteAccess only
  Field(s, 14, "Aliasfile Name", 17, 23, "C:\\FD\\ALIAS.LST");
  Field(s, 15, "Helpfile Name", 17, 23, "");
  Field(s, 16, "Log File", 17, 23, "");
  // The corner is three bytes in UTF-8 but one column on the screen. The label is therefore
  // written out to its 17 columns here, which puts the colon at column 21 like those above.
  s.Put(4, 17, "└Log level       : Standard logging");  // the corner is one column
  ExpectScreen(s);

  // Enter on Mailer Path opens no input: the next Down moves on at once.
  tmux->SendKeys({"Down", "Down", "Enter", "Down"});
  ExpectRow(25, "Path to netmail messages");
  ExpectAt(23, 7, "N/A ");
  // A DOS name is stored in upper case, a Unix one as typed.
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  // Seven steps from Netmail Path, the fourth field, reach Log File, the eleventh. Queue Path and
  // FileBase Path lie between and count as stops although they show N/A.
  ExpectRow(25, "Full name of file where Olvex writes its log info to");
  tmux->SendText(tmp / "Logs/Olvex.log");
  tmux->SendKeys({"Enter", "Up", "Enter"});
  tmux->SendText("c:\\fd\\olvexmgr.hlp");
  tmux->SendKeys({"Enter"});
  ExpectAt(23, 15, "C:\\FD\\OLVEXMGR.HLP");
  // Two steps from Helpfile Name reach Log level. Standard goes to Full and then to No logging,
  // which is saved as level 0; the blanks in the checks fill the 16 columns of "Standard logging".
  tmux->SendKeys({"Down", "Down", "Space"});
  ExpectRow(25, Toggle("How much information will be written to the logfile"));
  ExpectAt(23, 17, "Full logging    ");
  tmux->SendKeys({"Space"});
  ExpectAt(23, 17, "No logging      ");
  tmux->SendKeys({"Escape"});

  // D'Bridge as the mailer: Queue Path (and Compress Mail) can be edited.
  Choose(2, 2);
  ExpectRow(25, "Name of sysop");
  // The mailer starts at None here, so it takes two presses to reach D'Bridge, where the test
  // above needed one from FrontDoor.
  tmux->SendKeys({"Down", "Down", "Space", "Space"});
  ExpectAt(23, 7, "D'Bridge ");
  tmux->SendKeys({"Escape"});
  Choose(2, 3);
  // The stored paths appear now that a mailer is set: N/A only stood in their place on the screen
  // and did not empty them.
  ExpectAt(23, 7, tmp / "mailer/");
  ExpectAt(23, 11, tmp / "queue/");
  tmux->SendKeys({"Up", "Up", "Up", "Up", "Up", "Up", "Enter"});  // wraps from field 1 to 7
  ExpectRow(25, "Path to D'Bridge Queue directory");
  // The old length is computed because it depends on the temporary directory's name. The new path
  // is typed without a slash at its end and the editor adds one, as the check after the question
  // shows.
  Retype(tmp / "newqueue", (tmp / "queue/").size());
  // The / operator binds tighter than +, so the path is joined first and then placed between the
  // two texts.
  const std::string ask = "Directory " + tmp / "newqueue" + " not found, create (Y/n)?";
  ExpectText(ask);
  tmux->SendKeys({"y"});
  ExpectAt(23, 11, tmp / "newqueue/");
  // The directory is made as soon as the question is answered, before the configuration is saved.
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "newqueue"));
  tmux->SendKeys({"Escape"});
  Choose(2, 4);
  ExpectAt(32, 14, "No ");  // Compress Mail
  // Ten steps from the first switch on row 4 reach the eleventh, Compress Mail on row 14.
  for (int i = 0; i < 10; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Space"});
  ExpectAt(32, 14, "Yes");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_EQ(c.MailerType(), 2);
  EXPECT_EQ(c.Path(cfg::kQueuePath), tmp / "newqueue/");
  EXPECT_EQ(c.Path(cfg::kLogFile), tmp / "Logs/Olvex.log");
  EXPECT_EQ(c.Path(cfg::kHelpFile), "C:\\FD\\OLVEXMGR.HLP");
  EXPECT_EQ(c.LogLevel(), 0);
  EXPECT_TRUE(c.SwitchOn(kSwCompressMail));
}

TEST_F(SectionEditorTest, SwitchesConditionsInversionNumbersAndTheDayChooser) {
  Config();
  StartWith();
  Choose(2, 4);
  TextScreen s = StartScreen(Toggle("Create mailer rescan semaphore files"));
  s.Box(3, 3, 40, 23, "Switches");
  const char* const rows[][2] = {
      {"Force Rescan", "No "},          {"Show Size", "Yes"},
      {"Show Description", "Yes"},      {"Add Private Files", "No "},
      {"Show Area Name", "Yes"},        {"Insert Blank Line", "Yes"},
      {"Tabulate Descriptions", "No "}, {"Send Empty New Files", "No "},
      {"Send Empty Search Requests", "No "},
      {"Suppress Screen Output", "No "},  // the screen-output switch is set
      {"Compress Mail", "N/A"},           // FrontDoor
      {"Fast Description Search", "N/A"}, {"Fast NewFile Search", "N/A"},  // no file base
  };
  // The 13 entries take rows 4 to 16; row 17 stays blank before the fields that are not switches.
  for (int i = 0; i < 13; ++i) Field(s, 4 + i, rows[i][0], 26, 32, rows[i][1]);
  Field(s, 18, "Clear Statistics On", 26, 32, "Sun");
  // This one-digit number sits at column 34, where the three-column numbers below it end, so their
  // last digits line up.
  Field(s, 19, "Maximum # Wildcards", 26, 34, "4");
  Field(s, 20, "Minimum # Characters", 26, 32, "  4");
  Field(s, 21, "Maximum # Reported Files", 26, 32, "  0");
  Field(s, 22, "Days to keep dupes", 26, 32, " 30");
  ExpectScreen(s);

  // Show Area Name off: Insert Blank Line shows N/A and ignores Space; on again, its stored
  // value comes back.
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Space"});
  ExpectAt(32, 8, "No ");
  ExpectAt(32, 9, "N/A");
  tmux->SendKeys({"Down", "Space", "Up", "Space"});
  ExpectAt(32, 8, "Yes");
  ExpectAt(32, 9, "Yes");
  // Suppress Screen Output: Yes clears the switch.
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Down", "Space"});
  // Five steps from Show Area Name on row 8 reach row 13.
  ExpectAt(32, 13, "Yes");
  // The day chooser: Wednesday.
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Enter"});
  // Four steps from row 13 reach row 18: the N/A fields on rows 14 to 16 are stops, the blank row
  // 17 is not.
  ExpectAt(9, 4, "┌─────┐");
  ExpectAt(10, 5, " Sun");
  ExpectAt(10, 11, " Sat");
  // The chooser opens on the stored day, Sunday, so three steps give Wednesday, which is saved as
  // 3.
  tmux->SendKeys({"Down", "Down", "Down", "Space"});
  ExpectAt(32, 18, "Wed");
  // "Force Rescan" starts at column 4, so column 9 holds its blank and the next columns "Resca".
  // Seeing them again means that what the chooser's frame covered was put back.
  ExpectAt(9, 4, " Resca");  // the chooser is closed
  // Esc in the chooser keeps the day.
  tmux->SendKeys({"Enter", "Down", "Escape"});
  ExpectAt(9, 4, " Resca");
  ExpectAt(32, 18, "Wed");
  // Maximum # Wildcards: 9 is refused, 6 taken.
  tmux->SendKeys({"Down", "Enter", "End", "BSpace", "9", "Enter"});
  // The range message takes the status line in place of the field's help text, which is back after
  // the 6 is taken.
  ExpectRow(25, "Enter a number from 0 to 8; Esc keeps the old value");
  tmux->SendKeys({"Enter", "End", "BSpace", "6", "Enter"});
  ExpectRow(25, "Maximum number of wildcard for search requests by name");
  ExpectAt(34, 19, "6");
  // Three steps from row 19 reach Days to keep dupes on row 22, where the stored 30 gives two
  // characters to replace.
  tmux->SendKeys({"Down", "Down", "Down", "Enter"});
  Retype("14", 2);
  ExpectAt(32, 22, " 14");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_FALSE(c.SwitchOn(kSwScreenOutput));
  EXPECT_TRUE(c.SwitchOn(kSwShowAreaName));
  EXPECT_TRUE(c.SwitchOn(kSwInsertBlankLine));
  EXPECT_EQ(c.ClearStatsOn(), 3);
  EXPECT_EQ(c.Byte(cfg::kMaxWildcards), 6);
  EXPECT_EQ(c.Byte(cfg::kDupeDays), 14);
}

TEST_F(SectionEditorTest, AddressesTypedAndCleared) {
  ConfigBuilder& b = Config();
  // Entry 1 is the main address and Aka n is entry n + 1, on row n + 3. Entry 3 is therefore Aka 2
  // on row 5, and entry 15 is Aka 14 on row 17.
  b.Address(3, {2, 280, 1, 5}, 7).Address(15, {1, 2, 3, 0}, 0);
  StartWith();
  Choose(2, 1);
  TextScreen s = StartScreen("Main address");
  s.Box(3, 2, 38, 23, "Addresses");
  // The address has 20 columns from column 12 and the board number the next five, aligned right: 1
  // follows four blanks, 42 follows three. A point of 0 is not shown.
  s.Put(4, 3, "Main  :").Put(12, 3, Padded("2:280/1", 20) + "    1");
  for (int n = 1; n <= 19; ++n) s.Put(4, n + 3, "Aka " + std::to_string(n) + " :");
  s.Put(12, 5, Padded("2:280/1.5", 20) + "    7").Put(12, 17, Padded("1:2/3", 20) + "    0");
  ExpectScreen(s);

  // An empty entry: the address, then its netmail board.
  tmux->SendKeys({"Down", "Enter"});
  // The address input of an unset entry opens empty, so the text is simply typed. The board input
  // already holds a 0, which is the one character that Retype replaces below.
  tmux->SendText("2:280/100");
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Netmail Board");
  Retype("42", 1);
  ExpectAt(12, 4, Padded("2:280/100", 20) + "   42");
  // Emptying the text clears the entry.
  tmux->SendKeys({"Down", "Enter"});
  Retype("", 9);
  ExpectAt(12, 5, Padded("", 20) + "  0  ");
  // The status line is back at the field's own help text without a board being typed: an emptied
  // address ends the entry.
  ExpectRow(25, "Alternate address 2");
  // Parts left out are 0.
  tmux->SendKeys({"Down", "Enter"});
  tmux->SendText("3:5/6");
  // The first Enter ends the address, the second takes the board number as offered, 0.
  tmux->SendKeys({"Enter", "Enter"});
  ExpectAt(12, 6, Padded("3:5/6", 20) + "    0");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_EQ(c.Address(2).address, (NetAddress{2, 280, 100, 0}));
  EXPECT_EQ(c.Address(2).board, 42);
  // The entry had board 7, so clearing has to reset the number too; a check of the address alone
  // would miss a board left behind.
  EXPECT_TRUE(c.Address(3).empty());
  EXPECT_EQ(c.Address(3).address, NetAddress{});
  EXPECT_EQ(c.Address(3).board, 0);
  EXPECT_EQ(c.Address(4).address, (NetAddress{3, 5, 6, 0}));
  EXPECT_EQ(c.Address(15).address, (NetAddress{1, 2, 3, 0}));  // beyond entry 10: kept
}

TEST_F(SectionEditorTest, CommandAndOriginLines) {
  ConfigBuilder& b = Config();
  b.CommandLine(3, "-TIC -SCAN").OriginLine(20, std::string(80, 'x'));
  StartWith();
  Choose(2, 5);
  TextScreen s = StartScreen("");
  s.Box(2, 2, 78, 23, "Command Lines");
  for (int k = 1; k <= 20; ++k) s.Put(3, k + 2, IntToText(k, 2)).Put(6, k + 2, ":");
  s.Put(8, 5, "-TIC -SCAN");
  ExpectScreen(s);
  tmux->SendKeys({"Down", "Down", "Enter"});
  ExpectRow(25, "Command Line");
  Retype("-TIC -MGR -SCAN", 10);
  ExpectRow(25, "");
  ExpectAt(6, 5, ": -TIC -MGR -SCAN");
  tmux->SendKeys({"Escape"});

  Choose(5, 1);
  TextScreen o = StartScreen("");
  o.Box(3, 2, 78, 23, "Origin Lines");
  for (int k = 1; k <= 20; ++k) o.Put(4, k + 2, IntToText(k, 2)).Put(7, k + 2, ":");
  // The text starts at column 9 and the frame stands at column 78, so columns 9 to 77 show 69 of
  // the 80 characters.
  o.Put(9, 22, std::string(69, 'x'));  // cut at the frame
  ExpectScreen(o);
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Origin Line");
  tmux->SendText("Olvex Test BBS, Somewhere");
  tmux->SendKeys({"Enter"});
  ExpectAt(7, 3, ": Olvex Test BBS, Somewhere");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_EQ(c.CommandLine(3), "-TIC -MGR -SCAN");
  EXPECT_EQ(c.OriginLine(1), "Olvex Test BBS, Somewhere");
  EXPECT_EQ(c.OriginLine(20), std::string(80, 'x'));  // not edited: not cut
}

TEST_F(SectionEditorTest, DaysAndMonthsWithTheirDefaults) {
  ConfigBuilder& b = Config();
  // Days are counted from 0 for Sunday but months from 1, so day 6 is Saturday and month 12 is
  // December.
  b.DayName(6, "Zaterdag").MonthName(12, "Dezember");
  StartWith();
  Choose(5, 2);
  TextScreen s = StartScreen("F1=Default");
  s.Box(3, 4, 31, 12, "Days");
  const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Zaterdag"};
  for (int d = 0; d < 7; ++d) s.Put(4, d + 5, kDayAbbrev[d]).Put(8, d + 5, std::string(": ") + days[d]);
  ExpectScreen(s);
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Full Name of Day");
  Retype("Zondag", 6);
  ExpectAt(10, 5, "Zondag");
  ExpectRow(25, "F1=Default");
  // F1 puts back all seven, the typed one too.
  tmux->SendKeys({"F1"});
  ExpectAt(10, 5, "Sunday");
  ExpectAt(10, 11, "Saturday");
  tmux->SendKeys({"Escape"});

  Choose(5, 3);
  // Month m is on row m + 4, which puts February on row 6, December on row 16 and the lower frame
  // on row 17.
  ExpectAt(3, 4, "┌──────────────[ Months ]───┐");
  ExpectAt(4, 6, "Feb : February");
  ExpectAt(4, 16, "Dec : Dezember");
  ExpectAt(3, 17, "└");
  tmux->SendKeys({"Down", "Enter"});
  ExpectRow(25, "Full Name of Month");
  Retype("Feb.", 8);
  ExpectAt(10, 6, "Feb.    ");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_EQ(c.DayName(0), "Sunday");
  // Zaterdag was stored before the session and never opened in it, so Saturday here shows that F1
  // replaces earlier names as well. The month names belong to another editor and must keep
  // Dezember.
  EXPECT_EQ(c.DayName(6), "Saturday");
  EXPECT_EQ(c.MonthName(2), "Feb.");
  EXPECT_EQ(c.MonthName(12), "Dezember");
}

TEST_F(SectionEditorTest, GroupNamesByLetterAndDigit) {
  ConfigBuilder& b = Config();
  b.GroupName('A', "Nodelists").GroupName('9', "Pictures");
  StartWith();
  Choose(5, 4);
  TextScreen s = StartScreen("Press letter to change");
  s.Box(3, 4, 70, 23, "Group Descriptions");
  // The 36 groups stand in two columns of 18 rows: A to R on the left, S to Z on rows 5 to 12 on
  // the right, and the digits below them from row 13, which puts 9 on row 22.
  for (char g = 'A'; g <= 'R'; ++g) s.Put(4, 5 + (g - 'A'), std::string(1, g));
  for (char g = 'S'; g <= 'Z'; ++g) s.Put(37, 5 + (g - 'S'), std::string(1, g));
  for (char g = '0'; g <= '9'; ++g) s.Put(37, 13 + (g - '0'), std::string(1, g));
  s.Put(6, 5, "Nodelists").Put(39, 22, "Pictures");
  ExpectScreen(s);
  // "s" edits S at column 39 of row 5, "5" edits 5 at column 39 of row 18.
  tmux->SendKeys({"s"});
  ExpectAt(38, 5, " ░░░");
  tmux->SendText("Satellite feeds");
  // Enter ends the input, and the next letter or digit opens its group directly, with no arrow
  // keys between.
  tmux->SendKeys({"Enter", "5"});
  ExpectAt(38, 18, " ░░░");
  tmux->SendText("Local uploads");
  tmux->SendKeys({"Enter", "#", "a", "Escape"});  // other keys are ignored; Esc at the input keeps the text
  ExpectAt(37, 5, "S Satellite feeds");
  ExpectAt(37, 18, "5 Local uploads");
  ExpectAt(4, 5, "A Nodelists");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();

  const Configuration c = LoadWritten();
  EXPECT_EQ(c.GroupName('S'), "Satellite feeds");
  EXPECT_EQ(c.GroupName('5'), "Local uploads");
  EXPECT_EQ(c.GroupName('A'), "Nodelists");
}

TEST_F(SectionEditorTest, DisplayFormats) {
  ConfigBuilder& b = Config();
  // Two stored values that differ from the defaults of a new configuration, which the
  // other fields hold.
  b.Format(cfg::kListFormat, "%2 %1 %3").Format(cfg::kOnlinePattern, "!12*' logged on'");
  StartWith();
  Choose(5, 5);
  TextScreen s = StartScreen("String which can be found in logfile when user is on-line");
  s.Box(2, 4, 78, 16, "Display Formats");
  const struct {
    int row;
    const char* label;
    const char* value;
  } fields[] = {
      {5, "User on-line", "!12*' logged on'"},
      {6, "User off-line", "!12'User off-line'"},
      {7, "Upload", "!12'Upload\"@#;!19@'('$')'"},
      {8, "New-User", "!12'Completed new-user procedure'"},
      {10, "%UploadedFiles", "%1 %2"},
      {11, "%List", "%2 %1 %3"},
      {12, "%ReqFiles", "%1 %2 %3"},
      {13, "%NewFiles", "%1 %2 %3"},
      {14, "%NewTicks", "Area: %5, File: %1 (%2);Org: %4, Desc %3"},
      {15, "ListFile", "%1 [00] %3"},
  };
  for (const auto& f : fields) Field(s, f.row, f.label, 14, 20, f.value);
  ExpectScreen(s);
  // Five steps from the first field reach the sixth, %List on row 11; the blank row 9 is not a
  // stop.
  for (int i = 0; i < 5; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Format of %List metastring in message");
  Retype("%1 %3", 8);
  ExpectAt(20, 11, "%1 %3   ");
  tmux->SendKeys({"Escape"});
  LeaveAndSave();
  EXPECT_EQ(LoadWritten().Text(cfg::kListFormat, 60), "%1 %3");
}

TEST_F(SectionEditorTest, LeavingAnEditorWithoutAChangeAsksNothing) {
  Config();
  StartWith();
  Choose(2, 4);
  // Force Rescan goes to Yes and back to No, so keys were pressed but the configuration ends equal
  // to what was loaded.
  tmux->SendKeys({"Space", "Space"});  // on and off again
  ExpectAt(32, 4, "No ");
  tmux->SendKeys({"Escape"});
  // The bytes are read before leaving, so a file rewritten with any difference shows in the
  // comparison below.
  const std::string before = ReadBytes(tmp / "cfg/Olvex.Cfg");
  LeaveUnchanged();
  EXPECT_EQ(ReadBytes(tmp / "cfg/Olvex.Cfg"), before);
}

}  // namespace
}  // namespace olvex::test
