// The olvex binary in a temporary tree: usage text, exit codes, lock, debug lines,
// statistics across runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/clock.h"
#include "config/files.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::Contains;
using test::ConfigBuilder;
using test::Lines;
using test::ReadBytes;
using test::RunOlvexBinary;
using test::RunOlvexBinarySplit;
using test::TempDir;
using test::WriteBytes;

// The weekday counts as much as the date: 22 December 2026 is a Tuesday, and the -ON= and
// ClearStatsOn tests depend on it.
const char* const kTuesday = "2026-12-22 10:00:00";
// The day before kTuesday, and the weekday that ClearStatsOn(1) names. The LocalTime values
// further down repeat these dates and weekdays by hand, so a changed date has to be changed there
// too.
const char* const kMonday = "2026-12-21 10:00:00";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A configuration in dir whose TIC function finds nothing to do: an empty outbound and
// inbound of its own.
ConfigBuilder& WithEmptyOutbound(ConfigBuilder& b, const std::string& dir) {
  // Inbound and outbound name the same empty folder, so a -TIC run gets through the path checks,
  // finds no file and ends with code 1. The builder comes back by reference so that callers can
  // chain Write() onto it.
  std::filesystem::create_directories(dir + "/out");
  return b.OutboundPath(dir + "/out/").InboundPath(dir + "/out/");
}

// The broken OLVEX.CFG is the probe: a run that read it would end with a configuration error. Exit
// code 0 with neither lock nor statistics file shows that the usage text comes before all of that.
TEST(EndToEnd, UsageTextExitsZeroWithoutReadingTheConfiguration) {
  TempDir tmp;
  WriteBytes(tmp / "OLVEX.CFG", "not a configuration");
  // Three ways to the same text: no parameters, /? alone, and ? ahead of a real action. In the
  // last one -TIC must not start.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/?"},
        std::vector<std::string>{"?", "-TIC"}}) {
    auto r = RunOlvexBinary(tmp.path(), args, {{"OLVEX_CLOCK", kTuesday}});
    EXPECT_EQ(r.code, 0) << r.output;
    const std::vector<std::string> lines = Lines(r.output);
    // ASSERT rather than EXPECT, because the lines below are read by index up to 18 and a shorter
    // vector would be read past its end.
    ASSERT_EQ(lines.size(), 19u) << r.output;
    // The space behind \xFE also ends the hex escape; a hex digit standing there would be taken
    // into it.
    EXPECT_EQ(lines[0], "\xFE Olvex v2.22g1; The Message & File manager");
    EXPECT_EQ(lines[2],
              "\xFE Usage: Olvex <-|/>parameter [<-|/>parameter..] [<-|/>switch [<-|/>switch..]]");
    EXPECT_EQ(lines[3], "\xFE parameters:");
    EXPECT_EQ(lines[4], "       C=   Configuration file to use      T=   Addressee");
    EXPECT_EQ(lines[10], "       MGR  Process inbound files          TIC  Process TIC function");
    EXPECT_EQ(lines[13], "       LIST Send OlvexMgr notification");
    EXPECT_EQ(lines[14], "\xFE switches:");
    EXPECT_EQ(lines[15], "       SR   Do not reset date              CC   Send CarbonCopies");
    EXPECT_EQ(lines[17], "");
    EXPECT_EQ(lines[18], "\xFE Have you ever seen the word 'documentation' before?");
    EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
    EXPECT_FALSE(Exists(tmp / "Olvex.His"));
  }
}

// Both requests are answered with a broken configuration in place, as /? is. The help is longer
// than the usage text, 26 lines against 19, and its last line points to the manual page.
TEST(EndToEnd, HelpAndVersion) {
  TempDir tmp;
  WriteBytes(tmp / "OLVEX.CFG", "not a configuration");
  auto r = RunOlvexBinary(tmp.path(), {"--help"});
  EXPECT_EQ(r.code, 0) << r.output;
  std::vector<std::string> lines = Lines(r.output);
  ASSERT_EQ(lines.size(), 26u) << r.output;
  EXPECT_EQ(lines[3], "\xFE parameters:");
  EXPECT_EQ(lines[17], "       SDUP    Do not check for duplicates (TIC, MGR)");
  EXPECT_EQ(lines[24], "\xFE Have you ever seen the word 'documentation' before?");
  EXPECT_EQ(lines[25], "Every keyword, the environment and the exit codes: man olvex");
  // Every keyword and switch the interpreter knows, each at the head of a column.
  for (const char* k : {"C=", "T=", "M=", "B=", "E", "N", "U", "W", "FL", "R", "I", "X", "MGR",
                        "TIC", "SCAN", "H", "DEF=", "FN=", "LIST", "SR", "CC", "SM", "SDUP",
                        "SCRC", "LOCAL", "ON=", "0=..9=", "DEBUG"})
    EXPECT_TRUE(Contains(r.output, std::string("  ") + k + " ")) << k;

  r = RunOlvexBinary(tmp.path(), {"--version"});
  EXPECT_EQ(r.code, 0) << r.output;
  // Compared whole, so the version line must stand alone, without the banner that opens the usage
  // text.
  EXPECT_EQ(r.output, "Olvex 2.22g1\n");
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
  EXPECT_FALSE(Exists(tmp / "Olvex.His"));
}

TEST(EndToEnd, UsageTextOnAUtf8Terminal) {
  TempDir tmp;
  // 0xFE is the black square of code page 437. Under a UTF-8 locale the same mark has to come out
  // as U+25A0, while the tests that leave LANG out expect the raw byte.
  auto r = RunOlvexBinary(tmp.path(), {"/?"}, {{"LANG", "C.UTF-8"}});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.output, "\u25A0 parameters:\n")) << r.output;
}

// Three failures at three stages: no file (2), a file whose first byte is wrong (20), and a
// readable file that names a missing folder (2 again). The first and last share a code, so only
// the text tells them apart. None of them may leave a lock behind.
TEST(EndToEnd, ConfigurationErrors) {
  TempDir tmp;
  // Missing configuration.
  auto r = RunOlvexBinary(tmp.path(), {"-SCAN"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Could not process configuration file.\n")) << r.output;
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));

  // Wrong magic, under a name given with C= (the extension CFG is added).
  ConfigBuilder b(tmp.path());
  b.Basics();
  std::string bytes = b.Bytes();
  // The other bytes remain those of a valid configuration, so the first byte alone causes error
  // 20.
  bytes[0] = 27;
  WriteBytes(tmp / "OTHER.CFG", bytes);
  r = RunOlvexBinary(tmp.path(), {"-SCAN", "-C=OTHER"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 20) << r.output;
  EXPECT_TRUE(Contains(r.output, "OTHER.CFG not a correct Olvex Configuration file.")) << r.output;
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));

  // A checked system path that does not exist.
  ConfigBuilder p(tmp.path());
  p.Basics().MailerType(1).LogLevel(1).LogFile(tmp / "olvex.log");
  // Inbound is the one folder that does not exist. The other paths set here point at the temporary
  // tree itself, so the failure cannot come from them.
  p.InboundPath(tmp / "missing/").OutboundPath(tmp.path() + "/").MailerPath(tmp.path() + "/");
  p.NetmailPath(tmp.path() + "/");
  p.Write();
  r = RunOlvexBinary(tmp.path(), {"-SCAN"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_TRUE(Contains(r.output, "Could not process path(s) in configuration.")) << r.output;
  const std::string log = ReadBytes(tmp / "olvex.log");
  EXPECT_TRUE(Contains(log, "  PANIC! One of the systempaths does not exists!")) << log;
  EXPECT_TRUE(Contains(log, "  Olvex has stopped!")) << log;
  // This needs the two checks above: find gives npos for a text that is absent, so a log without
  // the second line would pass the comparison on its own.
  EXPECT_LT(log.find("PANIC!"), log.find("Olvex has stopped!"));
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
  EXPECT_FALSE(Exists(tmp / "Olvex.His"));  // stopped runs leave the statistics alone
}

TEST(EndToEnd, OptionErrorRemovesTheLock) {
  TempDir tmp;
  ConfigBuilder(tmp.path()).Basics().Write();
  // There is an addressee and a message file, but neither -N nor -B= says where the message goes,
  // hence error 5. The configuration is valid, so the run does reach the option checks.
  auto r = RunOlvexBinary(tmp.path(), {"-T=All", "-M=NEWS"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 5) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Not enough parameters given on commandline.\n")) << r.output;
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
}

TEST(EndToEnd, TimeZoneErrorNamesTheText) {
  TempDir tmp;
  // OLVEX holds a directory, a comma and a time zone. The tree has no configuration either, which
  // by itself gives code 2, so code 35 shows that the zone is judged first.
  auto r = RunOlvexBinary(tmp.path(), {"-SCAN"}, {{"OLVEX", tmp.path() + ", -13"}});
  EXPECT_EQ(r.code, 35) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE -13 is not a valid timezone.\n")) << r.output;
}

// The lock is written by hand as host, process number and program. The run has to read all three
// back, and the file's time as well, to build its message. The waiting lines belong on stdout, the
// error and the holder on stderr.
TEST(EndToEnd, HeldLockWaitsThenStopsWith30NamingTheHolder) {
  TempDir tmp;
  ConfigBuilder(tmp.path()).Basics().LogLevel(1).LogFile(tmp / "olvex.log").Write();
  // A live holder: a process of this host that olvexcfg's lock line names.
  const pid_t holder = fork();
  // The child only has to exist while olvex runs. It leaves through _exit so that it neither runs
  // on into the test code nor flushes output buffers copied from the parent.
  if (holder == 0) {
    pause();
    _exit(0);
  }
  WriteBytes(tmp / "Olvex.Lck", HostName() + " " + std::to_string(holder) + " olvexcfg\n");
  // The file's time becomes the "since 2026-12-22 09:58:30" of the message. DOS times count in
  // steps of two seconds, so an even second comes back unchanged.
  ASSERT_TRUE(SetFileTime(tmp / "Olvex.Lck", PackDosTime({2026, 12, 22, 2, 9, 58, 30})));
  auto r = RunOlvexBinarySplit(tmp.path(), {"-SCAN"}, {{"OLVEX_CLOCK", kTuesday}});
  // The holder may end only after the run, since the lock has to name a live process for as long
  // as olvex looks at it. waitpid then collects the child so that no zombie stays behind.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.code, 30) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "\xFE Configuration of Olvex is in use by another copy of Olvex.\n"));
  EXPECT_TRUE(Contains(r.out, "\xFE Waiting for 15 seconds...\n"));
  const std::string named = tmp.path() + "/Olvex.Lck is held by olvexcfg, process " +
                            std::to_string(holder) + " on " + HostName() + " since 2026-12-22 09:58:30";
  // An exact match: the numbered message, then the reason, and no third line on stderr.
  EXPECT_EQ(r.err, "\xFE Configuration locked.\n\xFE " + named + "\n");
  EXPECT_TRUE(Exists(tmp / "Olvex.Lck"));  // the other copy's lock stays
  const std::string log = ReadBytes(tmp / "olvex.log");
  // Log lines end in CR LF and the next entry begins with "+ ", so this also shows that the reason
  // is an entry of its own.
  EXPECT_TRUE(Contains(log, "  Configuration locked.\r\n+ ")) << log;
  EXPECT_TRUE(Contains(log, "  " + named + "\r\n")) << log;
}

TEST(EndToEnd, DebugShowsTheOptionsRead) {
  TempDir tmp;
  ConfigBuilder b(tmp.path());
  WithEmptyOutbound(b.Basics(), tmp.path()).Write();
  // The switch works in lower case too. The expected lines come from three stages of the run:
  // command line, configuration file and options.
  auto r = RunOlvexBinary(tmp.path(), {"-debug", "-TIC", "-SDUP"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 1) << r.output;
  for (const char* line : {"\xFE Checking command line..\n", "* Using configfile: OLVEX.CFG\n",
                           "\xFE Reading configuration file...\n", "* Duplicate checking is OFF\n",
                           "* Forward TIC files is ON\n"}) {
    EXPECT_TRUE(Contains(r.output, line)) << line << r.output;
  }
  // Without DEBUG the same run shows none of them.
  r = RunOlvexBinary(tmp.path(), {"-TIC", "-SDUP"}, {{"OLVEX_CLOCK", kTuesday}});
  // The option lines begin with "* ", so one search rules them all out.
  EXPECT_FALSE(Contains(r.output, "* ")) << r.output;
}

TEST(EndToEnd, RunThatSendsNothingEndsWith1AndSavesStatistics) {
  TempDir tmp;
  ConfigBuilder b(tmp.path());
  WithEmptyOutbound(b.Basics().LogLevel(2).LogFile(tmp / "olvex.log"), tmp.path()).Write();
  // Without this check the file found after the run could not be credited to the run.
  ASSERT_FALSE(Exists(tmp / "Olvex.His"));
  auto r = RunOlvexBinarySplit(tmp.path(), {"-TIC"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 1) << r.out;
  // A run with nothing to send is no fault: its end stays on stdout, stderr stays empty.
  EXPECT_TRUE(Contains(r.out, "\xFE No message sent.\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Contains(r.out, "Done!"));
  // A new statistics file has 46 bytes. This run counted nothing, so they are all zero, including
  // the day stamps at 44 and 45.
  EXPECT_EQ(ReadBytes(tmp / "Olvex.His"), std::string(46, '\0'));
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
  EXPECT_FALSE(Exists(tmp / "Olvexswp.$$$"));  // the swap file goes with the run
  EXPECT_FALSE(Contains(ReadBytes(tmp / "olvex.log"), "No message sent."));  // error 1 is not logged
}

TEST(EndToEnd, ShortStatisticsFileIsReportedAndRepaired) {
  TempDir tmp;
  ConfigBuilder b(tmp.path());
  WithEmptyOutbound(b.Basics(), tmp.path()).Write();
  // One byte short of the 46 a valid file has. The filler is not zero, so a file merely padded to
  // full length would still differ from a cleared one.
  WriteBytes(tmp / "Olvex.His", std::string(45, '\x05'));
  auto r = RunOlvexBinary(tmp.path(), {"-TIC"}, {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Invalid statistics file: Statistics cleared.\n")) << r.output;
  EXPECT_EQ(ReadBytes(tmp / "Olvex.His"), std::string(46, '\0'));
}

TEST(EndToEnd, RunStoppedByAnErrorLeavesTheStatisticsAsTheyWere) {
  TempDir tmp;
  // Monday with ClearStatsOn Monday: a complete run would clear the week counters.
  ConfigBuilder(tmp.path()).Basics().ClearStatsOn(1).Write();
  std::string his;
  // The bytes run from 1 to 46, all different and none zero, so a cleared, moved or counted byte
  // shows up in the comparison.
  for (int i = 0; i < 46; ++i) his += static_cast<char>(i + 1);
  WriteBytes(tmp / "Olvex.His", his);
  // NOTHERE.MSG does not exist, so the run stops with error 9 and has no complete end at which
  // statistics would be saved.
  auto r = RunOlvexBinary(tmp.path(), {"-T=All", "-M=NOTHERE", "-N"}, {{"OLVEX_CLOCK", kMonday}});
  EXPECT_EQ(r.code, 9) << r.output;
  EXPECT_EQ(ReadBytes(tmp / "Olvex.His"), his);
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
}

TEST(EndToEnd, WeekCountersClearOnceOnClearStatsOnDay) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "cfg");
  // The configuration has a folder of its own, named through OLVEX, while the run starts in the
  // parent. The statistics file is expected beside the configuration, not in the working
  // directory.
  ConfigBuilder b(tmp / "cfg");
  WithEmptyOutbound(b.Basics().ClearStatsOn(1), tmp.path()).Write();
  // The fourth field is the weekday, Monday being 1. The stamp is the one-byte form of a day kept
  // in the statistics file; asking ClockFromLocal for it keeps its calculation out of the test.
  const uint8_t mondayStamp = ClockFromLocal(LocalTime{2026, 12, 21, 1, 10, 0, 0}).dayStamp;
  const std::string his = tmp / "cfg/Olvex.His";
  const std::map<std::string, std::string> monday = {{"OLVEX", tmp / "cfg"},
                                                     {"OLVEX_CLOCK", kMonday}};
  std::string filled(46, '\x09');
  // Byte 45 remembers the day of the last weekly clearing. A value other than Monday's stamp means
  // that the clearing is still due, and adding 1 gives such a value even when the byte wraps from
  // 255 to 0.
  filled[45] = static_cast<char>(mondayStamp + 1);
  WriteBytes(his, filled);

  auto r = RunOlvexBinary(tmp.path(), {"-TIC"}, monday);
  EXPECT_EQ(r.code, 1) << r.output;
  std::string after = ReadBytes(his);
  ASSERT_EQ(after.size(), 46u);
  // Bytes 0 to 21 are today's counters, 22 to 43 the week's, 44 the day of today's counters and 45
  // the day of the last clearing. A clearing zeroes the second block and renews byte 45.
  EXPECT_EQ(after.substr(0, 22), std::string(22, '\x09'));  // today's counters untouched
  EXPECT_EQ(after.substr(22, 22), std::string(22, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(after[45]), mondayStamp);

  // A second run on the same Monday leaves the counters of this week alone.
  std::string counted = after;
  // The week's counters get new values that are not zero. Byte 45 already holds Monday's stamp, so
  // a second clearing would be visible as zeros here.
  for (int i = 22; i < 44; ++i) counted[i] = '\x03';
  WriteBytes(his, counted);
  r = RunOlvexBinary(tmp.path(), {"-TIC"}, monday);
  EXPECT_EQ(ReadBytes(his), counted);

  // Tuesday: not the day.
  counted[45] = static_cast<char>(mondayStamp + 1);
  WriteBytes(his, counted);
  // Only the clock differs from the Monday runs. ClearStatsOn(1) does not apply on a Tuesday, and
  // a run that sends nothing must leave the whole file as it was.
  r = RunOlvexBinary(tmp.path(), {"-TIC"}, {{"OLVEX", tmp / "cfg"}, {"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(ReadBytes(his), counted);
}

TEST(EndToEnd, PostingANetmailEndsWithDone) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "netmail");
  ConfigBuilder(tmp.path()).Basics().NetmailPath(tmp / "netmail/").Write();
  WriteBytes(tmp / "NEWS.MSG", "Weekly news\r\nHello all\r\n");
  auto r = RunOlvexBinary(tmp.path(), {"-T=Joe,2:280/2", "-M=NEWS", "-N"},
                          {{"OLVEX_CLOCK", kTuesday}});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Done!\n")) << r.output;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "netmail"))
    names.push_back(e.path().filename().string());
  // ASSERT guards the names[0] below. Exactly one file also shows that the run leaves nothing else
  // in the folder.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(std::filesystem::path(names[0]).extension(), ".msg");
  // The message was counted this week; the first message of a new day then rolled the
  // today counters over to that day.
  const std::string his = ReadBytes(tmp / "Olvex.His");
  ASSERT_EQ(his.size(), 46u);
  // The netmail counter stands at place 16 of its block of 22 bytes: 22 + 16 = 38 for the week,
  // plain 16 for today.
  EXPECT_EQ(his[38], 1);
  EXPECT_EQ(his[16], 0);
  // The cast matters where char is signed: a stamp above 127 would otherwise compare as a negative
  // number.
  EXPECT_EQ(static_cast<uint8_t>(his[44]),
            ClockFromLocal(LocalTime{2026, 12, 22, 2, 10, 0, 0}).dayStamp);
  EXPECT_FALSE(Exists(tmp / "Olvex.Lck"));
}

// ON= names the days a message may be sent. On the real command line a mask without any
// day ends the run with error 12, as a day outside the mask does; the message goes out on
// a day of the mask, dated by the run clock.
TEST(EndToEnd, WeekdayMaskOnTheRealCommandLine) {
  const struct {
    const char* on;
    int code;
    size_t messages;
  } cases[] = {
      {"-ON=never", 12, 0},  // no day at all
      {"-ON=monwed", 12, 0},
      {"-ON=tue", 0, 1},
  };
  for (const auto& c : cases) {
    // Each case gets its own tree, so the message written for one mask cannot be counted for the
    // next.
    TempDir tmp;
    std::filesystem::create_directory(tmp / "netmail");
    ConfigBuilder(tmp.path()).Basics().NetmailPath(tmp / "netmail/").Write();
    WriteBytes(tmp / "NEWS.MSG", "Weekly news\r\nHello all\r\n");
    auto r = RunOlvexBinary(tmp.path(), {"-T=Joe,2:280/2", "-M=NEWS", "-N", c.on},
                            {{"OLVEX_CLOCK", kTuesday}});
    EXPECT_EQ(r.code, c.code) << c.on << "\n" << r.output;
    // One comparison covers both directions: the text has to appear with code 12 and has to be
    // absent otherwise.
    EXPECT_EQ(Contains(r.output, "\xFE Wrong day for message.\n"), c.code == 12) << c.on;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "netmail"))
      names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), c.messages) << c.on;
    EXPECT_FALSE(Exists(tmp / "Olvex.Lck")) << c.on;
    if (c.messages == 1) {
      // "DD Mon YY  HH:MM:SS" at offset 144, from OLVEX_CLOCK (the seconds may have moved on).
      const std::string date = ReadBytes(tmp / ("netmail/" + names[0])).substr(144, 17);
      EXPECT_EQ(date, "22 Dec 26  10:00:") << c.on;
    }
  }
}

}  // namespace
}  // namespace olvex
