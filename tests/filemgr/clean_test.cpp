// Outbound cleaning: what a subject or a D'Bridge queue file names stays, the rest goes; the
// directories it must never empty; an empty outbound leaves the netmail folder unread.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "databases/databases.h"
#include "filemgr/flow.h"
#include "filemgr/outbound.h"
#include "outbound_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// A stored message laid out by hand: the subject at offset 72, no text.
void WriteMessage(const std::string& path, const std::string& subject) {
  std::string m(190, '\0');
  // Replaces as many bytes as it puts in, at most 72, so the header stays 190 bytes long and the
  // field at 186 keeps its place. A longer subject is cut.
  m.replace(72, std::min<size_t>(subject.size(), 72), subject.substr(0, 72));
  Put16(m, 186, 256 + 128 + 16);
  WriteBytes(path, m + std::string(1, '\0'));
}

class CleanTest : public OutboundTest {
 protected:
  // One-byte files in the outbound itself. Files that exist already are written again, which lets
  // a loop restore what the last cleaning deleted.
  void Touch(const std::initializer_list<std::string> names) {
    for (const std::string& n : names) WriteBytes(Outbound() + n, "x");
  }
};

TEST_F(CleanTest, KeepsWhatAnySubjectNamesAndDeletesTheRest) {
  Touch({"tk000001.tic", "NODEDIFF.A23", "nodediff.a23.bak", "ab.tic", "orphan.tic", ".hidden",
         "ox00000a.zic", "averylongfilename-2024.tar.gz", "averylongfilename.tar.gz", "a\\b"});
  fs::create_directories(Outbound() + "a");
  // The counterpart of the file whose name is a, backslash, b. If the backslash were taken for a
  // separator, deleting the one could hit the other; both have to be there at the end.
  WriteBytes(Outbound() + "a/b", "not the outbound's own");
  WriteMessage(Netmail() + "2.msg", "TK000001.TIC " + Outbound() + "nodediff.a23");
  WriteMessage(Netmail() + "3.msg", "C:\\OUT\\XAB.TIC");  // holds ab.tic
  // The message's file name need not be a number for its subject to count.
  WriteMessage(Netmail() + "README.MSG", Outbound() + "OX00000A.ZIC");
  WriteMessage(Netmail() + "7.msg", "AVERYLONGFILENAME-2024.TAR.GZ");
  // The name starts at offset 100, inside the subject's bytes 72 to 143. It is the length of 110
  // bytes that rules the file out, so orphan.tic has to go.
  WriteBytes(Netmail() + "9.msg", std::string(100, 'x') + "orphan.tic");  // too short to be one
  CleanOutbound(run);

  EXPECT_EQ(DirectoryNames(Outbound()),
            (std::vector<std::string>{"NODEDIFF.A23", "a", "a\\b", "ab.tic", "averylongfilename-2024.tar.gz",
                                      "ox00000a.zic", "tk000001.tic"}));
  EXPECT_TRUE(fs::exists(Outbound() + "a/b"));
  const std::string log = Log();
  EXPECT_NE(log.find("Cleaning outbound"), std::string::npos);
  for (const char* gone : {"orphan.tic", ".hidden", "nodediff.a23.bak", "averylongfilename.tar.gz"})
    EXPECT_NE(log.find(Outbound() + gone + " deleted"), std::string::npos) << gone;
}

TEST_F(CleanTest, DBridgeQueueFilesKeepWhatTheyName) {
  fs::create_directories(tmp / "queue");
  run.cfg.SetPath(cfg::kQueuePath, tmp / "queue/");
  // The name stands behind a "^" and a path, in small letters, and must still protect QUEUED.ZIP.
  // The X- file below has the same form but does not count as a queue file.
  WriteBytes(tmp / "queue/Q-2.280", "^" + Outbound() + "queued.zip\r\nother line\r\n");
  WriteBytes(tmp / "queue/X-2.280", Outbound() + "notqueued.zip\r\n");
  // Type 1 leaves the queue unread and loses both files; type 2 reads it and keeps the queued one.
  // Both files are created anew for each type.
  for (uint8_t mailer : {1, 2}) {
    Touch({"QUEUED.ZIP", "NOTQUEUED.ZIP"});
    run.cfg.SetByte(cfg::kMailerType, mailer);
    CleanOutbound(run);
    EXPECT_EQ(DirectoryNames(Outbound()),
              mailer == 2 ? std::vector<std::string>{"QUEUED.ZIP"} : std::vector<std::string>{})
        << int{mailer};
  }
}

TEST_F(CleanTest, EmptyOutboundLeavesTheNetmailFolderUnread) {
  WriteMessage(Netmail() + "2.msg", "nothing here");
  // Non-blocking, so that reading without a waiting event fails at once instead of hanging the
  // test.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  // The watch starts after the message is written, otherwise the test's own access would be
  // reported.
  ASSERT_GE(inotify_add_watch(fd, Netmail().c_str(), IN_OPEN | IN_ACCESS), 0);
  char events[4096];
  CleanOutbound(run);
  EXPECT_LT(read(fd, events, sizeof events), 0) << "the netmail folder was opened";
  // With a file in the outbound the folder is read, and the file goes.
  Touch({"orphan.tic"});
  CleanOutbound(run);
  // Also proves that the watch works: without an event here, the silence after the first cleaning
  // would mean nothing.
  EXPECT_GT(read(fd, events, sizeof events), 0);
  EXPECT_TRUE(DirectoryNames(Outbound()).empty());
  close(fd);
}

TEST_F(CleanTest, RefusesToEmptyADirectoryThatHoldsOtherFiles) {
  fs::create_directory_symlink(tmp / "out", tmp / "outlink");
  // The same directory in three spellings: without the closing slash, through a symbolic link, and
  // as the outbound is written. Comparing the texts of the paths would miss the first two.
  const std::string same[] = {tmp / "out", tmp / "outlink/", Outbound()};
  struct Case {
    // Used twice: it names the case in a failure, and it is the wording expected in the log.
    const char* role;
    std::function<void(const std::string&)> set;
  };
  const Case cases[] = {
      {"inbound path", [&](const std::string& p) { run.cfg.SetPath(cfg::kInboundPath, p); }},
      {"netmail folder", [&](const std::string& p) { run.cfg.SetPath(cfg::kNetmailPath, p); }},
      {"message base path", [&](const std::string& p) { run.cfg.SetPath(cfg::kMessageBasePath, p); }},
      {"queue path", [&](const std::string& p) { run.cfg.SetPath(cfg::kQueuePath, p); }},
      {"configuration directory", [&](const std::string& p) { run.configDir = p; }},
      {"path of file area Uploads",
       [&](const std::string& p) {
         FileAreaRecord a;
         a.SetPath(p);
         a.SetDescription("Uploads");
         run.cfg.areas = {a};
       }},
      {"destination of area NODEDIFF",
       [&](const std::string& p) {
         AreaDatabase db;
         db.path = Cfg("OLVEX.ARE");
         db.records.emplace_back();
         db.records[0].SetAreatag("NODEDIFF");
         db.records[0].SetDestination(p);
         // The destination reaches the cleaning through the saved database file, not through the
         // configuration. A failing ASSERT leaves just this lambda; the checks after the cleaning
         // would then fail in turn.
         ASSERT_TRUE(SaveAreaDatabase(run, db));
       }},
      {"destination of magic file NODELIST",
       [&](const std::string& p) {
         MagicDatabase db;
         db.path = Cfg("OLVEX.FLS");
         db.records.emplace_back();
         db.records[0].SetMagicName("NODELIST");
         db.records[0].SetDestination(p);
         ASSERT_TRUE(SaveMagicDatabase(run, db));
       }},
  };
  // Each of the eight roles is tried with each of the three spellings, every time from a new
  // setup.
  for (const Case& c : cases) {
    for (const std::string& spelling : same) {
      SetUp();  // a fresh configuration, without the last case's setting
      c.set(spelling);
      // No subject names this file, so an ordinary cleaning would delete it. Its survival shows
      // that the cleaning was refused.
      Touch({"keep.me"});
      CleanOutbound(run);
      EXPECT_EQ(DirectoryNames(Outbound()), std::vector<std::string>{"keep.me"}) << c.role << " " << spelling;
      EXPECT_NE(Log().find("Outbound path " + Outbound() + " is also the " + c.role + "; nothing cleaned"),
                std::string::npos)
          << c.role << " " << spelling;
      // The saved databases would make the next case refuse for the wrong reason. The log goes as
      // well, because the three spellings of a role expect the same sentence and an old one would
      // satisfy the search.
      fs::remove(Cfg("OLVEX.ARE"));
      fs::remove(Cfg("OLVEX.FLS"));
      fs::remove(LogName());
    }
  }
  // A directory that merely lies inside the outbound is no reason to refuse.
  SetUp();
  fs::create_directories(Outbound() + "in");
  run.cfg.SetPath(cfg::kInboundPath, Outbound() + "in/");
  // Shows that the cleaning really ran: the orphan goes while the inbound directory stays.
  Touch({"orphan.tic"});
  CleanOutbound(run);
  EXPECT_EQ(DirectoryNames(Outbound()), std::vector<std::string>{"in"});
}

// The files of a mailer in its outbound (binkd's, FrontDoor's, D'Bridge's).
const std::initializer_list<std::string> kMailerFiles = {
    "01180007.flo", "01180007.CLO", "01180007.out", "01180007.hut", "1a2b3c4d.pkt", "0000fff0.mo0",
    "0000fff0.TU1", "0000fff0.we2", "0000fff0.th3", "0000fff0.fra", "0000fff0.sa9", "0000fff0.suz",
    "01180007.bsy", "01180007.csy", "01180007.try", "01180007.hld", "01180007.req"};

TEST_F(CleanTest, MailerFilesStayWhateverTheMailerType) {
  for (uint8_t mailer : {0, 1, 2, 3, 4}) {
    Touch(kMailerFiles);
    // Without a file that has to go, the test would also pass if nothing were cleaned at all.
    Touch({"orphan.tic"});
    run.cfg.SetByte(cfg::kMailerType, mailer);
    CleanOutbound(run);
    std::vector<std::string> expected(kMailerFiles);
    // The directory listing is sorted, and the table of mailer files is not.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryNames(Outbound()), expected) << int{mailer};
  }
}

TEST_F(CleanTest, BinkleyOutboundKeepsWhatAnyFlowFileNames) {
  run.cfg.SetByte(cfg::kMailerType, kMailerBinkley);
  const std::string out = Outbound();
  Touch({"pass.zip", "tk000001.tic", "ZONE3.ZIP", "point.tic", "busy.tic", "ox00000a.zic", "sent.zip",
         "orphan.zip", "orphan.tic", "pass.zip.old"});
  // Must come before the flow files are written: it fills 01180007.flo with a single "x", which
  // the contents below then replace.
  Touch(kMailerFiles);
  fs::create_directories(out + "01180007.pnt");
  // The directory of another zone stands beside the outbound, with a zone number as its extension,
  // and has point directories of its own.
  fs::create_directories(tmp / "out.003/00c80001.pnt");
  fs::create_directories(tmp / "out.zzz");
  // binkd's line marks: "~" for a line already sent (still in the file), "#" truncate.
  WriteBytes(out + "01180007.flo", out + "pass.zip\n^" + out + "TK000001.TIC\n~" + out + "sent.zip\n");
  WriteBytes(out + "01180007.pnt/00000001.hlo", "^" + out + "point.tic\r\n");
  // The path leads elsewhere and the name is in small letters, yet ZONE3.ZIP in the outbound
  // stays: the name decides, without regard to case or directory.
  WriteBytes(tmp / "out.003/00c80001.pnt/00000002.ilo", "#/elsewhere/zone3.zip\r\n");
  WriteBytes(tmp / "out.zzz/00c80001.flo", out + "orphan.zip\n");  // no zone directory
  // This file in the configuration directory counts like a flow file: its last field is a flow
  // line, and it is all that protects busy.tic.
  WriteBytes(Cfg("Olvex.Flq"), FlowBasePath(out, 2, {2, 280, 9, 0}) + "\tf\t^" + out + "busy.tic\n");
  WriteMessage(Netmail() + "2.msg", out + "OX00000A.ZIC");  // attaches still count
  CleanOutbound(run);

  std::vector<std::string> expected(kMailerFiles);
  // One name for each source: three from the flow file, one from the point directory, one from the
  // other zone, one from Olvex.Flq and one from the netmail subject, besides the point directory
  // itself.
  expected.insert(expected.end(), {"01180007.pnt", "pass.zip", "tk000001.tic", "ZONE3.ZIP", "point.tic", "busy.tic",
                                   "ox00000a.zic", "sent.zip"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(out), expected);
  // The name pass.zip.old merely begins with a protected name, which is not enough to keep it.
  for (const char* gone : {"orphan.zip", "orphan.tic", "pass.zip.old"})
    EXPECT_NE(Log().find(out + gone + " deleted"), std::string::npos) << gone;
}

TEST_F(CleanTest, WithoutOutboundPathNothingIsDeleted) {
  run.cfg.SetPath(cfg::kOutboundPath, "");
  // An empty path put before a file name means the current directory, so a cleaning that went
  // ahead would delete here.
  WriteBytes(tmp / "work/precious.dat", "x");  // the current directory
  CleanOutbound(run);
  EXPECT_TRUE(fs::exists(tmp / "work/precious.dat"));
  EXPECT_NE(Log().find("No outbound path is defined; nothing cleaned"), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
