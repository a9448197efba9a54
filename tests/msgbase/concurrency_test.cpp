// Two processes appending to the same base at the same moment: every record must stay
// whole and every message must own its number, its records and its text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base_fixture.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"

namespace olvex {
namespace {

using test::BaseRun;
using test::Get16;
using test::Get32;
using test::GetCounted;

// Hudson's test seeds its per-process map with 0 and 1 by hand and checks MSGINFO counters for
// boards 1 and 2 only. Raising this value means extending both: a third process would start from a
// default 0 in the map, so its first message would be expected to be 1.
constexpr int kProcesses = 2;

// The text of message i of process p: a tag, then a run of one letter; 1..700 characters so
// that texts share and cross blocks.
std::string ExpectedText(int p, int i) {
  // The text depends on p and i alone, so the parent can rebuild it from a stored subject. For p =
  // 1, i = 20 the run is (740 + 101) % 700 + 1 = 142 times 'u', which with "P1M20:" and the CR
  // makes 149 characters.
  std::string s = "P" + std::to_string(p) + "M" + std::to_string(i) + ":";
  s += std::string(static_cast<size_t>((i * 37 + p * 101) % 700 + 1), static_cast<char>('a' + i % 26));
  return s + "\r";
}

// Takes off the closing CR, which the hard return of the last line stands for, and cuts the rest
// into pieces of 100. The 149 characters above give one line of 100 without and one of 48 with a
// hard return; a body of exactly 100 stays one line.
LineList LinesOf(const std::string& text) {
  LineList l;
  std::string body = text.substr(0, text.size() - 1);
  while (body.size() > 100) {
    l.push_back({body.substr(0, 100), false, true});
    body.erase(0, 100);
  }
  l.push_back({body, true, true});
  return l;
}

std::string Subject(int p, int i) { return "P" + std::to_string(p) + " M" + std::to_string(i); }

// Forks kProcesses children that wait on a pipe, then run work(p) together; returns true
// when every child exited with 0.
template <typename Work>
bool RunTogether(Work work) {
  int gate[2];
  if (pipe(gate) != 0) return false;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      // A pipe reports its end only when no write end is open. Each child inherits one, so without
      // this close it would hold its own gate shut.
      close(gate[1]);
      char c;
      // Nobody writes a byte: read blocks until the last write end closes, then returns 0.
      while (read(gate[0], &c, 1) > 0) {}
      // _exit leaves without running the exit handlers and buffered output copied from the parent,
      // so the child never goes on as a second test runner.
      _exit(work(p) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate for all at once
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal fails WIFEXITED. The loop goes on after a failure, so the
    // remaining children are still waited for.
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

TEST(HudsonConcurrency, TwoAppendersNeverTearRecords) {
  constexpr int kEach = 200;
  BaseRun t;
  t.CreateHudson();
  t.run.screen = nullptr;
  ASSERT_TRUE(RunTogether([&](int p) {
    // Built after the fork, so each process opens the files for itself and shares no handle with
    // the other.
    HudsonBase base(t.run);
    base.OpenHudson();
    for (int i = 0; i < kEach; ++i) {
      HudsonHeader h;
      h.board = p + 1;
      h.toName = "Reader " + std::to_string(p);
      h.fromName = "Writer";
      h.subject = Subject(p, i);
      h.msgAttr = kMsgLocal;
      if (!base.AppendHudson(h, LinesOf(ExpectedText(p, i)))) return false;
    }
    return true;
  }));

  constexpr int kTotal = kProcesses * kEach;
  const std::string idx = t.Bytes("MSGIDX.BBS");
  const std::string to = t.Bytes("MSGTOIDX.BBS");
  const std::string hdr = t.Bytes("MSGHDR.BBS");
  const std::string txt = t.Bytes("MSGTXT.BBS");
  // The sizes must hold before the loop, which indexes these strings by record: 400 messages need
  // 1200, 14400 and 74800 bytes.
  ASSERT_EQ(idx.size(), 3u * kTotal);
  ASSERT_EQ(to.size(), 36u * kTotal);
  ASSERT_EQ(hdr.size(), 187u * kTotal);

  unsigned nextBlock = 0;
  std::map<int, int> lastOfProcess{{0, -1}, {1, -1}};
  for (int k = 0; k < kTotal; ++k) {
    const size_t h = 187u * k;
    // Which process wrote record k is left to chance, but numbers must follow the position in
    // header and index alike.
    ASSERT_EQ(Get16(hdr, h), static_cast<unsigned>(k + 1)) << "record " << k;
    ASSERT_EQ(Get16(idx, 3u * k), static_cast<unsigned>(k + 1)) << "record " << k;
    // The subject names the writer; board, addressee and text are then checked against it, so a
    // record mixed from two messages shows up.
    const std::string subject = GetCounted(hdr, h + 114);
    int p = -1, i = -1;
    ASSERT_EQ(std::sscanf(subject.c_str(), "P%d M%d", &p, &i), 2) << subject;
    ASSERT_EQ(static_cast<uint8_t>(hdr[h + 26]), p + 1);
    ASSERT_EQ(static_cast<uint8_t>(idx[3u * k + 2]), p + 1);
    ASSERT_EQ(GetCounted(to, 36u * k), "Reader " + std::to_string(p));
    ASSERT_EQ(GetCounted(hdr, h + 42), "Reader " + std::to_string(p));
    ASSERT_EQ(i, lastOfProcess[p] + 1);  // each process's messages in its own order
    lastOfProcess[p] = i;
    // Text blocks follow each other without gap or overlap and hold this message's text.
    const unsigned first = Get16(hdr, h + 8), count = Get16(hdr, h + 10);
    ASSERT_EQ(first, nextBlock) << "record " << k;
    nextBlock += count;
    // Checked before the blocks are read, which keeps GetCounted below inside the file.
    ASSERT_LE(256u * nextBlock, txt.size());
    std::string text;
    for (unsigned b = first; b < first + count; ++b) text += GetCounted(txt, 256u * b);
    ASSERT_EQ(text, ExpectedText(p, i)) << "record " << k;
  }
  EXPECT_EQ(256u * nextBlock, txt.size());

  const std::string info = t.Bytes("MSGINFO.BBS");
  EXPECT_EQ(Get16(info, 0), 1u);
  EXPECT_EQ(Get16(info, 2), static_cast<unsigned>(kTotal));
  EXPECT_EQ(Get16(info, 4), static_cast<unsigned>(kTotal));
  EXPECT_EQ(Get16(info, 6), static_cast<unsigned>(kEach));
  EXPECT_EQ(Get16(info, 8), static_cast<unsigned>(kEach));
}

TEST(EzycomConcurrency, TwoAppendersToOneBoardNeverTearRecords) {
  constexpr int kEach = 100;
  constexpr int kBoard = 12;
  BaseRun t(2);
  t.CreateEzycomBoard(kBoard);
  test::ScopedCwd cwd(t.tmp.path());
  t.run.screen = nullptr;
  // Both processes write to the same board here, so they compete for one header file, one text
  // file and one counter.
  ASSERT_TRUE(RunTogether([&](int p) {
    EzycomBoard board(t.run);
    board.OpenEzycomBoard(kBoard);
    for (int i = 0; i < kEach; ++i) {
      EzycomHeader h;
      h.toName = "Reader " + std::to_string(p);
      h.subject = Subject(p, i);
      if (board.AppendEzycom(h, LinesOf(ExpectedText(p, i))) == 0) return false;
    }
    return true;
  }));

  constexpr int kTotal = kProcesses * kEach;
  const std::string hdr = test::ReadBytes(t.EzyFile(kBoard, 'H'));
  const std::string txt = test::ReadBytes(t.EzyFile(kBoard, 'T'));
  const std::string fast = t.Bytes("MSGFAST.BBS");
  const std::string count = t.Bytes("MSGCOUNT.BBS");
  ASSERT_EQ(hdr.size(), 186u * kTotal);
  ASSERT_EQ(fast.size(), 8u * kTotal);
  // The file reaches just as far as board 12's word: 12 words, the last at offset 22.
  ASSERT_EQ(count.size(), 2u * kBoard);
  EXPECT_EQ(Get16(count, 2 * (kBoard - 1)), static_cast<unsigned>(kTotal));

  uint32_t nextStart = 0;
  for (int k = 0; k < kTotal; ++k) {
    const size_t h = 186u * k;
    int p = -1, i = -1;
    ASSERT_EQ(std::sscanf(GetCounted(hdr, h + 113).c_str(), "P%d M%d", &p, &i), 2);
    const uint32_t start = Get32(hdr, h + 4), length = Get32(hdr, h + 8);
    ASSERT_EQ(start, nextStart) << "record " << k;
    const std::string expected = ExpectedText(p, i);
    // The stored length is one more than the bytes used. "P0M0:a" with its CR is 7 characters:
    // length 9, 8 bytes in the file with the NUL, so the next text starts at 8.
    ASSERT_EQ(length, expected.size() + 2);
    ASSERT_EQ(txt.substr(start, length - 1), expected + std::string(1, '\0'));
    nextStart = start + length - 1;
    ASSERT_EQ(Get16(fast, 8u * k + 4), static_cast<unsigned>(kBoard));
    ASSERT_EQ(Get16(fast, 8u * k + 6), static_cast<unsigned>(k + 1));
  }
  EXPECT_EQ(nextStart, txt.size());
}

}  // namespace
}  // namespace olvex
