// Welcome and thank-you messages: the real olvex binary reads RemoteAccess-style logs in a
// temporary tree; the messages are read back from the Hudson base.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/clock.h"
#include "config/configuration.h"
#include "config/files.h"
#include "msgbase/hudson.h"
#include "msgbase/run.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

// A message of the base as the BBS would show it.
struct BaseMessage {
  int board = 0;
  std::string to, from, subject;
  uint8_t attr = 0;
  std::vector<std::string> lines;  // the text cut at its CRs
};

// Calls as RemoteAccess 2.00 logs them: two new users, a call with three uploads (each
// logged on two lines), a call without uploads, and a call whose off-line line is missing
// before the next caller comes on line.
const char* const kRaLog =
    "\r\n"
    "----------  Mon 17 May 93, RA 2.00\r\n"
    "+ 08:59:58  Waiting for a call\r\n"
    "+ 09:00:01  John Doe on-line at 14400 baud\r\n"
    ": 09:00:01  Calling from Springfield\r\n"
    "+ 09:02:30  Completed new-user procedure\r\n"
    "+ 09:10:00  User off-line\r\n"
    "+ 09:30:12  Mary Smith on-line at 2400 baud\r\n"
    "+ 09:31:00  Upload-Z C:\\RA\\UPLOAD\\TOOLS.ZIP\r\n"
    ": 09:31:40  CPS: 1815 (69120 bytes), 0 errors\r\n"
    "+ 09:33:00  Upload-Z C:\\RA\\UPLOAD\\GAMES.ARJ\r\n"
    ": 09:34:10  CPS: 1820 (120000 bytes), 0 errors\r\n"
    "+ 09:35:00  Upload-Y C:\\RA\\UPLOAD\\DOCS.ZIP\r\n"
    ": 09:35:05  CPS: 1700 (5432 bytes), 0 errors\r\n"
    "+ 09:40:00  User off-line\r\n"
    "+ 10:00:00  Bob Brown on-line at 9600 baud\r\n"
    ": 10:05:00  Read 20 messages\r\n"
    "+ 10:20:00  User off-line\r\n"
    "+ 11:00:00  Carl Crash on-line at 2400 baud\r\n"
    "+ 11:20:00  Ann New on-line at 28800 baud\r\n"
    "+ 11:22:00  Completed new-user procedure\r\n"
    "+ 11:40:00  User off-line\r\n";

// Two parts split by a semicolon, one for the line that names the file and one for the CPS line
// below it. From "Upload-Z C:\RA\UPLOAD\TOOLS.ZIP" and "CPS: 1815 (69120 bytes)" the tests expect
// TOOLS.ZIP without its path and the size 69120, not the speed before the bracket.
const char* const kUploadPattern = "!12'Upload-'@#;!12'CPS: '@'('$";

// Every test starts with an empty Hudson base, the log above and two message templates. A test
// changes the builder or the files, runs the binary through Olvex, then checks its exit code, the
// logs and what Messages reads back.
class WelcomeTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Initialised from tmp, so tmp has to stay declared before it.
  ConfigBuilder builder{tmp.path()};

  // May run more than once in a test: create_directory accepts a directory that is already there
  // and the files are written anew. The builder, however, keeps what was added to it, so a caller
  // has to replace it first.
  void SetUp() override {
    std::filesystem::create_directory(tmp / "msgbase");
    // MSGINFO.BBS has a fixed size even in an empty base, while the four files below grow with the
    // messages and so start with no bytes.
    WriteBytes(tmp / "msgbase/MSGINFO.BBS", std::string(406, '\0'));
    for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      WriteBytes(tmp / (std::string("msgbase/") + f), "");
    // Only collected here. Olvex writes the configuration, so a test can still override these
    // settings after SetUp.
    builder.Basics()
        .BoardName("Springfield BBS")
        .MessageBasePath(tmp / "msgbase/")
        .MessageBaseType(1)
        .LogFile(tmp / "OLVEX.LOG")
        .LogLevel(2)
        .Format(cfg::kOnlinePattern, "!12*' on-line at'")
        .Format(cfg::kOfflinePattern, "!12'User off-line'")
        .Format(cfg::kNewUserPattern, "!12'Completed new-user procedure'")
        .Format(cfg::kUploadPattern, kUploadPattern)
        .Format(cfg::kUploadedFilesFormat, "%1 %2")
        .AddLogFile(tmp / "RA.LOG");
    WriteBytes(tmp / "RA.LOG", kRaLog);
    // Statistics of today, so that today's counters run on from 0 (a new day would clear
    // them after its first message).
    std::string his(46, '\0');
    // The file is two blocks of 22 bytes, today's counters and then the week's, followed by the
    // day stamp at 2 * 22 = 44. The stamp has to match the day given in OLVEX_CLOCK.
    his[44] = static_cast<char>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).dayStamp);
    WriteBytes(tmp / "Olvex.His", his);
    // The first line of a template becomes the subject and the rest the text, so the tests look
    // for it in the subject and not among the text lines.
    WriteBytes(tmp / "WELCOME.MSG",
               "Welcome to %BOARDNAME, %FIRSTTO\r\nHello %TONAME,\r\n"
               "you are new user %WELCOMETODAY of today.\r\n");
    // %UPLOADEDFILES stands on one line here but grows to one line per file, laid out by
    // kUploadedFilesFormat.
    WriteBytes(tmp / "THANKS.MSG",
               "Thanks for %NRUPLOADEDFILES files\r\nDear %TONAME, thank you for %KBUPLOADEDFILES KB"
               " (%SIZEUPLOADEDFILES bytes):\r\n%UPLOADEDFILES\r\nThe sysop\r\n");
  }

  // Writes the configuration before each run, so changes made to the builder between two runs of a
  // test take effect. The clock is set to the day of the log, which keeps dates and markers
  // predictable.
  BinaryResult Olvex(const std::vector<std::string>& args) {
    builder.Write();
    return RunOlvexBinary(tmp.path(), args,
                          {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}});
  }

  // Reads the base from disk on each call, in stored order, until no header can be read at the
  // next index. The run is separate from the binary's and needs only the path of the base.
  std::vector<BaseMessage> Messages() {
    MessageRun run;
    run.cfg.SetPath(cfg::kMessageBasePath, tmp / "msgbase/");
    HudsonBase base(run);
    base.OpenHudson();
    std::vector<BaseMessage> out;
    HudsonHeader h;
    for (uint32_t k = 0; base.ReadHudsonHeader(k, h); ++k) {
      BaseMessage m{h.board, h.toName, h.fromName, h.subject, h.msgAttr, {}};
      std::string text;
      // The pieces are joined before the text is cut, so a line spread over two of them still
      // comes out whole.
      for (const MessageLine& l : base.ReadHudsonText(h)) text += l.text;
      // Takes what ends in a CR and leaves out a rest without one: "a\rb\rc" gives "a" and "b". A
      // message whose last line lacks its CR would therefore show one line fewer.
      for (size_t start = 0, cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
        m.lines.push_back(text.substr(start, cr - start));
      out.push_back(m);
    }
    return out;
  }

  // The lines still carry the CR of their CR LF, so compare them through Chomp or Tail.
  std::vector<std::string> LogLines(const std::string& name) { return Lines(ReadBytes(tmp / name)); }
};

// A line without its CR (the logs use CR LF).
std::string Chomp(std::string s) {
  // back() must not be called on an empty string, hence the first test. One CR is removed at most.
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

std::vector<std::string> Tail(const std::vector<std::string>& lines, size_t n) {
  std::vector<std::string> out;
  // The sizes are unsigned, so lines.size() - n would wrap round to a huge index if the log had
  // fewer than n lines. In that case the whole log is returned.
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
    out.push_back(Chomp(lines[i]));
  return out;
}

// Four callers finish a call or lose their line in this log, but only those with a new-user line
// count. The second and third runs then depend on the marker left by the run before.
TEST_F(WelcomeTest, NewUsersOfARemoteAccessLogGetOneWelcomeEach) {
  BinaryResult r = Olvex({"-W", "-M=WELCOME", "-B=6"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<BaseMessage> msgs = Messages();
  ASSERT_EQ(msgs.size(), 2u) << r.output;
  const char* const users[] = {"John Doe", "Ann New"};
  for (int i = 0; i < 2; ++i) {
    const std::string user = users[i];
    EXPECT_EQ(msgs[i].board, 6);
    EXPECT_EQ(msgs[i].to, user);
    EXPECT_EQ(msgs[i].from, "John Sysop");
    // Only 64 is set for a public message. The private thank-you in the next test has 8 as well,
    // 72 in all.
    EXPECT_EQ(msgs[i].attr, 64);
    EXPECT_EQ(msgs[i].subject, "Welcome to Springfield BBS, " + user.substr(0, user.find(' ')));
    // The PID kludge comes before the template's text. %WELCOMETODAY counts from 1 and includes
    // the message being written, so John Doe is user 1 and Ann New user 2.
    EXPECT_EQ(msgs[i].lines, (std::vector<std::string>{"\x01PID: Olvex 2.22g1", "Hello " + user + ",",
                                                        "you are new user " + std::to_string(i + 1) +
                                                            " of today."}));
  }
  EXPECT_TRUE(Contains(r.output, "\xFE Checking logfile: " + (tmp / "RA.LOG") + "....\n"));
  EXPECT_TRUE(Contains(r.output, "\xFE Searching for marker....\n"));

  // The dated marker closes the log.
  EXPECT_EQ(Tail(LogLines("RA.LOG"), 3),
            (std::vector<std::string>{"", "----------  Mon 17 May 93, Olvex 2.22g1",
                                      "+ 12:00:00  OLVEX Welcome"}));
  const std::string log = ReadBytes(tmp / "OLVEX.LOG");
  EXPECT_TRUE(Contains(log, "----------  Mon 17 May 93, Olvex 2.22g1\r\n")) << log;
  EXPECT_TRUE(Contains(log, "+ 12:00:00  Welcome message send to John Doe\r\n")) << log;
  EXPECT_TRUE(Contains(log, "+ 12:00:00  Welcome message send to Ann New\r\n")) << log;
  EXPECT_TRUE(Contains(log, "+ 12:00:00  Welcome: 2 msgs sent.\r\n")) << log;

  // A second run starts behind the marker: nothing to send, and one more marker.
  r = Olvex({"-W", "-M=WELCOME", "-B=6"});
  // Exit code 1 means that the run worked but had nothing to send. The marker is still written, as
  // the check of the last log line shows.
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "No message sent.")) << r.output;
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Chomp(LogLines("RA.LOG").back()), "+ 12:00:00  OLVEX Welcome");
  EXPECT_TRUE(Contains(ReadBytes(tmp / "OLVEX.LOG"), "Welcome: 0 msgs sent."));

  // Calls logged behind the marker are the next run's.
  WriteBytes(tmp / "RA.LOG", ReadBytes(tmp / "RA.LOG") +
                                 "+ 13:00:00  Dan Late on-line at 2400 baud\r\n"
                                 "+ 13:05:00  Completed new-user procedure\r\n");
  r = Olvex({"-W", "-M=WELCOME", "-B=6"});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_EQ(Messages().size(), 3u);
  // Dan Late has no off-line line yet and is welcomed all the same: the end of the log ends his
  // call too.
  EXPECT_EQ(Messages()[2].to, "Dan Late");
}

TEST_F(WelcomeTest, ThreeUploadsOfOneCallGetOneThankYouListingThem) {
  BinaryResult r = Olvex({"-U=P", "-M=THANKS", "-B=5"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<BaseMessage> msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u) << r.output;
  EXPECT_EQ(msgs[0].board, 5);
  EXPECT_EQ(msgs[0].to, "Mary Smith");
  EXPECT_EQ(msgs[0].attr, 64 + 8);  // U=P: private
  EXPECT_EQ(msgs[0].subject, "Thanks for 3 files");
  // The sizes add up to 69120 + 120000 + 5432 = 194552 bytes. Divided by 1024 that is 189.99, and
  // the expected 189 shows that the KB are cut off, not rounded. File lines are 21 characters wide
  // with the size at the right edge.
  EXPECT_EQ(msgs[0].lines, (std::vector<std::string>{
                               "\x01PID: Olvex 2.22g1",
                               "Dear Mary Smith, thank you for 189 KB (194552 bytes):",
                               "TOOLS.ZIP       69120", "GAMES.ARJ      120000",
                               "DOCS.ZIP         5432", "The sysop"}));
  EXPECT_EQ(Chomp(LogLines("RA.LOG").back()), "+ 12:00:00  OLVEX Thanks");
  const std::string log = ReadBytes(tmp / "OLVEX.LOG");
  EXPECT_TRUE(Contains(log, "+ 12:00:00  Mary Smith;P thanked for uploads\r\n")) << log;
  EXPECT_TRUE(Contains(log, "+ 12:00:00  Thanks: 1 msgs sent.\r\n")) << log;

  // Welcome and thanks keep their own markers in the same log.
  r = Olvex({"-W", "-M=WELCOME", "-B=6"});
  // The thanks marker already stands at the end of the log, yet the welcome run has to find both
  // new users before it. That makes 1 + 2 = 3 messages, and the repeated thanks run adds none.
  EXPECT_EQ(r.code, 0) << r.output;
  r = Olvex({"-U=P", "-M=THANKS", "-B=5"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(WelcomeTest, StatisticsCountWelcomesAndThanks) {
  ASSERT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 0);
  ASSERT_EQ(Olvex({"-U", "-M=THANKS", "-B=5"}).code, 0);
  const std::string his = ReadBytes(tmp / "Olvex.His");
  ASSERT_EQ(his.size(), 46u);
  auto counter = [&](int offset) {
    // Counters are 16 bits, low byte first. The casts keep a byte of 128 or more from being
    // sign-extended as a negative char and spoiling the result.
    return static_cast<uint8_t>(his[offset]) | static_cast<uint8_t>(his[offset + 1]) << 8;
  };
  EXPECT_EQ(counter(0), 2);        // welcome today
  EXPECT_EQ(counter(22 + 0), 2);   // welcome this week
  EXPECT_EQ(counter(2), 1);        // thank-you today
  EXPECT_EQ(counter(22 + 2), 1);   // thank-you this week
  // The two runs share this counter: 2 welcomes + 1 thank-you = 3. It also shows that the second
  // run added to the file instead of starting it afresh.
  EXPECT_EQ(counter(16), 3);       // all messages today
}

// Ann's on-line line has to close Carl's call. Otherwise his file would be credited to her, or his
// thank-you would be lost.
TEST_F(WelcomeTest, UploadsBeforeAMissingOffLineLineAreThatCallersOwn) {
  WriteBytes(tmp / "RA.LOG",
             "+ 09:00:00  Carl Crash on-line at 2400 baud\r\n"
             "+ 09:01:00  Upload-Z C:\\UP\\CARL.ZIP\r\n"
             ": 09:01:10  CPS: 1000 (2048 bytes)\r\n"
             "+ 09:30:00  Ann New on-line at 2400 baud\r\n"
             "+ 09:31:00  Upload-Z C:\\UP\\ANN.ZIP\r\n"
             ": 09:31:10  CPS: 1000 (1024 bytes)\r\n"
             "+ 09:40:00  User off-line\r\n");
  ASSERT_EQ(Olvex({"-U", "-M=THANKS", "-B=5"}).code, 0);
  const std::vector<BaseMessage> msgs = Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].to, "Carl Crash");
  // Index 2 is the first file line, after the PID kludge and the "Dear" line.
  EXPECT_EQ(msgs[0].lines[2], "CARL.ZIP         2048");
  EXPECT_EQ(msgs[1].to, "Ann New");
  EXPECT_EQ(msgs[1].subject, "Thanks for 1 files");
  EXPECT_EQ(msgs[1].lines[2], "ANN.ZIP          1024");
}

TEST_F(WelcomeTest, CallersNamesAreSentToLiterally) {
  // A caller may register under any name: it becomes the addressee as it stands and is never
  // read as a macro, an addressee list, an address or attribute letters.
  WriteBytes(tmp / "EVIL.LST", "Victim\r\n");
  WriteBytes(tmp / "RA.LOG",
             "+ 09:00:00  %FREEQ on-line at 2400 baud\r\n"
             "+ 09:00:30  Completed new-user procedure\r\n"
             "+ 09:10:00  %VAR1 on-line at 2400 baud\r\n"
             "+ 09:10:30  Completed new-user procedure\r\n"
             "+ 09:20:00  @EVIL.LST on-line at 2400 baud\r\n"
             "+ 09:20:30  Completed new-user procedure\r\n"
             "+ 09:30:00  Eve_Il,2:280/9;C on-line at 2400 baud\r\n"
             "+ 09:30:30  Completed new-user procedure\r\n"
             "+ 09:40:00  User off-line\r\n");
  // The value "secret" must turn up neither as the addressee nor in the greeting of the caller
  // named %VAR1.
  const BinaryResult r = Olvex({"-W", "-M=WELCOME", "-B=6", "-1=\"secret\""});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<BaseMessage> msgs = Messages();
  ASSERT_EQ(msgs.size(), 4u);
  const char* const names[] = {"%FREEQ", "%VAR1", "@EVIL.LST", "Eve_Il,2:280/9;C"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(msgs[i].to, names[i]);
    // The last name ends in ";C", which must not add an attribute to the 64 of a plain welcome.
    EXPECT_EQ(msgs[i].attr, 64) << names[i];
    ASSERT_EQ(msgs[i].lines.size(), 3u);
    EXPECT_EQ(msgs[i].lines[1], std::string("Hello ") + names[i] + ",");
  }
}

TEST_F(WelcomeTest, TheProcessorsOwnLogIsReadButNeverMarked) {
  // The processor's log holds calls too (a sysop who lets both write one file).
  builder.AddLogFile(tmp / "OLVEX.LOG");
  // This log is listed after RA.LOG, so its caller's welcome is the third message.
  WriteBytes(tmp / "OLVEX.LOG",
             "+ 08:00:00  Old Timer on-line at 300 baud\r\n"
             "+ 08:00:30  Completed new-user procedure\r\n");
  ASSERT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 0);
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_EQ(Messages()[2].to, "Old Timer");
  EXPECT_FALSE(Contains(ReadBytes(tmp / "OLVEX.LOG"), "OLVEX Welcome"));
  // Read again from its start at the next run.
  ASSERT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 0);
  // RA.LOG has its marker and gives nothing new, while the unmarked log gives Old Timer again: 3 +
  // 1 = 4.
  ASSERT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Messages()[3].to, "Old Timer");
}

TEST_F(WelcomeTest, MissingLogIsSkippedWithoutAMarker) {
  builder.Config().logFiles.clear();
  // The missing log comes first, to show that the run goes on to the next one and does not stop
  // there.
  builder.AddLogFile(tmp / "NOWHERE.LOG").AddLogFile(tmp / "RA.LOG");
  const BinaryResult r = Olvex({"-W", "-M=WELCOME", "-B=6"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(tmp / "NOWHERE.LOG"));
  EXPECT_TRUE(Contains(r.output, "Checking logfile: " + (tmp / "NOWHERE.LOG")));
}

TEST_F(WelcomeTest, MarkerIsWrittenWithoutALogOfTheProcessorsOwn) {
  builder.LogFile("").LogLevel(0);
  ASSERT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 0);
  EXPECT_EQ(Chomp(LogLines("RA.LOG").back()), "+ 12:00:00  OLVEX Welcome");
  // Exit code 1 proves that the marker was not only written but also found again.
  EXPECT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 1);  // nobody is welcomed twice
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(WelcomeTest, LogLevelOneLogsTheWelcomeSummaryButNotTheThanks) {
  builder.LogLevel(1);
  ASSERT_EQ(Olvex({"-W", "-M=WELCOME", "-B=6"}).code, 0);
  ASSERT_EQ(Olvex({"-U", "-M=THANKS", "-B=5"}).code, 0);
  const std::string log = ReadBytes(tmp / "OLVEX.LOG");
  EXPECT_TRUE(Contains(log, "Welcome: 2 msgs sent.")) << log;
  EXPECT_FALSE(Contains(log, "Welcome message send to")) << log;
  EXPECT_FALSE(Contains(log, "Thanks:")) << log;
  EXPECT_FALSE(Contains(log, "thanked for uploads")) << log;
  // The marker written into the BBS log first does not take the run's header from the
  // processor's own log.
  EXPECT_TRUE(Contains(log, "----------  Mon 17 May 93, Olvex 2.22g1\r\n+ 12:00:00  Welcome: 2")) << log;
}

TEST_F(WelcomeTest, PatternsWithoutAKeyOrWithABadBangEndTheRunWith36) {
  // One way to break each pattern: a key without quotes, a quote that is never closed, a bare
  // word, and a letter in the number after the bang. The off-line case shows that a welcome run
  // checks that pattern too.
  const struct {
    size_t offset;
    const char* pattern;
    std::vector<std::string> args;
  } cases[] = {
      {cfg::kOnlinePattern, "!12* on-line at", {"-W", "-M=WELCOME", "-B=6"}},
      {cfg::kNewUserPattern, "!12'Completed", {"-W", "-M=WELCOME", "-B=6"}},
      {cfg::kUploadPattern, "Upload", {"-U", "-M=THANKS", "-B=5"}},
      {cfg::kOfflinePattern, "!1x'User off-line'", {"-W", "-M=WELCOME", "-B=6"}},
  };
  for (const auto& c : cases) {
    // A fresh builder drops the bad pattern of the case before and the log file it had added.
    // SetUp then restores valid patterns, so each case has exactly one fault.
    builder = ConfigBuilder(tmp.path());
    SetUp();
    builder.Format(c.offset, c.pattern);
    const BinaryResult r = Olvex(c.args);
    EXPECT_EQ(r.code, 36) << c.pattern << r.output;
    // The text speaks of the on-line string whichever of the four patterns is at fault.
    EXPECT_TRUE(Contains(r.output, "Invalid on-line string definition in configuration file."));
  }
}

TEST_F(WelcomeTest, MarkerAppendedWhileTheBbsWritesIsNeitherLostNorTorn) {
  // A BBS node appends its own lines in single writes for as long as the runs go on.
  const std::string logName = tmp / "RA.LOG";
  const pid_t writer = fork();
  if (writer == 0) {
    // O_APPEND puts each write at the current end of the file, even if the binary has just added
    // its marker. There is no O_CREAT: the log exists since SetUp.
    const int fd = open(logName.c_str(), O_WRONLY | O_APPEND);
    for (int i = 0;; ++i) {
      const std::string line = "+ 09:00:00  BBS line " + std::to_string(i) + "\r\n";
      // The child leaves by _exit, so it neither runs the test program's exit handlers nor flushes
      // output buffers copied from the parent.
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
      usleep(100);
    }
  }
  // Must come before the kill below: after a failed fork writer is -1, and kill(-1, SIGKILL) would
  // hit every process this user may signal.
  ASSERT_GT(writer, 0);
  constexpr int kRuns = 20;
  // The exit codes are not checked, since they differ by design: the first run has users to
  // welcome, the later ones have none.
  for (int i = 0; i < kRuns; ++i) Olvex({"-W", "-M=WELCOME", "-B=6"});
  kill(writer, SIGKILL);
  // Waits until the child is gone, so the log no longer changes while it is read.
  waitpid(writer, nullptr, 0);

  // The clock starts at 12:00:00 and runs in real time, so a slow run writes a later second.
  const auto isMarker = [](const std::string& line) {
    // "+ 12:00:00" is 10 characters and "  OLVEX Welcome" 15, together 25. Minutes and seconds are
    // left open, and the exact length catches a marker with other text stuck to it.
    return line.size() == 25 && line.rfind("+ 12:", 0) == 0 && line.substr(10) == "  OLVEX Welcome";
  };
  int markers = 0, headers = 0, bbsLinesBetweenMarkers = 0, bbsLinesSinceMarker = 0;
  const std::vector<std::string> lines = LogLines("RA.LOG");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Chomp(lines[i]);
    if (isMarker(line)) {
      // Lines before the first marker and after the last do not count, because they would not
      // prove that the writer was active between two runs. With 5 lines, a marker, 3 lines, a
      // marker and 2 lines the sum is 3.
      if (markers++ > 0) bbsLinesBetweenMarkers += bbsLinesSinceMarker;
      bbsLinesSinceMarker = 0;
    } else if (line == "----------  Mon 17 May 93, Olvex 2.22g1") {
      ++headers;
      // The next line is read below, so a header at the very end of the log has to stop the test
      // here.
      ASSERT_LT(i + 1, lines.size());
      EXPECT_TRUE(isMarker(Chomp(lines[i + 1]))) << "the header and its marker are one write: " << lines[i + 1];
    } else if (line.rfind("+ 09:00:00  BBS line ", 0) == 0) {
      // The fixed part of a BBS line is 21 characters long, and only the digits of its number may
      // follow. Anything else means that another write landed inside the line.
      EXPECT_EQ(line.find_first_not_of("0123456789", 21), std::string::npos) << "torn: " << line;
      ++bbsLinesSinceMarker;
    } else {
      // What remains is the blank line before a header or text from the log that SetUp wrote, up
      // to its line end.
      EXPECT_TRUE(line.empty() || Contains(kRaLog, line + "\r\n")) << "torn: " << line;
    }
  }
  EXPECT_GT(bbsLinesBetweenMarkers, 0) << "the BBS wrote while the runs went on";
  // One marker and one header per run, also for the runs that sent nothing: fewer would mean that
  // a write was lost.
  EXPECT_EQ(markers, kRuns);
  EXPECT_EQ(headers, kRuns);
}

}  // namespace
}  // namespace olvex::test
