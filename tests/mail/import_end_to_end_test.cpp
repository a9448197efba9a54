// Netmail import by the real olvex binary: messages written by crashmail (the crashmail
// package's crashwrite and tosser), the flush before the delete as the system calls show
// it, and runs killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "mail_fixture.h"

namespace olvex::test {
namespace {

class ImportTree : public MailTree, public ::testing::WithParamInterface<uint8_t> {
 protected:
  ImportTree() : MailTree(GetParam()) {}
  bool Hudson() const { return GetParam() == 1; }
  int BaseCount() { return Hudson() ? HudsonCount(b) : EzycomCount(b, 1); }
  // Subject, sender, addressee and text of message k of the base.
  StoredRead BaseMessage(int k) {
    StoredRead r;
    if (Hudson()) {
      const HudsonRead m = ReadHudson(b, k);
      r = {m.from, m.to, m.subject, "", {}, {}, static_cast<uint16_t>(m.msgAttr), m.text};
      r.dest = {static_cast<int16_t>(m.destZone), m.destNet, m.destNode, 0};
      r.orig = {static_cast<int16_t>(m.origZone), m.origNet, m.origNode, 0};
    } else {
      const EzycomRead m = ReadEzycom(b, 1, k);
      r = {m.from, m.to, m.subject, "", m.dest, m.orig, static_cast<uint16_t>(m.msgAttr), m.text};
    }
    return r;
  }
};

// crashwrite makes a packet of two netmails, crashmail tosses it into our netmail folder,
// olvex imports them: the base holds exactly what the stored messages held.
TEST_P(ImportTree, MessagesTossedByCrashmailAreImported) {
  if (!HaveProgram("crashwrite") || !HaveProgram("crashmail"))
    GTEST_SKIP() << "crashwrite and crashmail (Debian package crashmail) are not installed";
  const std::string cm = b.tmp / "crashmail";
  const std::string prefs = WriteCrashmailSetup(cm, "2:280/1.0", netmail);
  WriteBytes(cm + "/one.txt", "Hello there\nSecond line\n");
  WriteBytes(cm + "/two.txt", "Another one\n");
  // crashwrite names a packet by the time of day: each gets a directory of its own.
  const std::string writes[2] = {
      "FROMNAME \"Jane Remote\" FROMADDR 1:123/45 TONAME \"John Sysop\" TOADDR 2:280/1 "
      "SUBJECT \"Greetings\" TEXT " + cm + "/one.txt",
      "FROMNAME \"Bob Other\" FROMADDR 2:280/9 TONAME \"Sysop\" TOADDR 2:280/1 "
      "SUBJECT \"Second\" TEXT " + cm + "/two.txt"};
  std::string out;
  for (int i = 0; i < 2; ++i) {
    const std::string pkt = cm + "/pkt" + std::to_string(i);
    std::filesystem::create_directories(pkt);
    ASSERT_EQ(Shell("crashwrite DIR " + pkt + " " + writes[i], &out), 0) << out;
    ASSERT_EQ(Shell("crashmail SETTINGS " + prefs + " TOSSDIR " + pkt + " NOSECURITY", &out), 0) << out;
  }
  std::vector<uint32_t> numbers = FolderNumbers();
  ASSERT_EQ(numbers.size(), 2u) << out;
  std::vector<StoredRead> stored;
  for (uint32_t n : numbers) stored.push_back(ReadStored(ReadBytes(Msg(n))));
  ASSERT_EQ(stored[0].subject, "Greetings");

  const BinaryResult r = Olvex({"-I"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE " + std::to_string(numbers[0]) + ".msg for " + stored[0].to + " imported\n"))
      << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 2 messages: 2 imported; 0 sends; ")) << r.output;
  EXPECT_TRUE(FolderNumbers().empty());
  ASSERT_EQ(BaseCount(), 2);
  for (int k = 0; k < 2; ++k) {
    const StoredRead& s = stored[static_cast<size_t>(k)];
    const StoredRead m = BaseMessage(k);
    EXPECT_EQ(m.from, s.from);
    EXPECT_EQ(m.to, s.to);
    EXPECT_EQ(m.subject, s.subject);
    EXPECT_EQ(m.text, s.text);
    EXPECT_EQ(m.attr, 4 + ((s.attr & 1) ? 8 : 0));
    if (Hudson()) {
      EXPECT_EQ(m.dest, (NetAddress{2, s.dest.net, s.dest.node, 0}));
      // The origin zone comes from crashmail's MSGID line.
      EXPECT_EQ(m.orig, (NetAddress{k == 0 ? int16_t{1} : int16_t{2}, s.orig.net, s.orig.node, 0}));
    }
  }
  EXPECT_TRUE(Contains(stored[0].text, "\x01MSGID: 1:123/45"));
  EXPECT_TRUE(Contains(stored[0].text, "Hello there\rSecond line\r"));
  EXPECT_TRUE(Contains(ReadBytes(b.tmp / "olvex.log"), "Import: 2 msgs imported."));
}

// Every stored message is deleted only after the base's files were flushed: the five files
// of a Hudson base, the board's two and MSGFAST and MSGCOUNT of an Ezycom base. The
// messages of a batch share one flush: nothing but their deletes comes between.
TEST_P(ImportTree, StoredMessageIsDeletedOnlyAfterTheBaseIsFlushed) {
  std::string out;
  if (Shell("strace -qq -o /dev/null true", &out) != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here: " << out;
  for (uint32_t n = 2; n <= 4; ++n) PutStored(n, StoredFixture{});
  const std::string trace = b.tmp / "trace";
  ASSERT_EQ(Shell("cd " + b.tmp.path() + " && OLVEX=" + b.tmp.path() +
                  " ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=fdatasync,unlink,unlinkat -o " + trace + " " +
                  OLVEX_BINARY + " -I", &out), 0) << out;
  ASSERT_EQ(BaseCount(), 3);
  const std::vector<std::string> calls = Lines(ReadBytes(trace));
  const size_t flushes = Hudson() ? 5 : 4;
  int deletes = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!Contains(calls[i], ".msg\"")) continue;
    ++deletes;
    size_t before = i;
    while (before > 0 && Contains(calls[before - 1], ".msg\"")) --before;
    ASSERT_GE(before, flushes);
    for (size_t j = before - flushes; j < before; ++j) EXPECT_TRUE(Contains(calls[j], "fdatasync(")) << calls[j];
  }
  EXPECT_EQ(deletes, 3) << ReadBytes(trace);
  int flushCalls = 0;
  for (const std::string& c : calls) flushCalls += Contains(c, "fdatasync(") ? 1 : 0;
  EXPECT_EQ(flushCalls, static_cast<int>(flushes)) << ReadBytes(trace);
}

// Runs killed at random moments: each message is afterwards in the folder, whole in the
// base, or both; never in neither.
TEST_P(ImportTree, KilledRunsNeverLoseAMessage) {
  constexpr int kMessages = 12;
  constexpr int kRuns = 12;
  std::mt19937 random(20240601);
  // How long a whole run takes here, to spread the kills over it.
  auto fill = [&]() {
    for (int i = 0; i < kMessages; ++i) {
      StoredFixture f;
      f.subject = "Message " + std::to_string(i);
      f.text = "Text of message " + std::to_string(i) + "\r";
      PutStored(static_cast<uint32_t>(i + 2), f);
    }
  };
  auto reset = [&]() {
    std::filesystem::remove_all(netmail);
    std::filesystem::create_directories(netmail);
    std::filesystem::remove(b.tmp / "Olvex.Lck");
    if (Hudson()) b.CreateHudson();
    else b.CreateEzycomBoard(1);
    fill();
  };
  reset();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Olvex({"-I"}).code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(BaseCount(), kMessages);

  for (int run = 0; run < kRuns; ++run) {
    reset();
    const pid_t pid = StartOlvexBinary(b.tmp.path(), {"-I"},
                                       {{"OLVEX", b.tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}},
                                       b.tmp / "out");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole + 1)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    std::vector<bool> inBase(kMessages, false);
    for (int k = 0; k < BaseCount(); ++k) {
      const StoredRead m = BaseMessage(k);
      for (int i = 0; i < kMessages; ++i)
        if (m.subject == "Message " + std::to_string(i) && m.text == "Text of message " + std::to_string(i) + "\r")
          inBase[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < kMessages; ++i) {
      EXPECT_TRUE(inBase[static_cast<size_t>(i)] || Exists(Msg(static_cast<uint32_t>(i + 2))))
          << "message " << i << " lost in run " << run;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, ImportTree, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<uint8_t>& i) {
                           return i.param == 1 ? "Hudson" : "Ezycom";
                         });

}  // namespace
}  // namespace olvex::test
