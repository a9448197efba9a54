// Screen lines, the log file and the numbered error reporter.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <sstream>
#include <string>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/files.h"
#include "config/output.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;

// Runs the output functions against a string stream, a fixed clock and a log file in a temporary
// directory. Tests move single fields of the run, such as the clock or the header flag, and
// compare the resulting bytes.
class OutputTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::ostringstream screen;
  olvex::ConfigRun run;
  // The initializer uses dir, so this member has to stay declared after it.
  std::string logName = dir / "OLVEX.LOG";

  void SetUp() override {
    run.screen = &screen;
    run.cfg.SetSwitches((1 << 2) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 8));
    // Sunday 3 January 1993, 9:05:07.
    run.clock = ClockFromLocal({1993, 1, 3, 0, 9, 5, 7});
  }
  // Sets the configured name and level as well as run.logFile, the name the run writes to. Writing
  // needs both names, and later tests set them separately to show what happens when one is absent.
  void BindLog(uint8_t level) {
    // A name of more than 50 characters stops here, before any field is set. The assertion leaves
    // only this helper, so the calling test goes on with an unbound log.
    ASSERT_LE(logName.size(), 50u);
    run.cfg.SetPath(cfg::kLogFile, logName);
    run.cfg.SetByte(cfg::kLogLevel, level);
    run.logFile = logName;
  }
};

TEST_F(OutputTest, ScreenLinesObeyTheSwitchStatusLinesDoNot) {
  ScreenLine(run, "shown");
  ScreenWrite(run, "partial");
  EXPECT_EQ(screen.str(), "shown\npartial");
  screen.str("");
  run.cfg.SetSwitch(kSwScreenOutput, false);
  ScreenLine(run, "hidden");
  ScreenWrite(run, "hidden too");
  // Debug output is switched on so that the screen switch alone can be what hides the debug line.
  run.opts.runSet.Add(kMemDebug);
  DebugLine(run, "debug hidden as well");
  StatusLine(run, "Done!");
  EXPECT_EQ(screen.str(), "\xFE Done!\n");
}

TEST_F(OutputTest, DebugLinesOnlyWithDebug) {
  DebugLine(run, "quiet");
  EXPECT_EQ(screen.str(), "");
  run.opts.runSet.Add(kMemDebug);
  DebugLine(run, "Using configfile: OLVEX.CFG");
  EXPECT_EQ(screen.str(), "* Using configfile: OLVEX.CFG\n");
}

TEST_F(OutputTest, Utf8ScreenConvertsCodePage437) {
  run.utf8Screen = true;
  // The byte FE that StatusLine puts first is converted as well and becomes U+25A0, while the
  // plain ASCII letters pass unchanged.
  StatusLine(run, "\xB1\xCD\xC4 \x81 abc");
  EXPECT_EQ(screen.str(), "\u25A0 \u2592\u2550\u2500 \u00FC abc\n");
  screen.str("");
  run.utf8Screen = false;
  StatusLine(run, "x");
  EXPECT_EQ(screen.str(), "\xFE x\n");
}

TEST_F(OutputTest, Utf8TableCoversEveryHighByte) {
  run.utf8Screen = true;
  std::string all;
  for (int b = 128; b < 256; ++b) all += static_cast<char>(b);
  ScreenBytes(run, all);
  const std::string out = screen.str();
  // Every byte became one code point of two or three bytes, and the text is valid UTF-8.
  size_t i = 0, count = 0;
  while (i < out.size()) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // The first byte gives the length of a sequence: 110xxxxx starts two bytes, 1110xxxx three.
    // Any other value yields 0 and the next assertion ends the test, which also keeps the loop
    // from standing still with a step of 0.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    ASSERT_NE(len, 0u) << "at " << i;
    for (size_t k = 1; k < len; ++k)
      ASSERT_EQ(static_cast<unsigned char>(out[i + k]) & 0xC0, 0x80);
    i += len;
    ++count;
  }
  EXPECT_EQ(count, 128u);
  // The ends of the table are checked by value: 0x80 becomes U+00C7 and 0xFF becomes U+00A0, both
  // two bytes long in UTF-8. A table shifted by one entry would pass the count but not this.
  EXPECT_EQ(out.substr(0, 2), "\u00C7");
  EXPECT_EQ(out.substr(out.size() - 2), "\u00A0");
}

TEST(TerminalIsUtf8, ReadsTheEnvironmentsLocaleAndRestoresOurs) {
  // A null locale only asks for the current name. It is copied into a string because later
  // setlocale calls may overwrite the returned buffer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    // LC_ALL goes before LC_CTYPE and LANG, so the settings of the machine that runs the test have
    // no influence.
    test::ScopedEnv all("LC_ALL", "C");
    EXPECT_FALSE(TerminalIsUtf8());
  }
  {
    test::ScopedEnv all("LC_ALL", "C.UTF-8");
    // This trial call really switches the locale when it succeeds, hence the reset on the next
    // line; without it the final comparison would blame TerminalIsUtf8 for the change.
    if (!std::setlocale(LC_CTYPE, "")) GTEST_SKIP() << "no C.UTF-8 locale here";
    std::setlocale(LC_CTYPE, before.c_str());
    EXPECT_TRUE(TerminalIsUtf8());
  }
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

TEST_F(OutputTest, LogHeaderAndLinesByteForByte) {
  BindLog(1);
  WriteLog(run, run.logFile, "Sent 2 welcome messages");
  // The hour is padded with a blank and the minutes and seconds with a zero: 9:05:07 gets a
  // leading blank and 14:05:59 does not, which keeps the texts in one column.
  run.clock.hour = 14;
  run.clock.second = 59;
  WriteLog(run, run.logFile, "second line");
  EXPECT_EQ(test::ReadBytes(logName),
            "\r\n"
            "----------  Sun  3 Jan 93, Olvex 2.22g1\r\n"
            "+  9:05:07  Sent 2 welcome messages\r\n"
            "+ 14:05:59  second line\r\n");
  EXPECT_TRUE(run.logHeaderWritten);
  EXPECT_EQ(screen.str(), "");  // no debug lines without DEBUG
}

// The last line end in the file decides the style, and a file without one gets CR LF. The header
// begins with a line end of its own: it makes a blank line after a finished line, but after
// "second without end" it only finishes that line.
TEST_F(OutputTest, LogFollowsTheLineEndsOfAnExistingFile) {
  BindLog(1);
  struct Case {
    const char* existing;
    const char* eol;
  } cases[] = {
      {"old line\n", "\n"},
      {"old\r\nline\r\n", "\r\n"},
      {"old line\r", "\r"},
      {"first\nsecond without end", "\n"},
      {"", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.existing << '"');
    test::WriteBytes(logName, c.existing);
    // The flag belongs to the run and not to the file, so without the reset only the first case
    // would get a header.
    run.logHeaderWritten = false;
    WriteLog(run, run.logFile, "text");
    const std::string eol = c.eol;
    EXPECT_EQ(test::ReadBytes(logName), std::string(c.existing) + eol + "----------  Sun  3 Jan 93, Olvex 2.22g1" +
                                            eol + "+  9:05:07  text" + eol);
  }
}

TEST_F(OutputTest, LineEndFoundBeyondTheFirstBlock) {
  BindLog(1);
  // The last line end lies more than one read block before the end; its CR sits just
  // before a block boundary.
  std::string existing = "a\r\n" + std::string(2000, 'x');
  test::WriteBytes(logName, existing);
  // Marks the header as written, so that just the one line is appended and its line end is the
  // only thing to compare.
  run.logHeaderWritten = true;
  WriteLog(run, run.logFile, "t");
  EXPECT_EQ(test::ReadBytes(logName), existing + "+  9:05:07  t\r\n");
  // Counted from the end of the file, the LF is byte pad + 1 and the CR byte pad + 2. With 511 the
  // last 512 bytes begin with the LF and the CR lies just before them; a search that forgot to
  // look there would take the file for one with bare LF. The other lengths put the pair on either
  // side of that point.
  for (size_t pad : {510u, 511u, 512u, 513u}) {
    SCOPED_TRACE(pad);
    existing = "a\r\n" + std::string(pad, 'y');
    test::WriteBytes(logName, existing);
    WriteLog(run, run.logFile, "t");
    EXPECT_EQ(test::ReadBytes(logName), existing + "+  9:05:07  t\r\n");
    // The same lengths with a bare LF show that the byte before it is really examined and a CR is
    // not just assumed.
    existing = "a\n" + std::string(pad, 'y');
    test::WriteBytes(logName, existing);
    WriteLog(run, run.logFile, "t");
    EXPECT_EQ(test::ReadBytes(logName), existing + "+  9:05:07  t\n");
  }
}

TEST_F(OutputTest, LogNeedsAFileNameAndTheLevel) {
  run.logFile = logName;
  // The level would allow the line and the target is a usable path, so only the missing configured
  // name can hold it back.
  run.cfg.SetByte(cfg::kLogLevel, 2);
  WriteLog(run, logName, "no name configured");
  EXPECT_FALSE(fs::exists(logName));
  EXPECT_FALSE(run.logHeaderWritten);

  BindLog(1);
  // A line is written when its level is at least 1 and not above the configured one: with level 1
  // configured, 2 is too detailed, 0 is refused and 1 passes.
  Log(run, 2, "detail");
  Log(run, 0, "level 0 is no level");
  EXPECT_FALSE(fs::exists(logName));
  Log(run, 1, "summary");
  EXPECT_EQ(test::ReadBytes(logName),
            "\r\n----------  Sun  3 Jan 93, Olvex 2.22g1\r\n+  9:05:07  summary\r\n");
}

// At log level 0 the log file is configured but not bound: the line is lost like any line
// that cannot be written, and its debug line still appears.
TEST_F(OutputTest, UnboundLogStillShowsTheDebugLine) {
  run.cfg.SetPath(cfg::kLogFile, logName);
  run.cfg.SetByte(cfg::kLogLevel, 0);
  run.logFile = "";
  run.opts.runSet.Add(kMemDebug);
  WriteLog(run, run.logFile, "Timestamp reset");
  EXPECT_EQ(screen.str(), "* Timestamp reset\n");
  EXPECT_FALSE(fs::exists(logName));
  // Without a configured name WriteLog does nothing at all, not even the debug line.
  screen.str("");
  // Here the target is valid and the configured name is empty, the reverse of the case above, and
  // the configured name decides.
  run.cfg.SetPath(cfg::kLogFile, "");
  WriteLog(run, logName, "nothing");
  EXPECT_EQ(screen.str(), "");
  EXPECT_FALSE(fs::exists(logName));
}

TEST_F(OutputTest, LogHeaderFlagIsSharedByAllTargets) {
  BindLog(1);
  const std::string other = dir / "BBS.LOG";
  run.opts.runSet.Add(kMemDebug);
  WriteLog(run, run.logFile, "one");
  // The header flag is already set by the first file, so this new file starts directly with its
  // line.
  WriteLog(run, other, "two");  // no second header
  EXPECT_EQ(test::ReadBytes(other), "+  9:05:07  two\r\n");
  run.logHeaderWritten = false;  // as the BBS-log marker does
  WriteLog(run, other, "three");
  EXPECT_EQ(test::ReadBytes(other),
            "+  9:05:07  two\r\n\r\n----------  Sun  3 Jan 93, Olvex 2.22g1\r\n+  9:05:07  three\r\n");
  EXPECT_EQ(screen.str(), "* one\n* two\n* three\n");
}

TEST_F(OutputTest, HeaderColumnsForOtherDates) {
  BindLog(1);
  run.clock = ClockFromLocal({2005, 12, 25, 0, 23, 0, 0});
  WriteLog(run, run.logFile, "x");
  // The year is printed as two columns padded with a blank, so 2005 appears as " 5" and not as
  // "05".
  EXPECT_EQ(test::ReadBytes(logName), "\r\n----------  Sun 25 Dec  5, Olvex 2.22g1\r\n+ 23:00:00  x\r\n");
}

TEST_F(OutputTest, ErrorMessages) {
  EXPECT_EQ(ErrorMessage(2, "configuration file"), "Could not process configuration file.");
  EXPECT_EQ(ErrorMessage(10, "77"), "77is not a valid boardnumber.");
  EXPECT_EQ(ErrorMessage(20, "/etc/OLVEX.CFG"),
            "Format of /etc/OLVEX.CFG not a correct Olvex Configuration file.");
  EXPECT_EQ(ErrorMessage(35, "-13"), "-13 is not a valid timezone.");
  EXPECT_EQ(ErrorMessage(24, "Sysop,banana"), "Sysop,banana has no valid netmail address.");
  // A number without a message gives this fixed text and drops the parameter. The list includes 27
  // and 28, which are gaps between defined numbers, as well as values outside the range.
  for (int unknown : {0, 15, 27, 28, 37, 100})
    EXPECT_EQ(ErrorMessage(unknown, "x"), "Undefined Error") << unknown;
}

// Every reported error ends in RunEnd with its own number as exit code; the table varies what
// happens on the way. Errors 1, 5 and 12 stay off the log, an undefined number is still logged,
// and a held lock is released. Error 30 is the exception, since the lock then belongs to another
// copy.
TEST_F(OutputTest, ReportErrorEndsTheRunLogsAndReleasesTheLock) {
  struct Case {
    int number;
    const char* message;
    bool logged;
    bool lockStays;
  } cases[] = {
      {1, "No message sent.", false, false},
      {5, "Not enough parameters given on commandline.", false, false},
      {12, "Wrong day for message.", false, false},
      {2, "Could not process commandline.", true, false},
      {27, "Undefined Error", true, false},
      {30, "Configuration locked.", true, true},
  };
  BindLog(1);
  run.configDir = dir.path() + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // The old log is removed so that its existence after the call tells about this case only.
    fs::remove(logName);
    screen.str("");
    run.logHeaderWritten = false;
    if (c.number != 30) {
      TakeLock(run);
      ASSERT_TRUE(run.lockHeld);
    } else {
      test::WriteBytes(LockFileName(run), "");  // another copy's lock
    }
    int code = -1;
    try {
      ReportError(run, "commandline", c.number);
    } catch (const RunEnd& end) {
      code = end.code;
    }
    EXPECT_EQ(code, c.number);
    EXPECT_EQ(screen.str(), std::string("\n\xFE ") + c.message + "\n");
    EXPECT_EQ(fs::exists(logName), c.logged);
    if (c.logged) {
      EXPECT_NE(test::ReadBytes(logName).find(std::string("+  9:05:07  ") + c.message + "\r\n"),
                std::string::npos);
    }
    EXPECT_EQ(fs::exists(LockFileName(run)), c.lockStays);
    // Clears away the lock that error 30 leaves; for the other cases the file is already gone, and
    // removing a missing file is no error.
    fs::remove(LockFileName(run));
  }
}

TEST_F(OutputTest, ReasonLinesFollowTheMessageOnTheScreenAndInTheLog) {
  BindLog(1);
  // The reason may hold several lines. Each one becomes a line of its own, with the mark on the
  // screen and the time in the log, and only the message gets the blank line before it.
  EXPECT_THROW(ReportError(run, "configuration file", 2, "A.CFG: gone\n/x/A.CFG: gone too"),
               RunEnd);
  EXPECT_EQ(screen.str(),
            "\n\xFE Could not process configuration file.\n\xFE A.CFG: gone\n\xFE /x/A.CFG: gone too\n");
  const std::string log = test::ReadBytes(logName);
  EXPECT_NE(log.find("+  9:05:07  Could not process configuration file.\r\n"
                     "+  9:05:07  A.CFG: gone\r\n"
                     "+  9:05:07  /x/A.CFG: gone too\r\n"),
            std::string::npos)
      << log;

  // Errors that are never logged keep their reason off the log too.
  fs::remove(logName);
  run.logHeaderWritten = false;
  EXPECT_THROW(ReportError(run, "commandline", 5, "why"), RunEnd);
  EXPECT_FALSE(fs::exists(logName));
}

TEST_F(OutputTest, PathReasonNamesWhatIsMissing) {
  fs::create_directories(dir / "Cfg");
  // Maps drive C: to the test directory and leaves D: unmapped, so both kinds of DOS path can be
  // explained.
  test::ScopedEnv drives("OLVEX_DRIVES", "C=" + dir.path());
  // The host path is added in brackets when it differs from the stored one, through case or a
  // drive letter. When directories are missing, the first missing one is named: for
  // gone/deeper/X.MSG that is gone/, not gone/deeper/.
  struct Case {
    std::string stored;
    int err;
    std::string reason;
  } cases[] = {
      {dir / "Cfg/OLVEX.CFG", ENOENT, dir / "Cfg/OLVEX.CFG: No such file or directory"},
      // Matched case-insensitively: the host path follows in brackets.
      {dir / "CFG/OLVEX.CFG", ENOENT,
       dir / "CFG/OLVEX.CFG (" + dir / "Cfg/OLVEX.CFG): No such file or directory"},
      {dir / "gone/deeper/X.MSG", ENOENT,
       dir / "gone/deeper/X.MSG: there is no directory " + dir / "gone/"},
      {"C:\\CFG\\X.MSG", ENOENT,
       "C:\\CFG\\X.MSG (" + dir / "Cfg/X.MSG): No such file or directory"},
      {"D:\\X.MSG", ENOENT, "D:\\X.MSG: drive D: is not mapped in OLVEX_DRIVES"},
      {dir / "Cfg", EISDIR, dir / "Cfg: Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathReason(c.stored, c.err), c.reason);
}

// The log is bound here and only the level is 0, so the level alone keeps the error out of the
// file.
TEST_F(OutputTest, ReportErrorLogsNothingAtLevelZero) {
  BindLog(0);
  EXPECT_THROW(ReportError(run, "", 3), RunEnd);
  EXPECT_FALSE(fs::exists(logName));
}

TEST_F(OutputTest, MemoryShortage) {
  run.configDir = dir.path() + "/";
  TakeLock(run);
  ASSERT_TRUE(fs::exists(LockFileName(run)));
  // Unlike ReportError this returns the exit code instead of throwing, so the caller has to end
  // the run with it. The lock is released before it returns.
  EXPECT_EQ(ReportMemoryShortage(run), 100);
  EXPECT_EQ(screen.str(),
            "\xFE Memory error occured at: 0000:0000 probably too little\n"
            "  memory. Please inform author.\n");
  EXPECT_FALSE(fs::exists(LockFileName(run)));
  EXPECT_FALSE(run.lockHeld);
}

}  // namespace
}  // namespace olvex
