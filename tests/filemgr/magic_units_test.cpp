// Magic files as units of work, through the real olvex binary: the inbound name of a file
// goes only after its list line and attaches are on the disk, the flushes of a group are
// shared, and a run killed at any moment leaves every file to be finished by the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/configuration.h"
#include "databases/databases.h"
#include "support/attaches.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

const NetAddress kNodes[] = {{2, 280, 5, 0}, {2, 280, 9, 0}};

// One magic (*.ZIP into files/, FILES.BBS, two nodes), the inbound in/, the netmail folder.
class MagicUnits : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    for (const char* d : {"cfg", "in", "out", "netmail", "files"}) fs::create_directories(tmp / d);
    WriteConfiguration(0);
    MagicDatabase magics;
    MagicRecord m;
    m.SetMagicName("WEEKLY");
    m.SetFileMask("*.ZIP");
    m.SetDescription("Weekly file");
    m.SetDestination(Files());
    m.SetListFile(Files() + "FILES.BBS");
    m.SetOnDays(0x7F);
    m.nodes = {kNodes[0], kNodes[1]};
    magics.records = {m};
    WriteBytes(tmp / "cfg/OLVEX.FLS", EncodeMagicDatabase(magics));
  }

  void WriteConfiguration(uint8_t mailerType) {
    ConfigBuilder b(tmp / "cfg");
    b.Basics().InboundPath(In()).OutboundPath(tmp / "out/").NetmailPath(tmp / "netmail/");
    b.LogFile(tmp / "olvex.log").LogLevel(1).FileBaseType(1).MailerType(mailerType);
    b.Write();
  }
  std::string In() const { return tmp / "in/"; }
  std::string Files() const { return tmp / "files/"; }
  std::map<std::string, std::string> Env() const {
    return {{"OLVEX", tmp / "cfg/"}, {"OLVEX_CLOCK", "2024-03-15 12:00:00"}, {"COMSPEC", ""}};
  }
  std::string Name(int i) const { return "F" + std::to_string(100 + i) + ".ZIP"; }
  void PutInbound(int files) {
    for (int i = 0; i < files; ++i) WriteBytes(In() + Name(i), "contents of file " + std::to_string(i));
  }
  BinaryResult Mgr() { return RunOlvexBinary(tmp.path(), {"-MGR"}, Env()); }

  // Every file i < files is in the destination whole, not in the inbound, listed once and
  // sent to both nodes (at least once: a killed run may have sent it already).
  void ExpectEveryFileDone(int files, const std::string& context) {
    const std::string list = ReadBytes(Files() + "FILES.BBS");
    const std::vector<Attach> attaches = ReadAttaches(tmp / "netmail/");
    for (int i = 0; i < files; ++i) {
      const std::string name = Name(i);
      EXPECT_FALSE(fs::exists(In() + name)) << name << context;
      EXPECT_EQ(ReadBytes(Files() + name), "contents of file " + std::to_string(i)) << name << context;
      size_t lines = 0;
      for (size_t at = list.find(name + " "); at != std::string::npos; at = list.find(name + " ", at + 1)) ++lines;
      EXPECT_EQ(lines, 1u) << name << context << "\n" << list;
      for (const NetAddress& node : kNodes) {
        size_t sent = 0;
        for (const Attach& a : attaches) sent += a.subject == Files() + name && a.destination == node ? 1 : 0;
        EXPECT_GE(sent, 1u) << name << " to node " << node.node << context;
      }
    }
  }
};

bool StraceWorks(std::string& why) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0) return true;
  why = "strace is not installed or cannot trace here";
  return false;
}

// The calls of one traced -MGR run: links, renames, removals and flushes (or the calls
// given).
std::vector<std::string> TracedRun(const TempDir& tmp, const std::string& trace,
                                   const std::string& calls = "link,unlink,unlinkat,rename,renameat2,fsync,fdatasync,syncfs") {
  const std::string command = "cd " + tmp.path() + " && OLVEX=" + tmp / "cfg/" +
                              " OLVEX_CLOCK='2024-03-15 12:00:00' COMSPEC= ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=" + calls + " -o " +
                              trace + " " + OLVEX_BINARY + " -MGR >" + tmp / "out.txt" + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadBytes(tmp / "out.txt");
  return Lines(ReadBytes(trace));
}

bool IsFlush(const std::string& call) {
  return Contains(call, "fsync(") || Contains(call, "fdatasync(") || Contains(call, "syncfs(");
}

// The order on the disk: each file is linked into its destination; its inbound name is
// removed only after its list was rewritten, every attach placed and a flush of the file
// systems after all of that. A group shares its flushes: eight files cost no more rounds of
// flushes (flush calls in a row, nothing else between) than two.
TEST_F(MagicUnits, InboundNamesGoAfterTheGroupIsOnTheDiskWithFlushesShared) {
  std::string why;
  if (!StraceWorks(why)) GTEST_SKIP() << why;
  std::vector<size_t> flushCounts;
  for (const int files : {2, 8}) {
    fs::remove_all(tmp / "files");
    fs::remove_all(tmp / "netmail");
    fs::create_directories(tmp / "files");
    fs::create_directories(tmp / "netmail");
    fs::remove(tmp / "cfg/OLVEX.DUP");
    fs::remove(tmp / "cfg/Olvex.Ser");  // each round records its serials the same way
    PutInbound(files);
    const std::vector<std::string> calls = TracedRun(tmp, tmp / "trace");
    size_t lastPlaced = 0, placed = 0, listWritten = 0, firstRemoved = calls.size(), removed = 0, links = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      const std::string& c = calls[i];
      if (c.rfind("link(\"" + In(), 0) == 0 && Contains(c, "\"" + Files())) ++links;
      if (Contains(c, "renameat2(") && Contains(c, ".msg\"")) {
        lastPlaced = i;
        ++placed;
      }
      if (Contains(c, "rename(") && Contains(c, "FILES.BBS\"")) listWritten = i;
      if (c.rfind("unlink", 0) == 0 && Contains(c, "\"" + In())) {
        firstRemoved = std::min(firstRemoved, i);
        ++removed;
      }
    }
    const std::string all = ReadBytes(tmp / "trace");
    ASSERT_EQ(links, static_cast<size_t>(files)) << all;
    ASSERT_EQ(placed, static_cast<size_t>(2 * files)) << all;
    ASSERT_EQ(removed, static_cast<size_t>(files)) << all;
    ASSERT_GT(listWritten, 0u) << all;
    EXPECT_GT(firstRemoved, lastPlaced) << all;
    EXPECT_GT(firstRemoved, listWritten) << all;
    bool flushedBetween = false;
    for (size_t i = lastPlaced + 1; i < firstRemoved; ++i) flushedBetween |= Contains(calls[i], "syncfs(");
    EXPECT_TRUE(flushedBetween) << all;
    size_t rounds = 0;
    for (size_t i = 0; i < calls.size(); ++i) rounds += IsFlush(calls[i]) && (i == 0 || !IsFlush(calls[i - 1])) ? 1 : 0;
    flushCounts.push_back(rounds);
    ExpectEveryFileDone(files, "");
  }
  EXPECT_EQ(flushCounts[0], flushCounts[1]);
}

// With a Binkley-style outbound the sends are flow lines, written unflushed while the group
// holds: the file system is flushed after the last of them, before an inbound name goes.
TEST_F(MagicUnits, FlowLinesAreOnTheDiskBeforeTheInboundNamesGo) {
  std::string why;
  if (!StraceWorks(why)) GTEST_SKIP() << why;
  WriteConfiguration(kMailerBinkley);
  PutInbound(3);
  const std::vector<std::string> calls = TracedRun(tmp, tmp / "trace", "openat,unlink,fsync,fdatasync,syncfs");
  const std::string all = ReadBytes(tmp / "trace");
  size_t lastFlow = 0, firstRemoved = calls.size(), flows = 0, dataSyncs = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (Contains(calls[i], ".flo\"") && Contains(calls[i], "O_APPEND")) {
      lastFlow = i;
      ++flows;
    }
    if (calls[i].rfind("unlink(\"" + In(), 0) == 0) firstRemoved = std::min(firstRemoved, i);
    dataSyncs += Contains(calls[i], "fdatasync(") ? 1 : 0;
  }
  ASSERT_EQ(flows, 6u) << all;
  ASSERT_LT(firstRemoved, calls.size()) << all;
  bool flushedBetween = false;
  for (size_t i = lastFlow + 1; i < firstRemoved; ++i) flushedBetween |= Contains(calls[i], "syncfs(");
  EXPECT_TRUE(flushedBetween) << all;
  EXPECT_EQ(dataSyncs, 0u) << all;  // no flow line is flushed on its own
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(fs::exists(In() + Name(i)));
    EXPECT_TRUE(Contains(ReadBytes(tmp / "out/01180005.flo"), Files() + Name(i) + "\r\n"));
  }
}

// What a run that died after linking files into the destination leaves: the next run lists
// and sends them and removes their inbound names; a different file of the same name in the
// destination is still refused, and stays in the inbound.
TEST_F(MagicUnits, AFileLinkedByAStoppedRunIsFinishedACopyOfTheNameIsNot) {
  PutInbound(2);
  fs::create_hard_link(In() + Name(0), Files() + Name(0));
  WriteBytes(Files() + Name(1), "another file of that name");
  const BinaryResult r = Mgr();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, Name(0) + " -> WEEKLY, sent to 2 nodes")) << r.output;
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), Name(0) + " (WEEKLY) was placed by a run that stopped"));
  ExpectEveryFileDone(1, "");
  EXPECT_EQ(ReadBytes(In() + Name(1)), "contents of file 1");
  EXPECT_EQ(ReadBytes(Files() + Name(1)), "another file of that name");
  EXPECT_TRUE(Contains(r.output, Name(1) + " refused: ")) << r.output;
  EXPECT_EQ(ReadAttaches(tmp / "netmail/").size(), 2u);
}

// A unit that was written whole, dupe key included, but whose inbound name was not removed
// (the removal never reached the disk): the next run only removes that name.
TEST_F(MagicUnits, AFinishedUnitWhoseInboundNameStayedOnlyLosesThatName) {
  PutInbound(1);
  ASSERT_EQ(Mgr().code, 0);
  ExpectEveryFileDone(1, "");
  fs::create_hard_link(Files() + Name(0), In() + Name(0));
  const BinaryResult r = Mgr();
  EXPECT_EQ(r.code, 1) << r.output;  // nothing sent
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), Name(0) + " (WEEKLY) was sent by a run that stopped"));
  ExpectEveryFileDone(1, "");
  EXPECT_EQ(ReadAttaches(tmp / "netmail/").size(), 2u);
}

// A list that cannot be written (a directory stands in its place) leaves the group's files
// in the inbound, unsent, and the run ends with error 2; once the list can be written the
// next run finishes them.
TEST_F(MagicUnits, AListThatCannotBeWrittenLeavesTheFilesForTheNextRun) {
  PutInbound(3);
  fs::create_directory(Files() + "FILES.BBS");
  const BinaryResult failed = Mgr();
  EXPECT_EQ(failed.code, 2) << failed.output;
  EXPECT_TRUE(Contains(failed.output, "Could not process inbound files.")) << failed.output;
  EXPECT_TRUE(Contains(failed.output, "3 inbound files stay in the inbound for the next run")) << failed.output;
  EXPECT_TRUE(ReadAttaches(tmp / "netmail/").empty());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(In() + Name(i))) << Name(i);
  fs::remove(Files() + "FILES.BBS");
  const BinaryResult next = Mgr();
  ASSERT_EQ(next.code, 0) << next.output;
  ExpectEveryFileDone(3, "");
  EXPECT_EQ(ReadAttaches(tmp / "netmail/").size(), 6u);
}

// Runs killed at random moments, each followed by one clean run: every file ends in its
// destination, listed once and sent to both nodes; none is left unsent.
TEST_F(MagicUnits, KilledRunsLeaveEveryFileToBeFinished) {
  constexpr int kFiles = 12;
  constexpr int kRuns = 10;
  std::mt19937 random(20241221);
  auto reset = [&]() {
    for (const char* d : {"in", "files", "netmail"}) {
      fs::remove_all(tmp / d);
      fs::create_directories(tmp / d);
    }
    fs::remove(tmp / "cfg/OLVEX.DUP");
    PutInbound(kFiles);
  };
  reset();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Mgr().code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
  ExpectEveryFileDone(kFiles, " (whole run)");

  for (int run = 0; run < kRuns; ++run) {
    reset();
    const pid_t pid = StartOlvexBinary(tmp.path(), {"-MGR"}, Env(), tmp / "out.txt");
    const auto at = static_cast<long>(random() % static_cast<unsigned long>(whole + 1));
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const BinaryResult next = Mgr();
    ASSERT_TRUE(next.code == 0 || next.code == 1) << next.output;
    ExpectEveryFileDone(kFiles, " (killed after " + std::to_string(at) + " us)");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace olvex::test
