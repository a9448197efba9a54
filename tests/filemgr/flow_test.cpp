// Flow files of the Binkley-style outbound: their names for zones, nets, nodes, points and
// flavours; "^" and plain lines with host paths; the .bsy rule (a fresh one waited for and
// the line kept for the next run, a stale one taken over, racing writers); what the senders
// write with mailer type 4 instead of attaches.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "filemgr/flow.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_out.h"
#include "outbound_fixture.h"
#include "platform/process.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Runs the outbound fixture with the Binkley mailer type, so that sends go to flow files, and adds
// a way to fake another program's .bsy file.
class FlowTest : public OutboundTest {
 protected:
  void Configure(ConfigBuilder& b) override {
    OutboundTest::Configure(b);
    b.MailerType(kMailerBinkley);
  }
  // A .bsy file whose time is ageSeconds in the past.
  void Busy(const std::string& path, int64_t ageSeconds) {
    // The file is written before utime sets its age, since writing would set the time back to now.
    // The age counts from the real clock, not from the fixture's fixed one.
    WriteBytes(path, "4711\n");
    const std::time_t then = std::time(nullptr) - ageSeconds;
    const utimbuf times{then, then};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  // Keeps the wait for a busy node short. The second value is the age in seconds that makes a .bsy
  // stale: 10 is below 4 * 3600 = 14400 and fresh, 5 * 3600 = 18000 is stale.
  static constexpr FlowTiming kShortWait{200, 4 * 3600};
};

// Net and node are written as four hex digits each: 280/7 gives 0118 and 0007. Zone 2 uses the
// plain directory, as does zone 0; others add the zone in hex, so 4000 becomes out.fa0. Point 26
// becomes 0000001a in the node's .pnt directory, and a net of -1 is written as ffff.
TEST_F(FlowTest, NamesFollowZoneNetNodePointAndFlavour) {
  // Where several flavours are set, one wins: hold gives way to direct and to crash, and crash
  // gives way to immediate. The private flag does not affect the name.
  struct Case {
    NetAddress address;
    std::initializer_list<int> flags;
    const char* flow;  // under tmp
  } cases[] = {
      {{2, 280, 7, 0}, {}, "out/01180007.flo"},
      {{0, 280, 7, 0}, {kNodePvt}, "out/01180007.flo"},
      {{2, 65535 - 65536, 4095, 0}, {kNodeHold}, "out/ffff0fff.hlo"},
      {{3, 200, 1, 0}, {kNodeCrash}, "out.003/00c80001.clo"},
      {{2, 280, 7, 5}, {kNodeDirect}, "out/01180007.pnt/00000005.dlo"},
      {{1, 100, 5, 26}, {kNodeCrash, kNodeImm}, "out.001/00640005.pnt/0000001a.ilo"},
      {{2, 280, 8, 0}, {kNodeHold, kNodeDirect}, "out/01180008.dlo"},
      {{2, 280, 9, 0}, {kNodeHold, kNodeCrash}, "out/01180009.clo"},
      {{4000, 1, 2, 0}, {}, "out.fa0/00010002.flo"},
  };
  const std::string file = AddFile("NODEDIFF.A23");
  // The flag must be set at the start, or the check at the end that sending cleared it would prove
  // nothing.
  ASSERT_TRUE(run.nothingSent);
  for (const Case& c : cases) {
    // The flags in the table are bit numbers, so they are shifted into a mask here.
    uint16_t flags = 0;
    for (int f : c.flags) flags = static_cast<uint16_t>(flags | (1u << f));
    SendByFlowFile(run, c.address, flags, file, false);
    EXPECT_EQ(ReadBytes(tmp / c.flow), file + "\r\n") << c.flow;
    // Removing the checked file leaves only directories, so the scan after the loop can spot a
    // stray file.
    fs::remove(tmp / c.flow);
  }
  // Nothing else: no .bsy left behind, no attach, no line kept for later.
  for (const auto& e : fs::recursive_directory_iterator(tmp / "out"))
    EXPECT_TRUE(e.is_directory()) << e.path();
  EXPECT_TRUE(Attaches().empty());
  EXPECT_FALSE(fs::exists(Cfg("Olvex.Flq")));
  EXPECT_FALSE(run.nothingSent) << "a flow line is a file sent: the run ends with code 0";
}

TEST_F(FlowTest, LinesAreHostPathsAndFollowTheFileLineEnds) {
  fs::create_directories(tmp / "work/sub");
  WriteBytes(tmp / "work/sub/rel.zip", "x");
  // The last argument true puts "^" before the path, the Binkley mark for a file the mailer
  // deletes once it is sent.
  SendByFlowFile(run, {2, 280, 7, 0}, 0, Outbound() + "tk000001.tic", true);
  // The current directory is tmp/work, so the relative path must come out as tmp/work/sub/rel.zip
  // with the ".." resolved.
  SendByFlowFile(run, {2, 280, 7, 0}, 0, "sub/../sub/rel.zip", false);  // made absolute
  EXPECT_EQ(ReadBytes(Outbound() + "01180007.flo"),
            "^" + Outbound() + "tk000001.tic\r\n" + tmp / "work/sub/rel.zip" + "\r\n");

  // Another program's file with LF line ends, its last line unended.
  WriteBytes(Outbound() + "01180008.flo", "/srv/a.zip\n#/srv/b.pkt");
  // The file's own LF is used in place of CR LF, and the unended last line is ended first;
  // otherwise the new path would be glued to "#/srv/b.pkt".
  SendByFlowFile(run, {2, 280, 8, 0}, 0, Outbound() + "c.tic", true);
  EXPECT_EQ(ReadBytes(Outbound() + "01180008.flo"), "/srv/a.zip\n#/srv/b.pkt\n^" + Outbound() + "c.tic\n");

  // A path that cannot stand in a line is said, not written.
  SendByFlowFile(run, {2, 280, 9, 0}, 0, Outbound() + "bad\nname", false);
  // A newline inside the path would split it into two entries, so the line is refused before the
  // flow file is created.
  EXPECT_FALSE(fs::exists(Outbound() + "01180009.flo"));
  EXPECT_NE(Log().find("cannot be named in a flow file"), std::string::npos);
}

TEST_F(FlowTest, FreshBusyFileIsWaitedForThenTheLineWaitsForTheNextRun) {
  // Ten seconds is well under the stale age, so the node counts as busy and the send gives up
  // after the short wait.
  Busy(Outbound() + "01180007.bsy", 10);
  const std::string file = AddFile("a.zip"), tic = Outbound() + "tk000001.tic";
  SendByFlowFile(run, {2, 280, 7, 0}, 0, file, false, kShortWait);
  EXPECT_FALSE(fs::exists(Outbound() + "01180007.flo"));
  EXPECT_TRUE(fs::exists(Outbound() + "01180007.bsy")) << "another's .bsy was removed";
  EXPECT_NE(screen.str().find("01180007.flo is busy; " + file + " is sent at the next run"), std::string::npos);
  EXPECT_NE(Log().find("is busy"), std::string::npos);
  // A line kept for the next run counts as something sent, too.
  EXPECT_FALSE(run.nothingSent);

  // The node is free again, but a line for it is kept: the next goes behind it, unsaid.
  fs::remove(Outbound() + "01180007.bsy");
  // Writing straight to the free node would put the TIC ahead of the file that is still queued, so
  // it joins the queue to keep the order.
  SendByFlowFile(run, {2, 280, 7, 0}, 0, tic, true, kShortWait);
  EXPECT_FALSE(fs::exists(Outbound() + "01180007.flo"));
  EXPECT_EQ(screen.str().find("^" + tic), std::string::npos);

  // Busy at the next run: both kept, in order.
  Busy(Outbound() + "01180007.bsy", 10);
  SendQueuedFlowLines(run, kShortWait);
  EXPECT_FALSE(fs::exists(Outbound() + "01180007.flo"));
  const std::string base = FlowBasePath(Outbound(), 2, {2, 280, 7, 0});
  // A queue line is the base path, the flavour letter and the path with its optional "^", parted
  // by tabs and ended by LF.
  EXPECT_EQ(ReadBytes(Cfg("Olvex.Flq")), base + "\tf\t" + file + "\n" + base + "\tf\t^" + tic + "\n");

  // Free: written in order, and the queue is gone.
  fs::remove(Outbound() + "01180007.bsy");
  SendQueuedFlowLines(run, kShortWait);
  EXPECT_EQ(ReadBytes(Outbound() + "01180007.flo"), file + "\r\n^" + tic + "\r\n");
  EXPECT_FALSE(fs::exists(Cfg("Olvex.Flq")));
}

TEST_F(FlowTest, StaleBusyFileIsTakenOver) {
  // Five hours is past the four-hour limit, so the line is written in this run, and the .bsy taken
  // over is removed afterwards.
  Busy(Outbound() + "01180007.bsy", 5 * 3600);
  const std::string file = AddFile("a.zip");
  SendByFlowFile(run, {2, 280, 7, 0}, 0, file, false, kShortWait);
  EXPECT_EQ(ReadBytes(Outbound() + "01180007.flo"), file + "\r\n");
  EXPECT_FALSE(fs::exists(Outbound() + "01180007.bsy"));
}

TEST_F(FlowTest, GarbledQueueLinesAreSaidAndDropped) {
  const std::string base = FlowBasePath(Outbound(), 2, {2, 280, 7, 0});
  // One good line stands among the bad ones and must still be sent. The others have no tabs, a
  // flavour of two letters, empty fields, a base outside the outbound, a base that leaves it
  // through "..", and "/" as flavour.
  WriteBytes(Cfg("Olvex.Flq"), "no tabs here\n" + base + "\tf\t/srv/a.zip\n" + base + "\tfx\t/srv/b\n\t\t\n" +
                                   tmp / "elsewhere/01180007\tf\t/srv/c\n" + Outbound() + "../x\tf\t/srv/d\n" +
                                   base + "\t/\t/srv/e\n");
  SendQueuedFlowLines(run);
  EXPECT_EQ(ReadBytes(Outbound() + "01180007.flo"), "/srv/a.zip\r\n");
  EXPECT_FALSE(fs::exists(Cfg("Olvex.Flq")));
  EXPECT_NE(Log().find("Unreadable line in " + Cfg("Olvex.Flq") + " dropped: no tabs here"), std::string::npos);
  EXPECT_NE(Log().find("dropped: " + tmp / "elsewhere/01180007"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp / "elsewhere")) << "a queue line wrote outside the outbound";
  // This is where the base with ".." would have ended up, had it been followed with flavour f.
  EXPECT_FALSE(fs::exists(tmp / "x.flo"));
  EXPECT_NE(Log().find("dropped: " + base + "\t/\t/srv/e"), std::string::npos) << "no flavour";
}

// Real processes are used because the .bsy file has to keep separate programs apart. Each child
// appends its own distinct lines to the same flow file.
TEST_F(FlowTest, RacingWritersLoseNoLine) {
  constexpr int kWriters = 8, kLines = 60;
  const std::string base = FlowBasePath(Outbound(), 2, {2, 280, 7, 0});
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The count of failures becomes the exit status; at most 60, it fits in the 8 bits a parent
      // can read.
      int failed = 0;
      for (int i = 0; i < kLines; ++i)
        if (AppendFlowLine(base, 'f', "/srv/w" + std::to_string(w) + "/" + std::to_string(i), {30000, 3600}) !=
            FlowAppend::kAppended)
          ++failed;
      // _exit skips destructors and exit handlers, so a child does not run the clean-up of the
      // fixture it shares with the parent.
      _exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // The order between writers is open, so the lines are compared as a multiset. It also counts
  // repeats: of the 8 * 60 = 480 lines, a lost one and a doubled one both show.
  std::multiset<std::string> lines;
  for (const std::string& l : SplitTextLines(ReadBytes(base + ".flo"))) lines.insert(l);
  std::multiset<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kLines; ++i) expected.insert("/srv/w" + std::to_string(w) + "/" + std::to_string(i));
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(fs::exists(base + ".bsy"));
}

TEST_F(FlowTest, FlowFilePathsDropPrefixesAndEmptyLines) {
  // One leading mark of ^, #, ~ or ! is dropped, and marked lines are still listed. Blank lines
  // and a lone "^" give no path, a space within a path stays, and both kinds of line end are
  // taken.
  EXPECT_EQ(FlowFilePaths("^/a/b.tic\r\n#/c.pkt\n~/sent.zip\r\n\r\n!/skip\n/plain file.zip\r\n^\n"),
            (std::vector<std::string>{"/a/b.tic", "/c.pkt", "/sent.zip", "/skip", "/plain file.zip"}));
}

TEST_F(FlowTest, SendersWriteFlowLinesInsteadOfAttaches) {
  AddNode({2, 280, 2, 0}, "Crash Node", "pw2", {kNodeCrash});
  // A ZIC node gets no flow line while its files are being collected; its hold flavour shows only
  // once the archive is made.
  AddNode({2, 280, 3, 0}, "Zic Node", "pw3", {kNodeZic, kNodeHold});
  AddNode({2, 280, 1, 4}, "Our Point", "pw4");
  const std::string file = AddFile("NODEDIFF.A23");
  TicAreaRecord area = Area("NODEDIFF", {{{2, 280, 2, 0}, kAccessSend},
                                         {{2, 280, 3, 0}, kAccessSend},
                                         {{2, 280, 1, 4}, kAccessSend}});
  TicInfo info;
  info.area = "NODEDIFF";
  info.desc = "Nodelist difference";
  info.crc = "1234ABCD";
  FileSender sender(run, nodes);
  SendFileToAreaNodes(run, sender, area, file, info);
  const std::vector<std::string> tics = OutboundNames("tic");
  // One TIC is made for each node in the area, the ZIC node included. The names follow the order
  // of the nodes, so tics[1] is the one that waits for the archive.
  ASSERT_EQ(tics.size(), 3u);
  // The file goes before its TIC and has no "^", so the mailer leaves it in place, while the TIC
  // made for this one node is deleted after sending.
  EXPECT_EQ(ReadBytes(Outbound() + "01180002.clo"), file + "\r\n^" + Outbound() + tics[0] + "\r\n");
  EXPECT_EQ(ReadBytes(Outbound() + "01180001.pnt/00000004.flo"), file + "\r\n^" + Outbound() + tics[2] + "\r\n");
  EXPECT_FALSE(fs::exists(Outbound() + "01180003.hlo")) << "a ZIC node's files wait for the archive";

  // The checks that need no archiver have run by now; only the rest of the test is skipped.
  if (FindOnPath("zip").empty()) GTEST_SKIP() << "zip is not installed: the ZIC archive is not made";
  ASSERT_TRUE(InitSwapping(run, 1, tmp / "work/swap"));
  PackZicFiles(run, sender);
  const std::vector<std::string> zics = OutboundNames("zic");
  ASSERT_EQ(zics.size(), 1u);
  // The archive takes the place of the separate file and TIC lines, so it is the only entry.
  EXPECT_EQ(ReadBytes(Outbound() + "01180003.hlo"), "^" + Outbound() + zics[0] + "\r\n");
  EXPECT_EQ(OutboundNames("tic").size(), 2u) << "the packed TIC is deleted";
  EXPECT_TRUE(Attaches().empty());
}

}  // namespace
}  // namespace olvex::test
