// Macro expansion: the table, substitution rules, parameterised macros, line formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compose/macros.h"
#include "compose_fixture.h"
#include "config/text.h"
#include "msgbase/lines.h"
#include "platform/dostime.h"
#include "platform/files.h"

namespace olvex::test {
namespace {

// Fixture for the expansion tests. The sender has three words, so the FIRST and LAST macros must
// show where they split: at the first blank, giving "Jane" and "Q Sender". The old subject lets a
// test tell whether %SUBJECT was read before or after a new one was set.
class MacroTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    run.msg.addresseeText = "John Doe";
    run.msg.senderName = "Jane Q Sender";
    run.msg.subject = "Weekly news";
  }
  // Expands one line and returns what is left of it. List macros write their lines to out instead,
  // and taken tells whether the list replaced the whole line. out is not emptied here, so a test
  // that expands more than once must clear it itself to see only the last list.
  std::string Expand(std::string line, int number = 1) {
    ExpandContext ctx;
    ctx.target = &out;
    ctx.lineNumber = number;
    ExpandLine(run, line, ctx);
    taken = ctx.lineTaken;
    return line;
  }
  LineList out;
  bool taken = false;
};

// Slots count from 1 but the array from 0, so slot n is kMacroNames[n - 1]: VAR at index 74 is
// slot 75. The position decides which macro is substituted first, so moving a name changes results
// and not just numbering.
TEST(MacroTable, HasEightyFourSlotsInOrderWithThreeEmpty) {
  EXPECT_EQ(kMacroNames.size(), 84u);
  EXPECT_STREQ(kMacroNames[0], "BOARDNAME");
  EXPECT_STREQ(kMacroNames[16], "FREE");
  EXPECT_STREQ(kMacroNames[39], "NEWFILES");
  EXPECT_STREQ(kMacroNames[40], "NEWTICKS");
  EXPECT_STREQ(kMacroNames[58], "LIST:");
  EXPECT_STREQ(kMacroNames[74], "VAR");
  EXPECT_STREQ(kMacroNames[79], "GROUPNAME");
  EXPECT_STREQ(kMacroNames[83], "SIZENEWTICKS");
  for (int slot = 1; slot <= 84; ++slot) {
    const bool empty = slot == 69 || slot == 70 || slot == 73;
    EXPECT_EQ(std::string(kMacroNames[slot - 1]).empty(), empty) << "slot " << slot;
  }
}

TEST(MacroTable, FirstMatchIsBySlotOrderNotByPosition) {
  size_t pos = 0;
  // TONAME (67) stands first in the line, but DAY (4) comes first in the table.
  EXPECT_EQ(FindMacro("%TONAME on %day", pos), 4);
  // pos receives the place of the percent sign, counted from 0: "%TONAME on " takes 11 characters,
  // so %day starts at 11.
  EXPECT_EQ(pos, 11u);
  EXPECT_EQ(FindMacro("no macro here, 100% sure", pos), 0);
  // %LASTDAY does not contain "%DAY"; the name it holds is found as LASTDAY.
  EXPECT_EQ(FindMacro("%lastday", pos), 31);
}

TEST_F(MacroTest, CaseDoesNotMatter) {
  EXPECT_EQ(Expand("Hello %tONAME"), "Hello John Doe");
  EXPECT_EQ(Expand("%sysname/%SysName"), "John Sysop/John Sysop");
}

TEST_F(MacroTest, RepeatedMacrosAreAllReplaced) {
  EXPECT_EQ(Expand("%FROMNAME and %FROMNAME again"), "Jane Q Sender and Jane Q Sender again");
}

TEST_F(MacroTest, PlainValues) {
  run.opts.runSet.Add(kMemNetmail);
  run.msg.destination = {2, 280, 5, 1};
  run.msg.ownAddressNumber = 3;  // 2:280/1.7
  run.stats.Add(StatisticsRecord::kTotal, 3);
  run.stats.Set(StatisticsRecord::kNewBytes, 4096);
  run.msg.lastYear = 1993;
  run.msg.lastMonth = 5;
  run.msg.lastDay = 3;
  const std::pair<const char*, const char*> cases[] = {
      {"%BOARDNAME", "Olvex Test BBS"},
      {"%FIRSTFROM|%LASTFROM", "Jane|Q Sender"},
      {"%FIRSTSYS|%LASTSYS", "John|Sysop"},
      {"%FIRSTTO|%LASTTO", "John|Doe"},
      {"%DAY-%MONTH-%YEAR", "17-5-1993"},
      {"%STRDAY %STRMONTH", "Monday May"},
      {"%LASTDAY.%LASTMONTH.%LASTYEAR %LASTSTRMONTH", "3.5.1993 May"},
      {"%VERSION", "2.22g1"},
      {"%SUBJECT", "Weekly news"},
      {"%TOADDRESS %TO3DADDRESS", "2:280/5.1 2:280/5"},
      {"%FROMADDRESS %FROM3DADDRESS", "2:280/1.7 2:280/1"},
      {"%TOTALTODAY/%TOTALTHISWEEK", "3/3"},
      {"%NEWSIZETODAY %NEWSIZEKBTODAY", "4096 4"},
      // Values that exist only while their function runs.
      {"[%NRNEWFILES%NRUPLOADEDFILES%REQMASK%MAGICNAME%LOCALFOLDER%FILENAME]", "[]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Expand(in), want) << in;
}

// %TOADDRESS needs a netmail run, while %FROMADDRESS needs netmail or echomail. With neither in
// the run set both vanish, although the message already holds a destination and an own address
// number.
TEST_F(MacroTest, AddressesOnlyForTheirMessageKinds) {
  run.msg.destination = {2, 280, 5, 1};
  run.msg.ownAddressNumber = 1;
  EXPECT_EQ(Expand("[%TOADDRESS][%FROMADDRESS]"), "[][]");
  run.opts.runSet.Add(kMemEchomail);  // the own address shows, the destination does not
  EXPECT_EQ(Expand("[%TOADDRESS][%FROMADDRESS]"), "[][2:280/1]");
}

TEST_F(MacroTest, Variables) {
  run.opts.vars[3] = "abc";
  run.opts.vars[0] = "%SYSNAME";  // a value that holds a macro is expanded in turn
  EXPECT_EQ(Expand("<%VAR3>"), "<abc>");
  EXPECT_EQ(Expand("<%var0>"), "<John Sysop>");
  // The character after VAR is consumed even when it is no digit: "%VARx" goes and only "!" stays.
  // In the next case the line ends before a parameter, and the macro is removed just the same.
  EXPECT_EQ(Expand("<%VARx!>"), "<!>");  // five characters removed, nothing inserted
  EXPECT_EQ(Expand("<%VAR"), "<");
}

TEST_F(MacroTest, MagicFileValues) {
  run.macros.magicName = "NODELIST";
  run.macros.magicDescription = "%SYSNAME list";  // made of a file's name: never a macro
  run.macros.password = "SECRET";
  // The two blanks are what stood between the macros, as name and description expand to nothing
  // outside a magic run. The password has no such condition.
  EXPECT_EQ(Expand("%MAGICNAME %DESC %PW"), "  SECRET");  // only while MGR runs
  run.opts.runSet.Add(kMemMagic);
  EXPECT_EQ(Expand("%MAGICNAME %DESC %PW"), "NODELIST %SYSNAME list SECRET");
}

// Each row puts macro-like text in one outside field and checks that it comes out unchanged.
// Checking out and taken as well catches a list macro in a name that leaves the returned text
// right but still writes lines or claims the line.
TEST_F(MacroTest, OutsideTextIsInsertedLiterally) {
  // Names, subjects and masks may come from callers and other systems: what they hold is
  // never read as a macro, while the sysop's own values still are.
  run.opts.vars[1] = "one";
  run.opts.vars[2] = "%SYSNAME";
  run.opts.runSet.Add(kMemRequests);
  run.opts.runSet.Add(kMemUploads);
  run.cfg.SetText(cfg::kUploadedFilesFormat, 60, "%1");
  run.macros.uploadedFiles = {FileEntry{"LISTED.ZIP", "", 1, 0, 0}};
  const struct {
    std::string addressee, sender, subject, mask;
    std::string line, want;
  } cases[] = {
      {"%FREEQ", "", "", "", "Hi %TONAME", "Hi %FREEQ"},
      {"%VAR1 %Var1", "", "", "", "%FIRSTTO|%LASTTO", "%VAR1|%Var1"},
      {"", "%VAR2 x", "", "", "%FROMNAME/%FIRSTFROM/%LASTFROM", "%VAR2 x/%VAR2/x"},
      {"", "", "%LIST:/etc", "", "Re: %SUBJECT", "Re: %LIST:/etc"},
      {"", "", "", "%FREEC5", "Mask %REQMASK", "Mask %FREEC5"},
      {"%NEWFILES", "", "", "", "%TONAME", "%NEWFILES"},
      {"%UPLOADEDFILES", "", "", "", "[%TONAME]", "[%UPLOADEDFILES]"},
      // A percent sign of the sysop's text next to outside text does not join with it.
      {"VAR1", "", "", "", "%%TONAME", "%VAR1"},
      {"3", "", "", "", "%VAR%TONAME", "3"},  // VAR reads no parameter from the name
      // The sysop's values are still expanded in turn, beside outside text.
      {"%VAR1", "", "", "", "%VAR2 greets %TONAME on %VAR1", "John Sysop greets %VAR1 on one"},
  };
  for (const auto& c : cases) {
    run.msg.addresseeText = c.addressee;
    run.msg.senderName = c.sender;
    run.msg.subject = c.subject;
    run.macros.searchMask = c.mask;
    out.clear();
    EXPECT_EQ(Expand(c.line), c.want) << c.line << " with " << c.addressee;
    EXPECT_TRUE(out.empty()) << c.line;
    EXPECT_FALSE(taken) << c.line;
  }
}

TEST_F(MacroTest, ListMacroAfterOutsideTextStillTakesTheLine) {
  run.opts.runSet.Add(kMemUploads);
  run.cfg.SetText(cfg::kUploadedFilesFormat, 60, "%1");
  run.macros.uploadedFiles = {FileEntry{"LISTED.ZIP", "", 1, 0, 0}};
  // The first name is itself the name of a list macro. The uploaded files must be listed and
  // newFilesUsed must stay false, which shows that the inserted %NEWFILES was neither run nor able
  // to hide the real list macro behind it.
  run.msg.addresseeText = "%NEWFILES";
  Expand("%FIRSTTO sent: %UPLOADEDFILES");
  EXPECT_TRUE(taken);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"LISTED.ZIP  "}));
  EXPECT_FALSE(run.newFilesUsed);
}

// GROUPNAME takes one parameter character. A lower-case letter finds the group of the capital, a
// digit finds a numbered group, and a character that is neither is removed without putting
// anything in its place.
TEST_F(MacroTest, GroupName) {
  EXPECT_EQ(Expand("%GROUPNAMEa|%GROUPNAME3|%GROUPNAME#x"), "Group A files|Group three|x");
}

// The value replaces the macro by itself, so the line never grows and the length limit cannot end
// the loop. Only the substitution count does, and it is a warning: expansion returns the line as
// it stands and the run goes on.
TEST_F(MacroTest, SelfExpandingVariableStopsAtTheBound) {
  run.opts.vars[1] = "%VAR1";
  EXPECT_EQ(Expand("loop %VAR1 here", 4), "loop %VAR1 here");
  EXPECT_NE(screen.str().find("Macro expansion of line 4 stopped after 1000 substitutions"),
            std::string::npos)
      << screen.str();
}

TEST_F(MacroTest, CycleThroughTwoVariablesStopsAtTheBound) {
  run.opts.vars[1] = "%VAR2";
  run.opts.vars[2] = "%VAR1";
  // An odd number of substitutions leaves %VAR2 and an even number %VAR1, so this expectation
  // depends on the bound and changes if the bound becomes odd.
  EXPECT_EQ(Expand("%VAR1", 2), "%VAR1");  // 1000 substitutions, an even number
  EXPECT_NE(screen.str().find("Macro expansion of line 2 stopped"), std::string::npos);
}

// After n substitutions the line is 5 + 2n characters long. At n = 125 it is exactly 255; the next
// one would make 257, and the cut leaves "%VA", which no longer names the variable. That is far
// below 1000, so no warning may appear.
TEST_F(MacroTest, GrowingValueEndsAtTheLineCapacity) {
  run.opts.vars[1] = "xy%VAR1";
  // The growth is cut at 255 characters, which breaks the macro: expansion ends by itself.
  const std::string line = Expand("%VAR1");
  EXPECT_LE(line.size(), 255u);
  EXPECT_EQ(line.substr(0, 4), "xyxy");
  EXPECT_EQ(screen.str().find("stopped after"), std::string::npos);
}

// The line fits exactly before expansion: 250 dots and the five characters of the macro. The value
// would make it 275, and the cut keeps the first five of its 25 characters rather than refusing
// the substitution.
TEST_F(MacroTest, LineIsCutAt255) {
  run.opts.vars[1] = std::string(25, 'v');
  std::string in(250, '.');
  in += "%VAR1";
  std::string got = Expand(in);
  EXPECT_EQ(got.size(), 255u);
  EXPECT_EQ(got.substr(250), "vvvvv");
}

// Maps drive C to the temporary directory, so the macros measure a real disk. The tests count on Q
// having no drive behind it. The optional lets the variable be set in SetUp, after the base
// fixture has done its own.
class DiskMacroTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    drives.emplace("OLVEX_DRIVES", "C=" + tmp.path());
  }
  std::optional<ScopedEnv> drives;
};

// The size of a disk stays the same between two calls, so exact comparison works here, unlike for
// free space. The digit after the drive letter is the width, with 0 standing for 10, and the
// divisions drop the remainder.
TEST_F(DiskMacroTest, SizesOfAMappedDrive) {
  const int64_t size = DriveSize('C');
  ASSERT_GT(size, 0);
  EXPECT_EQ(Expand("%DRIVESIZEC0"), IntToText(size, 10));
  EXPECT_EQ(Expand("%KBDRIVESIZEC9"), IntToText(size / 1024, 9));
  EXPECT_EQ(Expand("%MBDRIVESIZEC4"), IntToText(size / 1048576, 4));
}

TEST_F(DiskMacroTest, FreeSpaceIsRightAlignedInTheWidth) {
  // Width 0 means 10 (a wider value overflows the width, as a number in Pascal does).
  const std::string free = Expand("%FREEC0");
  const int64_t value = std::stoll(free);
  // Reading the number back and formatting it again checks the alignment without knowing the value
  // beforehand.
  EXPECT_EQ(free, IntToText(value, 10));
  EXPECT_GE(free.size(), 10u);
  // Other programs may write to the disk between the macro's measurement and this one, hence the
  // margin of 64 MB.
  EXPECT_NEAR(static_cast<double>(value), static_cast<double>(DriveFree('C')), 64.0 * 1048576);
  const std::string kb = Expand("%KBFREEC0");
  // Holds as long as the free space in KB has at most ten digits; a larger value would overflow
  // the width.
  EXPECT_EQ(kb.size(), 10u) << kb;
  EXPECT_EQ(kb, IntToText(std::stoll(kb), 10));
  const std::string pfree = Expand("%PFREEC3");
  ASSERT_EQ(pfree.size(), 3u);
  EXPECT_GE(std::stoi(pfree), 0);
  EXPECT_LE(std::stoi(pfree), 100);
}

TEST_F(DiskMacroTest, MissingDriveShowsMinusOne) {
  // Size and free space are both -1 for a missing drive. Dividing -1 by 1024 rounds toward zero,
  // so the KB form shows 0 in three positions and not -1.
  EXPECT_EQ(Expand("[%FREEQ3][%KBFREEQ3][%DRIVESIZEQ2]"), "[ -1][  0][-1]");
  EXPECT_EQ(Expand("%PFREEQ3"), "100");  // -1 / -1
}

TEST_F(DiskMacroTest, BadParametersEndTheRun) {
  struct Case {
    const char* line;
    int code;
    const char* message;
  } cases[] = {
      {"%FREEc5", 18, "c (Line 3) is an invalid drive (given in message)."},
      {"%FREE5C", 18, "5 (Line 3) is an invalid drive (given in message)."},  // letter first
      {"%KBFREECx", 21,
       "x (Line 3) is an invalid number of positions for diskspace (given in message)."},
      {"%PFREEC", 21, " (Line 3) is an invalid number of positions"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a message left by an earlier one cannot satisfy the search.
    screen.str("");
    EXPECT_EQ(RunEndCode([&] { Expand(c.line, 3); }), c.code) << c.line;
    EXPECT_NE(screen.str().find(c.message), std::string::npos) << screen.str();
  }
}

// ---- line formats ------------------------------------------------------------------------

TEST_F(MacroTest, FormatEntryPlaceholders) {
  // The first format shows the column widths: %1 is padded to 12 and %2 is right-aligned in 8, so
  // "README.TXT" gets two blanks, then the blank of the format, then four more before 1234. A bare
  // semicolon starts a new line, and %0 is the way to print one. An empty format still gives one
  // line.
  FileEntry readme{"README.TXT", "Text", 1234, PackDosTime({1993, 5, 17, 1, 10, 30, 0})};
  struct Case {
    const char* format;
    std::vector<std::string> lines;
  } cases[] = {
      {"%1 %2 %3", {"README.TXT       1234 Text"}},
      {"%6", {"05-17-1993"}},
      {"A%0B", {"A;B"}},
      {"A;B", {"A", "B"}},
      {"%4|%5", {"2:280/5.1|TAG"}},
      {"x%9y%%z", {"xyz"}},  // unknown placeholders vanish with their character
      {"", {""}},
  };
  for (const Case& c : cases) {
    LineList list;
    FormatEntry(run, c.format, readme, {2, 280, 5, 1}, "TAG", list);
    EXPECT_EQ(Texts(list), c.lines) << c.format;
  }
  LineList list;
  // A name longer than 12 characters is not cut, so the columns after it shift. A packed time of 0
  // has month 0 and day 0 in 1980, the first year of DOS dates, and is printed that way.
  FileEntry longName{"AVERYLONGNAME.ZIP", "", 5, 0};
  FormatEntry(run, "[%1][%6]", longName, {}, "", list);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"[AVERYLONGNAME.ZIP][00-00-1980]"});  // whole
}

// The text before the description takes 12 + 1 + 8 + 1 = 22 columns. With 69 characters of
// description the line would be 91 long, over the 70 allowed, so the rest moves to a second line
// indented by 22 blanks.
TEST_F(MacroTest, TabulatedDescriptionsWrapAtTheDescriptionColumn) {
  run.cfg.SetSwitch(kSwTabulateDescriptions, true);
  std::string desc;
  for (int i = 0; i < 14; ++i) desc += "word ";  // 70 characters
  desc.pop_back();
  FileEntry f{"FILE.ZIP", desc, 1234, 0};
  LineList list;
  FormatEntry(run, "%1 %2 %3", f, {}, "", list);  // description starts in column 23
  ASSERT_EQ(list.size(), 2u);
  EXPECT_LE(list[0].text.size(), 70u);
  EXPECT_EQ(list[0].text.substr(0, 22), "FILE.ZIP         1234 ");
  EXPECT_EQ(list[1].text.substr(0, 22), std::string(22, ' '));
  EXPECT_NE(list[1].text[22], ' ');
  // Joins both parts again with one blank, which proves that the break fell between words and that
  // none was lost or repeated.
  EXPECT_EQ(TrimRight(list[0].text) + " " + list[1].text.substr(22), list[0].text.substr(0, 22) + desc);
}

// ---- the LIST: macro ----------------------------------------------------------------------

class ListMacroTest : public MacroTest {
 protected:
  // Skipping FILES.BBS keeps the description list itself out of the listing: the test with private
  // files expects four names, not five.
  void Configure(ConfigBuilder& b) override { b.FileBaseType(1).AddSkipFile("FILES.BBS"); }
  void SetUp() override {
    MacroTest::SetUp();
    dir = tmp / "files";
    std::filesystem::create_directory(dir);
    // From newest to oldest the order is GAMMA, NODESC, ALPHA, BETA, which differs from the order
    // in the list, so choosing by date and printing by list order can be told apart. NODESC.ZIP
    // gets no line in FILES.BBS.
    struct F {
      const char* name;
      int day;
    } files[] = {{"ALPHA.ZIP", 3}, {"BETA.ZIP", 1}, {"GAMMA.ZIP", 9}, {"NODESC.ZIP", 5}};
    for (const F& f : files) {
      WriteBytes(dir + "/" + f.name, "data");
      ASSERT_TRUE(SetFileTime(dir + "/" + f.name, PackDosTime({1993, 5, f.day, 0, 12, 0, 0})));
    }
    WriteBytes(dir + "/FILES.BBS",
               "ALPHA.ZIP    First file\r\nBETA.ZIP     [02] Second file\r\n"
               "GAMMA.ZIP    Third file\r\n");
    run.cfg.SetText(cfg::kListFormat, 60, "%1%6");
  }
  // The names that "%LIST:" + dir + param lists, in the format "%1".
  std::vector<std::string> ListedNames(const std::string& param) {
    // Sets the format and empties out on each call, so that cases in a loop do not add up. The
    // names are trimmed because %1 pads them to 12.
    run.cfg.SetText(cfg::kListFormat, 60, "%1");
    out.clear();
    Expand("%LIST:" + dir + param);
    std::vector<std::string> names;
    for (const std::string& s : Texts(out)) names.push_back(TrimRight(s));
    return names;
  }
  std::string dir;
};

// The path may end in a slash and blanks, and the text before the macro is lost once the list is
// written. As taken stays false, the emptied line is still put out after the list.
TEST_F(ListMacroTest, ListsDescribedFilesAndAnEmptyLineFollows) {
  const std::string left = Expand("before %list:" + dir + "/  ");
  EXPECT_EQ(left, "");
  EXPECT_FALSE(taken);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"ALPHA.ZIP   05-03-1993", "BETA.ZIP    05-01-1993",
                                                   "GAMMA.ZIP   05-09-1993"}));
}

// The count is applied before descriptions are looked at. With 3, the files of 9, 5 and 3 May are
// kept, but the one of 5 May has no description, so two names appear, in list order. -1 means no
// limit, while 0 and a word that is no number list nothing.
TEST_F(ListMacroTest, CountKeepsTheNewestFiles) {
  const struct {
    std::string param;
    std::vector<std::string> names;
  } cases[] = {
      {",3", {"ALPHA.ZIP", "GAMMA.ZIP"}},  // NODESC.ZIP is kept too, but has no description
      {",2", {"GAMMA.ZIP"}},
      {", -1", {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"}},
      {",0", {}},
      {",many", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ListedNames(c.param), c.names) << c.param;
}

// Going first means being dropped first. Three files share 2 May and NODESC.ZIP is newer, so a
// count of 3 drops GAMMA, the last in the list, and a count of 2 drops BETA as well.
TEST_F(ListMacroTest, AmongEqualDatesTheFileListedLastGoesFirst) {
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"})
    ASSERT_TRUE(SetFileTime(dir + "/" + name, PackDosTime({1993, 5, 2, 0, 12, 0, 0})));
  const struct {
    std::string param;
    std::vector<std::string> names;
  } cases[] = {
      {",3", {"ALPHA.ZIP", "BETA.ZIP"}},  // NODESC.ZIP (5 May) stays, without description
      {",2", {"ALPHA.ZIP"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ListedNames(c.param), c.names) << c.param;
}

// Dates are mixed so that equal ones are not neighbours in the list. The files go in the order F,
// D, B, C, A, and the ones that stay are still printed in list order.
TEST_F(ListMacroTest, EqualDatesAmongOthersGoLastListedFirst) {
  const std::string same = tmp / "same";
  std::filesystem::create_directory(same);
  std::string list;
  // Listed A..F; dates 7, 5, 7, 5, 9, 5.
  const int days[] = {7, 5, 7, 5, 9, 5};
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::string(1, static_cast<char>('A' + i)) + ".ZIP";
    WriteBytes(same + "/" + name, "data");
    ASSERT_TRUE(SetFileTime(same + "/" + name, PackDosTime({1993, 5, days[i], 0, 12, 0, 0})));
    list += name + "  File " + name + "\r\n";
  }
  WriteBytes(same + "/FILES.BBS", list);
  // ListedNames builds its path from dir, so this points it at the second folder.
  dir = same;
  const struct {
    std::string param;
    std::vector<std::string> names;
  } cases[] = {
      {",5", {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}},  // F, the last of the fives
      {",4", {"A.ZIP", "B.ZIP", "C.ZIP", "E.ZIP"}},           // then D
      {",3", {"A.ZIP", "C.ZIP", "E.ZIP"}},                    // then B: the sevens and the nine
      {",2", {"A.ZIP", "E.ZIP"}},                             // C is the later seven
      {",1", {"E.ZIP"}},
      {",6", {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ListedNames(c.param), c.names) << c.param;
}

// If the name joined the path, the macro would look in a folder "etc" under dir with a count of 5.
// Three lines show that the path ended where the name began.
TEST_F(ListMacroTest, DirectoryEndsWhereOutsideTextBegins) {
  // The sysop's %LIST: with a name behind it lists the sysop's directory only.
  run.cfg.SetText(cfg::kListFormat, 60, "%1");
  run.msg.addresseeText = "/etc,5";
  Expand("%LIST:" + dir + "%FIRSTTO");
  EXPECT_EQ(out.size(), 3u);
}

// With the switch on, a file without description is listed too, after the described ones.
TEST_F(ListMacroTest, AddPrivateFilesListsFilesWithoutDescription) {
  run.cfg.SetSwitch(kSwAddPrivateFiles, true);
  run.cfg.SetText(cfg::kListFormat, 60, "%1");
  Expand("%LIST:" + dir);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(TrimRight(out[3].text), "NODESC.ZIP");
}

// ---- ExpandText -----------------------------------------------------------------------------

TEST_F(MacroTest, FirstLineBecomesTheSubject) {
  // ExpandText uses up the first body line as the subject, so the target holds one line less than
  // the body.
  LineList target;
  ExpandText(run, Body({"News for %TONAME", "Hello %FIRSTTO,", "bye"}), target);
  EXPECT_EQ(run.msg.subject, "News for John Doe");
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"Hello John,", "bye"}));
  EXPECT_TRUE(run.hardReturn);
  EXPECT_FALSE(target[0].expand);  // output lines are never expanded again
}

// The subject is cut at 71 characters, well below the limit of a text line, and the rest is not
// carried into the message.
TEST_F(MacroTest, LongFirstLineGivesA71CharacterSubject) {
  LineList target;
  ExpandText(run, Body({std::string(100, 's')}), target);
  EXPECT_EQ(run.msg.subject, std::string(71, 's'));
  EXPECT_TRUE(target.empty());
}

// The first line is expanded while the old subject is still in place, and only then stored as the
// new one. Clearing the subject earlier would lose "Weekly news" here.
TEST_F(MacroTest, SubjectMacroGivesThePreviousSubject) {
  LineList target;
  ExpandText(run, Body({"%SUBJECT again"}), target);
  EXPECT_EQ(run.msg.subject, "Weekly news again");
}

TEST_F(MacroTest, LinesWithoutExpandFlagAreCopied) {
  LineList body = Body({"subject", "%SYSNAME"});
  body[1].expand = false;
  body[1].hardReturn = false;
  LineList target;
  ExpandText(run, body, target);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target[0].text, "%SYSNAME");
  EXPECT_FALSE(target[0].hardReturn);
}

// An empty definitionList means that the command line was typed and not taken from the
// configuration. An empty list of new files then ends the whole run with code 1.
TEST_F(MacroTest, EmptyNewFilesListOnTheRealCommandLineIsError1) {
  LineList target;
  EXPECT_EQ(RunEndCode([&] { ExpandText(run, Body({"New files", "%NEWFILES"}), target); }), 1);
}

TEST_F(MacroTest, EmptyNewFilesListOnADefinedCommandLineIsNotSent) {
  // A list with definition 1 in it marks the run as one of defined command lines. Nothing new must
  // not stop the definitions that follow, so only sendFlag is cleared and the run goes on.
  run.definitionList = std::string(1, '\x01');
  LineList target;
  run.msg.sendFlag = true;
  ExpandText(run, Body({"New files", "%NEWFILES"}), target);
  EXPECT_FALSE(run.msg.sendFlag);
  EXPECT_EQ(Texts(target), std::vector<std::string>{"No new files found."});
}

// definitionList is empty here too, so the switch overrules both results: the run does not end
// with code 1 and sendFlag stays set.
TEST_F(MacroTest, SendEmptyNewFilesSendsTheEmptyList) {
  run.cfg.SetSwitch(kSwSendEmptyNewFiles, true);
  LineList target;
  run.msg.sendFlag = true;
  ExpandText(run, Body({"New files", "%NEWFILES"}), target);
  EXPECT_TRUE(run.msg.sendFlag);
}

TEST_F(MacroTest, ReqFilesAndUploadedFilesOnlyForTheirFunctions) {
  EXPECT_EQ(Expand("[%REQFILES][%UPLOADEDFILES]"), "[][]");
  EXPECT_FALSE(taken);

  run.opts.runSet.Add(kMemRequests);
  // In a request run without results the text around the macro is dropped, and the notice goes to
  // out in its place.
  EXPECT_EQ(Expand("x %REQFILES y"), "");
  EXPECT_FALSE(taken);  // the emptied line follows "No files found."
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No files found."});

  out.clear();
  // With a file counted, the prepared request lines are copied as they are and replace the line,
  // so no empty line follows.
  run.macros.requestFileCount = 1;
  run.macros.requestLines = Body({"FOUND.ZIP  1"});
  Expand("%REQFILES");
  EXPECT_TRUE(taken);
  EXPECT_EQ(Texts(out), std::vector<std::string>{"FOUND.ZIP  1"});

  out.clear();
  run.opts.runSet.Add(kMemUploads);
  run.cfg.SetText(cfg::kUploadedFilesFormat, 60, "%1 %2");
  run.macros.uploadedFiles = {{"UP.ZIP", "", 2048, 0}, {"UP2.ZIP", "", 1024, 0}};
  Expand("%UPLOADEDFILES");
  EXPECT_TRUE(taken);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"UP.ZIP           2048", "UP2.ZIP          1024"}));
  // The totals are computed from the same uploadedFiles list: 2048 + 1024 = 3072 bytes, which is 3
  // KB.
  EXPECT_EQ(Expand("%NRUPLOADEDFILES %SIZEUPLOADEDFILES %KBUPLOADEDFILES"), "2 3072 3");
}

}  // namespace
}  // namespace olvex::test
