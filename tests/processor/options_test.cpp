// The option interpreter: keyword lookup, values, and the checks with their error numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/output.h"
#include "processor/options.h"
#include "processor/run_loop.h"
#include "support/config_builder.h"

namespace olvex {
namespace {

using test::ConfigBuilder;

// What the configuration of a case contains. By default everything is there, so a case that
// switches one part off tests just the check that depends on it.
struct Given {
  bool logFiles = true;
  bool areas = true;
  bool sysop = true;
  bool boardName = true;
  bool debug = false;  // as if the real command line held DEBUG
};

// The tests call the interpreter directly, without the binary or any files. Interpret builds a
// configuration in memory, fills run and passes it through InterpretOptions; afterwards the tests
// look at run.opts and at the text in screen. Both outlive the call, so a test that interprets
// twice assigns a new Run in between and empties screen itself if it reads it.
class OptionsTest : public ::testing::Test {
 protected:
  // Interprets params as the real command line (or defined line `definition`); returns 0
  // when the checks pass, else the error number.
  int Interpret(const std::vector<std::string>& params, Given setup = {}, int definition = 254) {
    // The directory need not exist, because Write() is not called and Config() is used straight
    // from memory.
    ConfigBuilder b("/nonexistent");
    if (setup.boardName) b.BoardName("Olvex Test BBS");
    if (setup.sysop) b.Sysop("John Sysop");
    // Address 1 is 2:280/1, address 3 is 2:280/1.5 and address 20 is 1:2/3. The tests below refer
    // to them by these numbers, and 20 is the highest number the checks accept.
    b.Address(1, {2, 280, 1, 0}, 1).Address(3, {2, 280, 1, 5}, 0).Address(20, {1, 2, 3, 0});
    if (setup.logFiles) b.AddLogFile("C:\\RA\\RA.LOG");
    if (setup.areas) b.AddFileArea("C:\\FILES\\", "Uploads", "C:\\FILES\\FILES.BBS");
    run.cfg = b.Config();
    run.screen = &screen;
    LoadParameters(run, params);
    // The list holds one byte per definition. 254 stands for the real command line; another
    // number, such as 3, makes the error text speak of "internal commandline 3".
    run.definitionList = std::string(1, static_cast<char>(definition));
    ResetRunOptions(run);
    // This has to follow ResetRunOptions, which empties the run set and would take the debug
    // member with it.
    if (setup.debug) run.opts.runSet.Add(kMemDebug);
    // A failed check ends the run by throwing RunEnd. Turning it into a number lets a test compare
    // codes, and whatever was set before the throw stays readable in run.
    try {
      InterpretOptions(run);
    } catch (const RunEnd& end) {
      return end.code;
    }
    return 0;
  }

  olvex::Run run;
  std::ostringstream screen;
};

// One command line with its configuration and the error number expected from the checks, 0 meaning
// that they pass.
struct CheckCase {
  const char* name;
  std::vector<std::string> params;
  Given setup;
  int code;
};

TEST_F(OptionsTest, ChecksGiveTheirErrorNumbers) {
  Given noLogs;
  noLogs.logFiles = false;
  Given noAreas;
  noAreas.areas = false;
  Given noSysop;
  noSysop.sysop = false;
  Given noBoardName;
  noBoardName.boardName = false;
  // The numbers also show which check wins when several could apply. -SR alone gives 5 even
  // without a sysop, so a missing action is noticed before a missing name. -N together with -B= is
  // refused for -T= but allowed with -R. A switch has to suit every action given: -SCRC goes with
  // -TIC, but -TIC -MGR -SCRC gives 22. In -E= the number before the comma is the origin line (16
  // when out of range) and the one behind it the address (17).
  const CheckCase cases[] = {
      {"quoted addressee", {"-T=\"John", "Doe\"", "-M=NEWS", "-B=12"}, {}, 0},
      {"netmail and board without R", {"-T=All", "-M=NEWS", "-N", "-B=3"}, {}, 22},
      {"neither netmail nor board", {"-T=All", "-M=NEWS"}, {}, 5},
      {"T= without M=", {"-T=All", "-N"}, {}, 5},
      {"welcome without board", {"-W", "-M=WELCOME"}, {}, 5},
      {"welcome without log files", {"-W", "-M=WELCOME", "-B=1"}, noLogs, 23},
      {"welcome complete", {"-W", "-M=WELCOME", "-B=1"}, {}, 0},
      {"uploads without message file", {"-U", "-B=1"}, {}, 5},
      {"forward with skip reset", {"-FL", "-M=X", "-SR"}, {}, 22},
      {"forward with message file", {"-FL", "-M=X"}, {}, 0},
      {"echomail origin 21", {"-T=All", "-M=X", "-B=1", "-E=21"}, {}, 16},
      {"echomail address 21", {"-T=All", "-M=X", "-B=1", "-E=3,21"}, {}, 17},
      {"netmail address 21", {"-T=All", "-M=X", "-N=21"}, {}, 17},
      {"netmail address 20", {"-T=All", "-M=X", "-N=20"}, {}, 0},
      {"no action", {"-SR", "-CC"}, {}, 5},
      {"unknown keyword only", {"-FOO"}, {}, 5},
      {"requests without file areas", {"-R"}, noAreas, 14},
      {"requests with netmail, board, local", {"-R", "-N", "-B=2", "-LOCAL", "-E"}, {}, 0},
      {"sysop missing", {"-SCAN"}, noSysop, 4},
      {"board name missing", {"-SCAN"}, noBoardName, 7},
      {"no action before sysop check", {"-SR"}, noSysop, 5},
      {"import with export", {"-I", "-X"}, {}, 22},
      {"TIC and MGR with SDUP", {"-TIC", "-MGR", "-SDUP"}, {}, 0},
      {"MGR refuses SCRC", {"-TIC", "-MGR", "-SCRC"}, {}, 22},
      {"TIC takes SCRC", {"-TIC", "-SCRC", "-M=X"}, {}, 0},
      {"hatch with SM and SCRC", {"-H=FILE", "-SM", "-SCRC"}, {}, 0},
      {"scan with list", {"-SCAN", "-LIST"}, {}, 22},
      {"list with message file", {"-LIST", "-M=REPORT"}, {}, 0},
      {"send with every switch", {"-T=All", "-M=X", "-N", "-FN=Me", "-SR", "-CC", "-ON=MON"}, {}, 0},
      {"DEBUG parameter does not conflict", {"-T=All", "-M=X", "-B=1", "-DEBUG"}, {}, 0},
  };
  for (const CheckCase& c : cases) {
    // A new Run per case, as members left over from the last one could pass for parameters of this
    // one. screen may keep growing, since only the codes are compared here.
    run = olvex::Run();
    EXPECT_EQ(Interpret(c.params, c.setup), c.code) << c.name;
  }
}

TEST_F(OptionsTest, ParametersThatMatchNoKeywordAreNamedAndIgnored) {
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> unknown;
  };
  // -XT=1 in the last case is not reported, because X matches as a prefix and the rest is ignored.
  // -7 is reported because the keyword is 7= with its equals sign, and x-T=All because its dash is
  // not the first character.
  const Case cases[] = {
      {{"-T=Sysop,2:280/1", "-M=HELLO", "-N", "--frobnicate", "-Q"}, {"--frobnicate", "-Q"}},
      // Words a quoted value runs over belong to it; a word outside any quote does not.
      {{"-T=\"John", "Q", "Doe\"", "-M=X", "-N", "stray"}, {"stray"}},
      {{"-FN=\"Jane", "Doe\"", "-3=\"two", "words\"", "-T=All", "-M=X", "-B=1"}, {}},
      // Keywords match as prefixes, behind "-" or "/", in any case; the run loop's own too.
      {{"/scanall", "-Unow", "-debug", "-C=OTHER", "-DEF=1", "-7=x", "-T=All"}, {}},
      {{"-XT=1", "-", "/", "-7", "x-T=All", "-SCAN"}, {"-", "/", "-7", "x-T=All"}},
  };
  for (const Case& c : cases) {
    run = olvex::Run();
    screen.str("");
    // The result is not looked at: unknown names have to be shown whatever the checks decide
    // afterwards.
    Interpret(c.params);
    std::vector<std::string> shown;
    std::istringstream lines(screen.str());
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = "\xFE Unknown parameter ignored: ";
      // rfind with position 0 tests only the start of the line, so other output, such as an error
      // text, is passed over.
      if (line.rfind(prefix, 0) == 0) shown.push_back(line.substr(prefix.size()));
    }
    EXPECT_EQ(shown, c.unknown) << c.params[0];
  }
  // Only a warning: the run goes on as the other parameters say.
  run = olvex::Run();
  EXPECT_EQ(Interpret({"-T=All", "-M=NEWS", "-B=3", "-Q"}), 0);
  EXPECT_EQ(run.opts.board, 3);
}

TEST_F(OptionsTest, NotEnoughParametersNamesTheCommandLine) {
  // The default definition is the real command line, so the text carries no number. The second
  // half repeats the failure as definition 3.
  EXPECT_EQ(Interpret({"-SR"}), 5);
  EXPECT_NE(screen.str().find("Not enough parameters given on commandline."), std::string::npos)
      << screen.str();
  run = olvex::Run();
  screen.str("");
  EXPECT_EQ(Interpret({"-T=All", "-M=X"}, {}, 3), 5);
  EXPECT_NE(screen.str().find("Not enough parameters given on internal commandline 3."),
            std::string::npos)
      << screen.str();
}

TEST_F(OptionsTest, QuotedAddresseeSpansParameters) {
  // The two entries are joined by one space and the quotes are dropped. NEWS has no extension and
  // gets .MSG, and each keyword leaves its member in the run set.
  ASSERT_EQ(Interpret({"-T=\"John", "Doe\"", "-M=NEWS", "-B=12"}), 0);
  EXPECT_EQ(run.opts.addressee, "John Doe");
  EXPECT_EQ(run.opts.messageFile, "NEWS.MSG");
  EXPECT_EQ(run.opts.board, 12);
  EXPECT_TRUE(run.opts.runSet.Has(kMemSend));
  EXPECT_TRUE(run.opts.runSet.Has(kMemMessageFile));
  EXPECT_TRUE(run.opts.runSet.Has(kMemBoard));
  EXPECT_EQ(run.opts.senderName, "John Sysop");  // FN= absent: the sysop
}

TEST_F(OptionsTest, QuotedValueRules) {
  struct Case {
    std::vector<std::string> params;
    std::string addressee;
  };
  // Spaces just inside the quotes are trimmed, while those between the words stay. In the fifth
  // case b"c does not end the value, because its first quote is not its last character; d" does.
  // The inner quote remains part of the text.
  const Case cases[] = {
      {{"-T=All", "-M=X", "-N"}, "All"},
      {{"-T=\"All\"", "-M=X", "-N"}, "All"},
      {{"-M=X", "-T=\"  Joe", "Q", "Public  \"", "-N"}, "Joe Q Public"},
      // A quote that never closes runs to the last parameter; nothing is cut off it.
      {{"-M=X", "-N", "-T=\"John", "Doe"}, "John Doe"},
      // The search stops at the first parameter whose first quote is its last character.
      {{"-M=X", "-T=\"A", "b\"c", "d\"", "-N"}, "A b\"c d"},
      // Values keep their case; the keyword does not need to.
      {{"-m=X", "/t=SysOp", "-n"}, "SysOp"},
  };
  for (const Case& c : cases) {
    run = olvex::Run();
    EXPECT_EQ(Interpret(c.params), 0) << c.addressee;
    EXPECT_EQ(run.opts.addressee, c.addressee);
  }
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-T=All", "-M=X", "-N", "-FN=\"Olvex", "Robot\""}), 0);
  EXPECT_EQ(run.opts.senderName, "Olvex Robot");
  EXPECT_TRUE(run.opts.runSet.Has(kMemFromName));
}

TEST_F(OptionsTest, QuotedValueStopsAtTheTableEnd) {
  // 15 entries: the quote opened in entry 13 runs to entry 15; a 16th parameter was dropped.
  std::vector<std::string> params = {"-M=X", "-N", "a", "b", "c", "d", "e", "f",
                                     "g", "h", "i", "j", "-T=\"x", "y", "z", "never\""};
  // Entry 16 held the closing quote, so the value counts as unclosed and simply ends with the
  // table: x, y and z are kept and nothing is cut off.
  ASSERT_EQ(Interpret(params), 0);
  EXPECT_EQ(run.opts.addressee, "x y z");
}

TEST_F(OptionsTest, EchomailNumbers) {
  struct Case {
    std::string param;
    int origin, address;
  };
  // The first number is the origin line, the second the address. One that is missing, zero or
  // unreadable becomes 1, so -E=3 gives origin 3 with address 1.
  const Case cases[] = {
      {"-E", 1, 1}, {"-E=3", 3, 1}, {"-E=0,0", 1, 1}, {"-E=5,3", 5, 3}, {"-E=x,y", 1, 1},
  };
  for (const Case& c : cases) {
    run = olvex::Run();
    ASSERT_EQ(Interpret({"-T=All", "-M=X", "-B=1", c.param}), 0) << c.param;
    EXPECT_EQ(run.opts.originNumber, c.origin) << c.param;
    EXPECT_EQ(run.opts.addressNumber, c.address) << c.param;
    EXPECT_TRUE(run.opts.runSet.Has(kMemEchomail));
  }
}

TEST_F(OptionsTest, NetmailAddressNumber) {
  Given debug;
  debug.debug = true;
  // Here zero is a value of its own, unlike with -E: it means that the closest address is used. A
  // missing or unreadable number has the same effect as -N=0.
  for (const char* p : {"-N", "-N=0", "-N=abc"}) {
    run = olvex::Run();
    screen.str("");
    ASSERT_EQ(Interpret({"-T=All", "-M=X", p}, debug), 0) << p;
    EXPECT_EQ(run.opts.addressNumber, 0) << p;
    EXPECT_NE(screen.str().find("* Message will be a netmail message, using closest address\n"),
              std::string::npos)
        << screen.str();
  }
  run = olvex::Run();
  screen.str("");
  ASSERT_EQ(Interpret({"-T=All", "-M=X", "-N=3"}, debug), 0);
  EXPECT_EQ(run.opts.addressNumber, 3);
  // Number 3 is looked up among the addresses set in Interpret, and its point, 5, is shown behind
  // the dot.
  EXPECT_NE(screen.str().find("* Message will be a netmail message, using address 2:280/1.5\n"),
            std::string::npos)
      << screen.str();
}

TEST_F(OptionsTest, CarbonCopySets) {
  struct Case {
    std::string param;
    uint32_t bits;
  };
  // Each number sets the bit of that position: 2,5-7 gives 4 + 32 + 64 + 128 = 228. The keyword
  // alone means copy 1, whereas an equals sign with nothing behind it means 0.
  const Case cases[] = {
      {"-CC=2,5-7", (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7)},
      {"-CC", 1u << 1},
      {"-CC=22-30", (1u << 22) | (1u << 23)},  // the set holds 0..23
      {"-CC=", 1u << 0},                      // no number reads as 0
  };
  for (const Case& c : cases) {
    run = olvex::Run();
    ASSERT_EQ(Interpret({"-SCAN", c.param}), 0) << c.param;
    EXPECT_EQ(run.opts.carbonCopies.bits, c.bits) << c.param;
  }
}

TEST_F(OptionsTest, WeekdayMask) {
  struct Case {
    std::string param;
    int mask;
  };
  // Sunday is bit 0 and Saturday bit 6: monfri gives 2 + 32 = 34 and SUN,SAT gives 1 + 64 = 65.
  // Names may run together or be separated, in either case of letters. A text without any day name
  // is no error at this point; it leaves the mask at 0.
  const Case cases[] = {
      {"-ON=monfri", 34}, {"-ON=SUN,SAT", 65}, {"-ON=never", 0}, {"-ON=MonTueWedThuFriSatSun", 127},
  };
  for (const Case& c : cases) {
    run = olvex::Run();
    ASSERT_EQ(Interpret({"-SCAN", c.param}), 0);
    EXPECT_EQ(run.opts.weekdayMask, c.mask) << c.param;
  }
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-SCAN"}), 0);
  // Without -ON= all seven bits are set (127), so every day is allowed.
  EXPECT_EQ(run.opts.weekdayMask, 127);
}

TEST_F(OptionsTest, TicBeforeMgrFollowsTheOrder) {
  // The order comes from the positions of the two parameters, so the second half swaps them and
  // expects the flag to turn over while both members are still set.
  ASSERT_EQ(Interpret({"-TIC", "-MGR"}), 0);
  EXPECT_TRUE(run.opts.ticBeforeMgr);
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-MGR", "-TIC"}), 0);
  EXPECT_FALSE(run.opts.ticBeforeMgr);
  EXPECT_TRUE(run.opts.runSet.Has(kMemTic));
  EXPECT_TRUE(run.opts.runSet.Has(kMemMagic));
}

TEST_F(OptionsTest, VariablesAndOtherValues) {
  // Number keywords fill the variable of the same digit, and their values keep their case, while
  // the name of the hatch file is upper-cased. A variable that was not given stays empty.
  ASSERT_EQ(Interpret({"-H=newfile.zip", "-3=\"two", "words\"", "-0=\"one\"", "-9=plain",
                       "-SM"}),
            0);
  EXPECT_EQ(run.opts.vars[3], "two words");
  EXPECT_EQ(run.opts.vars[0], "one");
  EXPECT_EQ(run.opts.vars[9], "plain");
  EXPECT_EQ(run.opts.vars[5], "");
  EXPECT_EQ(run.opts.hatchFile, "NEWFILE.ZIP");
  EXPECT_TRUE(run.opts.runSet.Has(kMemNoMove));

  run = olvex::Run();
  // A variable holds 25 characters, and the value is cut there: "a very long value that do" is
  // exactly that long. Setting a variable is no action, so the checks still answer 5.
  ASSERT_EQ(Interpret({"-1=\"a very long value that does not fit in 25\""}, {}, 254), 5);
  EXPECT_EQ(run.opts.vars[1], "a very long value that do");

  run = olvex::Run();
  ASSERT_EQ(Interpret({"-U=CP", "-M=THANKS", "-B=4"}), 0);
  // The value of -U= is stored with a semicolon in front, ready to be used as a suffix.
  EXPECT_EQ(run.opts.uploadsSuffix, ";CP");
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-LIST=2:280/5", "-M=R.TXT"}), 0);
  EXPECT_EQ(run.opts.listSelection, "2:280/5");
  // A name that brings its own extension keeps it; .MSG is added only where there is none.
  EXPECT_EQ(run.opts.messageFile, "R.TXT");
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-LIST"}), 0);
  EXPECT_EQ(run.opts.listSelection, "All");
}

TEST_F(OptionsTest, KludgeFlagsOfForwardAndImport) {
  // Forwarding switches off one kludge flag and import two. Both are tested because the flags
  // would otherwise look like plain defaults that no keyword touches.
  ASSERT_EQ(Interpret({"-FL", "-M=X"}), 0);
  EXPECT_FALSE(run.opts.kludgePid);
  EXPECT_TRUE(run.opts.kludgeIntl);
  run = olvex::Run();
  ASSERT_EQ(Interpret({"-I"}), 0);
  EXPECT_FALSE(run.opts.kludgePid);
  EXPECT_FALSE(run.opts.kludgeIntl);
  EXPECT_TRUE(run.opts.kludgeMsgid);
}

TEST_F(OptionsTest, DebugLinesOfTheKeywords) {
  Given debug;
  debug.debug = true;
  // The line is refused with 22, yet the debug lines of its keywords must all be on the screen.
  // Numbers are resolved in them: address 3 shows as 2:280/1.5 and the range 5-7 is written out.
  ASSERT_EQ(Interpret({"-T=All", "-M=X", "-B=1", "-E=2,3", "-ON=monfri", "-CC=2,5-7",
                       "-3=\"a b\"", "-H=f.zip"}, debug),
            22);  // H conflicts; the debug lines come before the checks
  const std::string out = screen.str();
  for (const char* line :
       {"* Addressee is: All\n", "* MessageFile is: X.MSG\n", "* Boarno. 1 will be used\n",
        "* Message will be echomail using Address: 2:280/1.5 and OrgLine 2\n",
        "* Message will be send on: Mon Fri\n", "* Using Carbon Copies 2,5,6,7\n",
        "* Var3 has value: a b\n", "* Hatch new file is ON using F.ZIP\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // The sender's name falls back to the sysop when -FN= is absent, and that fallback must not
  // announce itself as if the keyword had been given.
  EXPECT_EQ(out.find("FromName"), std::string::npos);
  // Without DEBUG none of them appears.
  run = olvex::Run();
  // A new Run does not touch screen, so the text of the first call has to be removed by hand.
  screen.str("");
  ASSERT_EQ(Interpret({"-T=All", "-M=X", "-B=1"}), 0);
  EXPECT_EQ(screen.str(), "");
}

// Each plain on/off keyword adds its own member and nothing else, and says so in its line.
TEST_F(OptionsTest, PlainKeywordsAddTheirMemberAndShowTheirLine) {
  struct Case {
    const char* keyword;
    int member;
    const char* line;
  };
  const Case cases[] = {
      {"-SR", kMemSkipReset, "* Skip Reset is ON\n"},
      {"-SDUP", kMemNoDupes, "* Duplicate checking is OFF\n"},
      {"-SCRC", kMemNoCrc, "* CRC checking is OFF\n"},
      {"-LOCAL", kMemLocal, "* Include local is ON\n"},
      {"-X", kMemExport, "* Export Netmail is ON\n"},
      {"-R", kMemRequests, "* Check for search requests is ON\n"},
      {"-MGR", kMemMagic, "* Forward files is ON\n"},
      {"-TIC", kMemTic, "* Forward TIC files is ON\n"},
      {"-SCAN", kMemScan, "* Scan for Mgr Messages is ON\n"},
      {"-SM", kMemNoMove, "* Hatched files will not be moved\n"},
  };
  Given debug;
  debug.debug = true;
  for (const Case& c : cases) {
    run = olvex::Run();
    screen.str("");
    Interpret({c.keyword}, debug);  // the checks may refuse a keyword alone; that is later
    // Interpret itself adds the debug member, so it belongs to the expected set. Comparing all the
    // bits catches a keyword that sets a member too many.
    BitSet want;
    want.Add(kMemDebug);
    want.Add(c.member);
    EXPECT_EQ(run.opts.runSet.bits, want.bits) << c.keyword;
    // Only the start is compared, because an error text from the checks may follow the keyword's
    // own line.
    EXPECT_EQ(screen.str().substr(0, std::string(c.line).size()), c.line) << c.keyword;
  }
}

// The debug lines follow the order of the keywords, not the order of the parameters.
TEST_F(OptionsTest, DebugLinesComeInKeywordOrder) {
  Given debug;
  debug.debug = true;
  // The parameters are shuffled against the order of the expected lines: -ON= comes first here and
  // its line last, -T= comes last and its line first.
  Interpret({"-ON=sun", "-SM", "-W", "-B=2", "-SR", "-FN=Me", "-T=You"}, debug);
  const std::vector<std::string> want = {
      "* Addressee is: You",      "* FromName is: Me",       "* Skip Reset is ON",
      "* Boarno. 2 will be used", "* Check for new users is ON",
      "* Hatched files will not be moved", "* Message will be send on: Sun"};
  std::istringstream in(screen.str());
  std::vector<std::string> got;
  // Stops once enough lines are collected, since anything printed after the keyword lines is of no
  // interest here.
  for (std::string line; std::getline(in, line) && got.size() < want.size();) got.push_back(line);
  EXPECT_EQ(got, want);
}

TEST_F(OptionsTest, ResetKeepsOnlyTheNotResetFields) {
  // A successful call fills the options, and the assignments below then move the other fields away
  // from their defaults. A field that still had its default could not show whether the reset
  // reached it.
  ASSERT_EQ(Interpret({"-U=X", "-M=A", "-B=1"}), 0);
  run.opts.listSelection = "2:280/9";
  run.nothingSent = false;
  run.messageText.push_back({"line", true, true});
  run.opts.kludgeFmpt = false;
  run.hardReturn = false;
  run.expand = false;
  run.msg.subject = "old";
  run.macros.searchMask = "*.ZIP";
  // The reset goes beyond opts: nothingSent, the message text, hardReturn, expand and the macros'
  // search mask belong to the run itself and are set back as well.
  ResetRunOptions(run);
  EXPECT_TRUE(run.opts.runSet.Empty());
  EXPECT_EQ(run.opts.messageFile, "");
  EXPECT_EQ(run.opts.board, 0);
  EXPECT_EQ(run.opts.weekdayMask, 127);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_TRUE(run.messageText.empty());
  EXPECT_TRUE(run.opts.kludgeFmpt);
  EXPECT_TRUE(run.hardReturn);
  EXPECT_TRUE(run.expand);
  EXPECT_EQ(run.msg.subject, "old");  // the outgoing message outlives the options
  EXPECT_EQ(run.macros.searchMask, "");
  EXPECT_EQ(run.opts.uploadsSuffix, ";X");        // not reset
  EXPECT_EQ(run.opts.listSelection, "2:280/9");  // not reset
}

// The result is the position of the parameter counted from 1, so 0 is free to mean that it was not
// found.
TEST(FindParameter, LookupRules) {
  struct Case {
    std::vector<std::string> params;
    const char* keyword;
    int index;
  };
  // The keyword has to follow the prefix character at once: -CC=1 is no C=, because another C
  // stands where the equals sign should be. With both forms present the one behind "-" wins even
  // if it comes later, so {/tic, -TIC} gives 2. Case does not matter.
  const Case cases[] = {
      {{"-XT=1"}, "T=", 0},               // the keyword must stand at the second character
      {{"-SCANALL"}, "SCAN", 1},          // a prefix match is enough
      {{"-Unow"}, "U", 1},
      {{"/tic", "-TIC"}, "TIC", 2},       // "-" is looked for first
      {{"/tic"}, "TIC", 1},
      {{"TIC"}, "TIC", 0},                // no prefix character
      {{"-T"}, "T=", 0},
      {{"-x", "-debug", "/DEBUG"}, "DEBUG", 2},
      {{"-CC=1"}, "C=", 0},
      {{}, "T=", 0},
  };
  for (const Case& c : cases) {
    olvex::Run run;
    LoadParameters(run, c.params);
    EXPECT_EQ(FindParameter(run, c.keyword), c.index) << c.keyword;
  }
}

TEST(ParseNumberList, DefinitionListRules) {
  struct Case {
    const char* text;
    std::vector<int> values;
  };
  // The list keeps its order and its duplicates, unlike the set that -CC= fills. A range that runs
  // backwards or has no end shrinks to its first number, so 5-3 gives 5 and 1- gives 1. Other
  // characters than a comma separate too, and a text without a number reads as a single 0.
  const Case cases[] = {
      {"1,3-5", {1, 3, 4, 5}}, {"5-3", {5}},       {"2,2", {2, 2}}, {"", {0}},
      {"x", {0}},              {"1-", {1}},        {"7;8", {7, 8}}, {"10-12,1", {10, 11, 12, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumberList(c.text), c.values) << c.text;
}

}  // namespace
}  // namespace olvex
