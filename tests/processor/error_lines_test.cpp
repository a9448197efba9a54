// What a sysop sees when a run cannot go on: the numbered message and, on the lines after
// it, the paths tried and why, or the range that was left; through the real olvex binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/files.h"
#include "config/text.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::ConfigBuilder;
using test::Contains;
using test::Lines;
using test::ReadBytes;
using test::RunOlvexBinary;
using test::RunOlvexBinarySplit;
using test::TempDir;
using test::WriteBytes;

// A board with a Hudson base and a netmail folder; the configuration in cfg/, the run in
// work/ (so that a name as given and a name in the configuration directory differ).
class ErrorLines : public ::testing::Test {
 public:  // the cases of the table set the tree up through it
  // tmp has to stay the first member: members are initialised in the order they are declared, and
  // cfg and work are built from it.
  TempDir tmp;
  std::string cfg = tmp / "cfg";
  std::string work = tmp / "work";

  // Runs once through the test framework and again for each case of the table, which first empties
  // the tree. The message base needs its files to be there: the case that removes MSGTXT.BBS ends
  // with error 2. HELLO.MSG goes into work, so -M=HELLO is found under the name as given.
  void SetUp() override {
    for (const char* d : {"cfg", "work", "netmail", "msgbase"}) fs::create_directory(tmp / d);
    WriteBytes(tmp / "msgbase/MSGINFO.BBS", std::string(406, '\0'));
    for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      WriteBytes(tmp / (std::string("msgbase/") + f), "");
    WriteBytes(work + "/HELLO.MSG", "Hello\r\nA line\r\n");
  }

  // Nothing reaches the disk until the caller chains Write(), so a case can add or replace
  // settings first, or leave the configuration out altogether. The log lies outside cfg and work,
  // at the top of the tree.
  ConfigBuilder Builder() {
    ConfigBuilder b(cfg);
    b.Basics()
        .NetmailPath(tmp / "netmail/")
        .MessageBasePath(tmp / "msgbase/")
        .MessageBaseType(1)
        .LogLevel(1)
        .LogFile(tmp / "OLVEX.LOG");
    // The chain above yields a reference to the local builder; returning b by name hands the
    // caller an object of its own.
    return b;
  }

  // The lines after the numbered message (the reason), up to the end of the output.
  static std::vector<std::string> After(const std::string& output, const std::string& message) {
    const std::vector<std::string> lines = Lines(output);
    // The whole line has to match, mark included. The range behind it may be empty, which means
    // that the message came without a reason.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == "\xFE " + message) return {lines.begin() + i + 1, lines.end()};
    // A message that was not found becomes a one-line result that matches no expected reason, so
    // the failure report names the missing text instead of showing an empty list.
    return {"(no line \"" + message + "\")"};
  }
};

TEST_F(ErrorLines, SayWhichPathAndWhy) {
  // One run of the binary per entry: setup changes the fresh tree, then the exit code, the
  // numbered message and the reason lines are compared as a whole.
  struct Case {
    const char* what;
    std::function<void(ErrorLines&)> setup;
    std::vector<std::string> args;
    std::string olvex;  // the environment variable OLVEX ("" unsets it)
    int code;
    std::string message;
    std::vector<std::string> reason;
    bool logged;  // the reason also stands in the log
  };
  const std::string t = tmp.path();
  // OLVEX is upper-cased; the host path that stands for it follows in brackets.
  const std::string upper = UpperCase(t);
  // The bracketed path shows how far the upper-cased name could be found on disk. An existing
  // folder appears in its real spelling, as in /cfg/, while a missing one keeps the capitals, as
  // in /GONE/CFG/. When a parent is missing, the reason names that parent instead of the file.
  // Names without a path are tried as given first and then in the configuration directory, so they
  // produce two reason lines; a full path produces one.
  const std::vector<Case> cases = {
      {"no configuration anywhere", [](ErrorLines&) {}, {"-SCAN"}, t + "/cfg", 2,
       "Could not process configuration file.",
       {"\xFE OLVEX.CFG: No such file or directory",
        "\xFE " + upper + "/CFG/OLVEX.CFG (" + t + "/cfg/OLVEX.CFG): No such file or directory"},
       false},
      {"the directory named by OLVEX is missing", [](ErrorLines&) {}, {"-SCAN"},
       t + "/gone/cfg", 2, "Could not process configuration file.",
       {"\xFE OLVEX.CFG: No such file or directory",
        "\xFE " + upper + "/GONE/CFG/OLVEX.CFG (" + t + "/GONE/CFG/OLVEX.CFG): there is no directory " +
            t + "/GONE/"},
       false},
      {"-C= names a directory",
       [](ErrorLines& f) { fs::create_directory(f.work + "/olvex.d"); }, {"-SCAN", "-C=olvex.d"},
       "", 2, "Could not process configuration file.",
       {"\xFE olvex.d: Is a directory"}, false},
      {"the configuration is a directory",
       [](ErrorLines& f) { fs::create_directory(f.work + "/OLVEX.CFG"); }, {"-SCAN"}, "", 2,
       "Could not process configuration file.", {"\xFE OLVEX.CFG: Is a directory"}, false},
      {"a system path is missing",
       [](ErrorLines& f) { f.Builder().SwapPath(f.tmp / "swap/").Write(); }, {"-SCAN"},
       t + "/cfg", 2, "Could not process path(s) in configuration.",
       {"\xFE swap path " + t + "/swap/: No such file or directory"}, true},
      {"two system paths are missing, one under a missing directory",
       [](ErrorLines& f) {
         // The two folders fail differently. The parent of in/ exists, so the folder itself is
         // reported; for a/b/ already a/ is missing, and that is what the reason names. Both are
         // listed in one run, so the check does not stop at the first missing path.
         f.Builder().MailerType(1).InboundPath(f.tmp / "in/").OutboundPath(f.tmp / "a/b/")
             .MailerPath(f.tmp / "netmail/").Write();
       },
       {"-SCAN"}, t + "/cfg", 2, "Could not process path(s) in configuration.",
       {"\xFE inbound path " + t + "/in/: No such file or directory",
        "\xFE outbound path " + t + "/a/b/: there is no directory " + t + "/a/"},
       true},
      {"message file: as given, then in the configuration directory",
       [](ErrorLines& f) { f.Builder().Write(); }, {"-T=All", "-M=NOPE", "-B=1"}, t + "/cfg", 9,
       "Could not open " + upper + "/CFG/NOPE.MSG.",
       {"\xFE NOPE.MSG: No such file or directory",
        "\xFE " + upper + "/CFG/NOPE.MSG (" + t + "/cfg/NOPE.MSG): No such file or directory"},
       true},
      {"message file with a full path is not looked for in the configuration directory",
       [](ErrorLines& f) { f.Builder().Write(); }, {"-T=All", "-M=" + t + "/x.msg", "-B=1"},
       t + "/cfg", 9, "Could not open " + t + "/x.msg.",
       {"\xFE " + t + "/x.msg: No such file or directory"}, true},
      {"addressee list", [](ErrorLines& f) { f.Builder().Write(); },
       {"-T=@NODES.LST", "-M=HELLO", "-N"}, t + "/cfg", 9, "Could not open NODES.LST.",
       {"\xFE NODES.LST: No such file or directory",
        "\xFE " + upper + "/CFG/NODES.LST (" + t + "/cfg/NODES.LST): No such file or directory"},
       true},
      {"a board the Hudson base cannot hold", [](ErrorLines& f) { f.Builder().Write(); },
       {"-T=All", "-M=HELLO", "-B=300"}, t + "/cfg", 10, "300 is not a valid boardnumber.",
       {"\xFE The Hudson message base holds boards 1..200"}, true},
      {"board 0", [](ErrorLines& f) { f.Builder().Write(); }, {"-T=All", "-M=HELLO", "-B=0"},
       t + "/cfg", 10, "0 is not a valid boardnumber.",
       {"\xFE The Hudson message base holds boards 1..200"}, true},
      {"a message base file is missing",
       [](ErrorLines& f) {
         f.Builder().Write();
         // The file is taken away after SetUp has made it, so the other message base files are
         // still in place and the reason can only name this one.
         fs::remove(f.tmp / "msgbase/MSGTXT.BBS");
       },
       {"-T=All", "-M=HELLO", "-B=1"}, t + "/cfg", 2, "Could not process Message base files.",
       {"\xFE " + t + "/msgbase/MSGTXT.BBS: No such file or directory"}, true},
      {"netmail without an address", [](ErrorLines& f) { f.Builder().Write(); },
       {"-T=Sysop", "-M=HELLO", "-N"}, t + "/cfg", 24, "Sysop has no valid netmail address.",
       {"\xFE A netmail addressee is written name,zone:net/node, as in Sysop,2:280/1"}, true},
      {"netmail to an address that does not read as one",
       [](ErrorLines& f) { f.Builder().Write(); }, {"-T=Sysop,banana", "-M=HELLO", "-N"},
       t + "/cfg", 24, "Sysop,banana has no valid netmail address.",
       {"\xFE A netmail addressee is written name,zone:net/node, as in Sysop,2:280/1"}, true},
      {"one bad line of an addressee list stops the list before its first message",
       [](ErrorLines& f) {
         f.Builder().Write();
         // Jim's line is valid and comes first, Joe_Bloggs has no address. Since the netmail
         // folder must be empty afterwards, the whole list has to be checked before a message is
         // written for Jim.
         WriteBytes(f.work + "/NODES.LST", "Jim,2:280/5\r\nJoe_Bloggs;C\r\n");
       },
       {"-T=@NODES.LST", "-M=HELLO", "-N"}, t + "/cfg", 24,
       "Joe_Bloggs;C has no valid netmail address.",
       {"\xFE A netmail addressee is written name,zone:net/node, as in Sysop,2:280/1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the last case left, log and configuration included, or an old log line could
    // satisfy the checks of this one. Only the contents go; the temporary directory itself stays,
    // and SetUp fills it again.
    for (const fs::path& p : fs::directory_iterator(tmp.path())) fs::remove_all(p);
    SetUp();
    c.setup(*this);
    // The run starts in work while OLVEX usually points to cfg, which keeps the two places of a
    // file search apart.
    const auto r = RunOlvexBinarySplit(work, c.args,
                                       {{"OLVEX", c.olvex}, {"OLVEX_CLOCK", "2026-12-22 10:00:00"}});
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    // stderr holds the numbered message and its reason, and nothing else; stdout the rest.
    EXPECT_EQ(After(r.err, c.message), c.reason) << r.err;
    // The numbered message takes one line and each reason another: two missing paths make three
    // lines in all. An extra line on stderr fails here even if the reason is right.
    EXPECT_EQ(Lines(r.err).size(), c.reason.size() + 1) << r.err;
    EXPECT_FALSE(Contains(r.out, c.message)) << r.out;
    EXPECT_TRUE(Contains(r.out, "\xFE Checking command line..\n")) << r.out;
    // The cases that are not logged are those in which no configuration could be read, and the
    // path of the log comes from the configuration.
    if (c.logged) {
      const std::string log = ReadBytes(tmp / "OLVEX.LOG");
      EXPECT_TRUE(Contains(log, "  " + c.message + "\r\n")) << log;
      // The screen mark and its space, two characters, are cut off because the log puts its own "+
      // time" in front of a line.
      for (const std::string& line : c.reason)
        EXPECT_TRUE(Contains(log, "  " + line.substr(2) + "\r\n")) << log;
    }
    // A run that ends with an error has to take its lock away as well, whichever stage it reached.
    EXPECT_FALSE(fs::exists(cfg + "/Olvex.Lck"));
    EXPECT_TRUE(fs::is_empty(tmp / "netmail")) << "nothing written";
  }
}

TEST_F(ErrorLines, AParameterThatMatchesNoKeywordIsAWarningOnly) {
  Builder().Write();
  // The first three parameters make a complete netmail, so the run can succeed. The last two match
  // no keyword and must change neither the exit code nor the message.
  const auto r = RunOlvexBinarySplit(work, {"-T=Sysop,2:280/1", "-M=HELLO", "-N", "--frobnicate", "-Q"},
                                     {{"OLVEX", cfg}, {"OLVEX_CLOCK", "2026-12-22 10:00:00"}});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "") << "a warning is no numbered error";
  EXPECT_TRUE(Contains(r.out, "\xFE Unknown parameter ignored: --frobnicate\n\xFE Unknown "
                                 "parameter ignored: -Q\n"))
      << r.out;
  const std::string log = ReadBytes(tmp / "OLVEX.LOG");
  EXPECT_TRUE(Contains(log, "+ 10:00:00  Unknown parameter ignored: --frobnicate\r\n")) << log;
  // In an empty folder the first message gets number 2.
  EXPECT_TRUE(fs::exists(tmp / "netmail/2.msg"));
}

// A parameter is cut to 40 characters; the cut is said before what it leads to.
TEST_F(ErrorLines, AParameterCutTo40CharactersIsSaid) {
  Builder().Write();
  // The parameter has 51 characters: 3 for -T=, 40 for the name and 8 for the address. A cut at 40
  // falls inside the name and loses the address, so the run ends with error 24.
  const std::string given = "-T=" + std::string(40, 'n') + ",2:280/7";
  const auto r = RunOlvexBinary(work, {given, "-M=HELLO", "-N"},
                                {{"OLVEX", cfg}, {"OLVEX_CLOCK", "2026-12-22 10:00:00"}});
  EXPECT_EQ(r.code, 24) << r.output;
  const std::string warning = "Parameter cut to 40 characters: " + given;
  const size_t said = r.output.find("\xFE " + warning + "\n");
  EXPECT_NE(said, std::string::npos) << r.output;
  // The warning has to come first, because it explains an error that the command line as typed
  // does not.
  EXPECT_LT(said, r.output.find("has no valid netmail address.")) << r.output;
  const std::string log = ReadBytes(tmp / "OLVEX.LOG");
  // The log line carries the run's clock, which started at 10:00:00 and goes on in real time.
  const size_t logged = log.find("  " + warning + "\r\n");
  ASSERT_NE(logged, std::string::npos) << log;
  // Guards the subtraction below, since an unsigned position under 10 would wrap to a huge number.
  ASSERT_GE(logged, 10u);
  // "+ 10:00:SS" takes 10 characters in front of the two spaces. The first 8 are compared, which
  // leaves the seconds out.
  EXPECT_EQ(log.substr(logged - 10, 8), "+ 10:00:") << log;
  // The cut parameter still begins with -T=, so it counts as known.
  EXPECT_FALSE(Contains(r.output, "Unknown parameter")) << r.output;
}

TEST_F(ErrorLines, AnAddressWithoutZoneStaysAsItIs) {
  Builder().Write();
  const auto r = RunOlvexBinary(work, {"-T=Sysop,280/5", "-M=HELLO", "-N"},
                                {{"OLVEX", cfg}, {"OLVEX_CLOCK", "2026-12-22 10:00:00"}});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string msg = ReadBytes(tmp / "netmail/2.msg");
  // The highest byte read below is 176; the size check keeps the reads inside the message.
  ASSERT_GE(msg.size(), 190u) << r.output;
  EXPECT_EQ(static_cast<uint8_t>(msg[166]), 5);    // destination node
  // The net is a two-byte number stored low byte first: 280 is 0x118, so this byte holds 0x18, or
  // 24.
  EXPECT_EQ(static_cast<uint8_t>(msg[174]), 280 & 0xFF);  // destination net
  EXPECT_EQ(static_cast<uint8_t>(msg[176]), 0);    // destination zone as given: none
}

}  // namespace
}  // namespace olvex
