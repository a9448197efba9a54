// Manager requests and status reports through the real olvex binary: a request that
// another program put into the netmail folder (laid out here from FTS-0001) is answered
// and deleted by olvex -SCAN, and the area database on disk, read byte by byte, holds the
// new connection; olvex -LIST=address sends one status report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "databases/databases.h"
#include "manager_fixture.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/shell.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

class ManagerEndToEnd : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    for (const char* d : {"cfg", "work", "netmail"}) fs::create_directories(tmp / d);
    ConfigBuilder b(tmp / "cfg");
    b.Basics().NetmailPath(tmp / "netmail/").LogFile(tmp / "olvex.log").LogLevel(2);
    b.GroupName('A', "Nodelists");
    b.Write();

    NodeDatabase nodes;
    NodeRecord bob;
    bob.SetAddress({2, 280, 5, 0});
    bob.SetSysopName("Bob_Node");
    bob.SetPassword("SECRET");
    bob.SetGroups(GroupSet::Of('A'));
    nodes.records = {bob};
    WriteBytes(tmp / "cfg/OLVEX.NDE", EncodeNodeDatabase(nodes));
    AreaDatabase areas;
    TicAreaRecord nodediff;
    nodediff.SetAreatag("NODEDIFF");
    nodediff.SetDescription("Nodelist differences");
    nodediff.SetGroup('A');
    nodediff.SetFlowStart(static_cast<int32_t>(ClockFromLocal({2024, 3, 15, 5, 12, 0, 0}).seconds / 86400));
    areas.records = {nodediff};
    WriteBytes(tmp / "cfg/OLVEX.ARE", EncodeAreaDatabase(areas));
  }
  BinaryResult Olvex(const std::vector<std::string>& args) {
    return RunOlvexBinary(tmp / "work", args,
                          {{"OLVEX", tmp / "cfg/"}, {"OLVEX_CLOCK", "2024-03-15 12:00:00"}});
  }
};

TEST_F(ManagerEndToEnd, ScanAnswersAndDeletesARequestAndSavesTheConnection) {
  // A netmail to the sysop, and a request whose MSGID names the sender; both to our 280/1.
  WriteBytes(tmp / "netmail/7.MSG",
             StoredMessageBytes("Bob Node", "John Sysop", "Hello", 280, 5, 280, 1, "Hi John\r"));
  WriteBytes(tmp / "netmail/8.MSG",
             StoredMessageBytes("Bob Node", "OLVEXMGR", "secret -q", 280, 5, 280, 1,
                                "\x01MSGID: 2:280/5 65f4a1b2\r\x01PID: Some Editor 1.0\r"
                                "+nodediff please\r"));
  const std::string untouched = ReadBytes(tmp / "netmail/7.MSG");

  const BinaryResult r = Olvex({"-SCAN"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Scanning messagebase for manager messages...")) << r.output;
  // The request with its sender, then the counts; the netmail to the sysop is no request.
  EXPECT_TRUE(Contains(r.output, "\xFE 8.msg from 2:280/5 answered\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 1 request: 1 answered; 1 send; ")) << r.output;

  EXPECT_EQ(ReadBytes(tmp / "netmail/7.MSG"), untouched);
  EXPECT_FALSE(fs::exists(tmp / "netmail/8.MSG"));
  const std::vector<Attach> messages = ReadAttaches(tmp / "netmail");
  ASSERT_EQ(messages.size(), 2u);
  const Attach& reply = messages[1];
  EXPECT_EQ(reply.number, 9u);
  EXPECT_EQ(reply.to, "Bob Node");
  EXPECT_EQ(reply.destination, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(reply.subject, "Olvex file manager confirmation report");
  EXPECT_EQ(TextLines(reply.text),
            (std::vector<std::string>{"Hello Bob_Node", "", "NODEDIFF             Connected", "",
                                      "Connected magic files:", "None", "", "Connected file areas:",
                                      "", "Nodelists                     ",
                                      " NODEDIFF             Nodelist differences", "",
                                      "  John Sysop, sysop of Olvex Test BBS."}));

  // OLVEX.ARE: version 254, the 358-byte record, a count of 1 and the 17-byte entry of
  // 2:280/5 with the Send bit.
  const std::string are = ReadBytes(tmp / "cfg/OLVEX.ARE");
  ASSERT_EQ(are.size(), 1u + 358 + 2 + 17);
  EXPECT_EQ(static_cast<uint8_t>(are[0]), 254);
  EXPECT_EQ(GetCounted(are, 1), "NODEDIFF");
  EXPECT_EQ(Get16(are, 359), 1u);
  EXPECT_EQ(are.substr(361, 9), std::string("\x02\x00\x18\x01\x05\x00\x00\x00\x02", 9));
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "2:280/5 connected to NODEDIFF")) << ReadBytes(tmp / "olvex.log");

  // The next run takes the connection back.
  WriteBytes(tmp / "netmail/20.msg",
             StoredMessageBytes("Bob Node", "OlvexMgr", "SECRET", 280, 5, 280, 1, "-NODEDIFF\r"));
  const BinaryResult again = Olvex({"-SCAN"});
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_FALSE(fs::exists(tmp / "netmail/20.msg"));
  EXPECT_EQ(Get16(ReadBytes(tmp / "cfg/OLVEX.ARE"), 359), 0u);
}

TEST_F(ManagerEndToEnd, ListSendsTheStatusReportToTheNamedNode) {
  const BinaryResult r = Olvex({"-LIST=2:280/5"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<Attach> messages = ReadAttaches(tmp / "netmail");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].to, "Bob Node");
  EXPECT_EQ(messages[0].subject, "Olvex file manager status report");
  const std::vector<std::string> lines = TextLines(messages[0].text);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "  John Sysop, sysop of Olvex Test BBS.");
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "Sending notification messages.")) << ReadBytes(tmp / "olvex.log");

  // Without Notify, LIST alone sends nothing: no message, exit code 1.
  EXPECT_EQ(Olvex({"-LIST"}).code, 1);
  EXPECT_EQ(ReadAttaches(tmp / "netmail").size(), 1u);
}

// Nodes 2:280/10.. with passwords PW10.., each with a request to connect NODEDIFF in
// message 100 + i, beside a netmail to the sysop.
class ManagerGroupEndToEnd : public ManagerEndToEnd {
 protected:
  static constexpr int kNodes = 8;
  void SetUp() override {
    ManagerEndToEnd::SetUp();
    NodeDatabase nodes;
    for (int i = 0; i < kNodes; ++i) {
      NodeRecord n;
      n.SetAddress({2, 280, static_cast<int16_t>(10 + i), 0});
      n.SetSysopName("Sysop_" + std::to_string(10 + i));
      n.SetPassword("PW" + std::to_string(10 + i));
      n.SetGroups(GroupSet::Of('A'));
      nodes.records.push_back(n);
    }
    WriteBytes(tmp / "cfg/OLVEX.NDE", EncodeNodeDatabase(nodes));
    areasBefore = ReadBytes(tmp / "cfg/OLVEX.ARE");
    PutRequests();
  }
  void PutRequests() {
    WriteBytes(tmp / "netmail/7.msg",
               StoredMessageBytes("Bob Node", "John Sysop", "Hello", 280, 5, 280, 1, "Hi John\r"));
    for (int i = 0; i < kNodes; ++i)
      WriteBytes(Request(i), StoredMessageBytes("Sysop " + std::to_string(10 + i), "OlvexMgr",
                                                "PW" + std::to_string(10 + i), 280, 10 + i, 280, 1,
                                                "+NODEDIFF\r"));
  }
  std::string Request(int i) const { return tmp / ("netmail/" + std::to_string(100 + i) + ".msg"); }
  // The tree as before a run: the requests in an empty folder, the area database as it
  // was, no lock a killed run left.
  void ResetTree() {
    fs::remove_all(tmp / "netmail");
    fs::create_directories(tmp / "netmail");
    fs::remove(tmp / "cfg/Olvex.Lck");
    WriteBytes(tmp / "cfg/OLVEX.ARE", areasBefore);
    PutRequests();
  }
  // How long a whole run takes here, the quickest of three.
  int64_t WholeRunMicros() {
    int64_t whole = INT64_MAX;
    for (int i = 0; i < 3; ++i) {
      ResetTree();
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(Olvex({"-SCAN"}).code, 0);
      whole = std::min<int64_t>(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - start).count());
    }
    return whole;
  }
  std::string areasBefore;
};

// The system calls of a run: the replies of the group are flushed at once before the
// first is placed, the area database goes in once for the group, the placed names are
// flushed, and only then are the requests deleted.
TEST_F(ManagerGroupEndToEnd, RepliesAreFlushedTogetherAndPlacedBeforeTheRequestsGo) {
  std::string out;
  if (Shell("strace -qq -o /dev/null true", &out) != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here: " << out;
  const std::string trace = tmp / "trace";
  ASSERT_EQ(Shell("cd " + tmp.path() + "/work && OLVEX=" + tmp.path() + "/cfg/ OLVEX_CLOCK='2024-03-15 12:00:00'" +
                  " ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=fsync,fdatasync,syncfs,rename,renameat2,link,unlink -o " + trace + " " +
                  OLVEX_BINARY + " -SCAN", &out), 0) << out;
  const std::vector<std::string> calls = Lines(ReadBytes(trace));
  std::vector<size_t> placed, deleted, flushes, databases;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    if (Contains(c, "sync")) flushes.push_back(i);
    if (Contains(c, "OLVEX.ARE\"")) databases.push_back(i);
    if (Contains(c, "netmail/.new.") && Contains(c, ".msg\"")) placed.push_back(i);
    if (c.rfind("unlink(", 0) == 0 && Contains(c, "/netmail/1") && Contains(c, ".msg\"")) deleted.push_back(i);
  }
  ASSERT_EQ(placed.size(), static_cast<size_t>(kNodes)) << ReadBytes(trace);
  ASSERT_EQ(deleted.size(), static_cast<size_t>(kNodes)) << ReadBytes(trace);
  ASSERT_EQ(databases.size(), 1u) << "one rename of the area database for the group\n" << ReadBytes(trace);
  // The flush just before the first placement covers all replies at once: one syncfs, or
  // (a group this small) one fdatasync of each reply in a row. None comes between the
  // placements.
  auto lastFlushBefore = [&](size_t at) {
    size_t last = SIZE_MAX;
    for (size_t f : flushes) if (f < at) last = f;
    return last;
  };
  const size_t groupFlush = lastFlushBefore(placed.front());
  ASSERT_NE(groupFlush, SIZE_MAX);
  if (!Contains(calls[groupFlush], "syncfs(")) {
    ASSERT_GE(groupFlush + 1, static_cast<size_t>(kNodes));
    for (size_t k = groupFlush + 1 - kNodes; k <= groupFlush; ++k)
      EXPECT_TRUE(Contains(calls[k], "fdatasync(")) << calls[k];
  }
  EXPECT_EQ(lastFlushBefore(placed.back()), groupFlush) << ReadBytes(trace);
  // Placements, the database, a syncfs for the names, then the deletes.
  EXPECT_LT(placed.back(), databases.front());
  const size_t namesFlush = lastFlushBefore(deleted.front());
  EXPECT_LT(databases.front(), namesFlush);
  EXPECT_TRUE(Contains(calls[namesFlush], "syncfs(")) << calls[namesFlush];
  EXPECT_EQ(lastFlushBefore(deleted.back()), namesFlush) << "no flush between the deletes";
  size_t flushCount = 0;
  for (size_t f : flushes) flushCount += f > placed.front() && f < deleted.back() ? 1 : 0;
  EXPECT_EQ(flushCount, 2u) << "the database's directory and the names\n" << ReadBytes(trace);
  for (int i = 0; i < kNodes; ++i) EXPECT_FALSE(fs::exists(Request(i)));
  EXPECT_EQ(Get16(ReadBytes(tmp / "cfg/OLVEX.ARE"), 359), static_cast<unsigned>(kNodes));
}

// Runs killed at random moments, each followed by a run that ends: no request is ever lost
// unanswered. Every node is connected, its request gone, and at least one reply it got
// says "Connected"; every message left in the folder is whole and no temporary stays.
TEST_F(ManagerGroupEndToEnd, KilledRunsLoseNoRequestAndNoConnection) {
  constexpr int kRuns = 12;
  std::mt19937 random(20261221);
  const std::map<std::string, std::string> env = {{"OLVEX", tmp / "cfg/"}, {"OLVEX_CLOCK", "2024-03-15 12:00:00"}};
  const int64_t whole = WholeRunMicros();  // the kills fall anywhere inside a run

  for (int run = 0; run < kRuns; ++run) {
    ResetTree();
    const pid_t pid = StartOlvexBinary(tmp / "work", {"-SCAN"}, env, tmp / "out");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole + 1)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const BinaryResult after = Olvex({"-SCAN"});
    // 1 ("No message sent."): the killed run had finished every request.
    ASSERT_TRUE(after.code == 0 || after.code == 1) << "run " << run << ": " << after.output;

    const std::string are = ReadBytes(tmp / "cfg/OLVEX.ARE");
    EXPECT_EQ(Get16(are, 359), static_cast<unsigned>(kNodes)) << "run " << run;
    std::vector<int> connected(kNodes, 0);
    for (const Attach& m : ReadAttaches(tmp / "netmail")) {
      if (m.number == 7) continue;
      EXPECT_EQ(m.subject, "Olvex file manager confirmation report") << "run " << run << ", " << m.number;
      ASSERT_EQ(m.text.find('\0'), m.text.size() - 1) << "a whole message, run " << run;
      const int i = m.destination.node - 10;
      ASSERT_TRUE(i >= 0 && i < kNodes) << m.destination.node;
      if (Contains(m.text, "\rNODEDIFF             Connected\r")) ++connected[static_cast<size_t>(i)];
    }
    for (int i = 0; i < kNodes; ++i) {
      EXPECT_FALSE(fs::exists(Request(i))) << "run " << run << ", request " << i;
      EXPECT_GE(connected[static_cast<size_t>(i)], 1) << "run " << run << ", node " << i;
    }
    for (const std::string& name : DirectoryNames(tmp / "netmail"))
      EXPECT_NE(name[0], '.') << "run " << run << ": " << name;
  }
}

// A stop signal at any moment ends the run after a whole request, and the requests answered
// before it are finished first: each request is then answered once (gone, one reply, the
// connection on disk) or untouched (there, no reply, no connection), never in between.
TEST_F(ManagerGroupEndToEnd, AStopSignalFinishesTheRequestsAnsweredBeforeIt) {
  constexpr int kRuns = 10;
  std::mt19937 random(20261222);
  const std::map<std::string, std::string> env = {{"OLVEX", tmp / "cfg/"}, {"OLVEX_CLOCK", "2024-03-15 12:00:00"}};
  const int64_t whole = WholeRunMicros();
  for (int run = 0; run < kRuns; ++run) {
    ResetTree();
    const pid_t pid = StartOlvexBinary(tmp / "work", {"-SCAN"}, env, tmp / "out");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole + 1)));
    kill(pid, SIGTERM);
    const BinaryEnd end = WaitOlvexBinary(pid, tmp / "out");
    // A signal before the run catches stop signals ends the process at once.
    ASSERT_TRUE(end.code == 0 || end.code == 128 + SIGTERM || end.signal == SIGTERM)
        << "run " << run << ": " << end.code << " " << end.output;

    std::vector<int> replies(kNodes, 0);
    for (const Attach& m : ReadAttaches(tmp / "netmail")) {
      if (m.number == 7 || (m.number >= 100 && m.number < 100 + kNodes)) continue;
      const int i = m.destination.node - 10;
      ASSERT_TRUE(i >= 0 && i < kNodes) << m.destination.node;
      EXPECT_TRUE(Contains(m.text, "\rNODEDIFF             Connected\r")) << "run " << run;
      ++replies[static_cast<size_t>(i)];
    }
    const std::string are = ReadBytes(tmp / "cfg/OLVEX.ARE");
    int answered = 0;
    for (int i = 0; i < kNodes; ++i) {
      const bool gone = !fs::exists(Request(i));
      answered += gone ? 1 : 0;
      EXPECT_EQ(replies[static_cast<size_t>(i)], gone ? 1 : 0) << "run " << run << ", request " << i;
    }
    EXPECT_EQ(Get16(are, 359), static_cast<unsigned>(answered)) << "run " << run;
    for (const std::string& name : DirectoryNames(tmp / "netmail"))
      EXPECT_NE(name[0], '.') << "run " << run << ": " << name;
  }
}

}  // namespace
}  // namespace olvex::test
