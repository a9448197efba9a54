// Appends to the Hudson and Ezycom bases stopped at each of their writes: by a write that
// fails (a full disk, an I/O error), after which the base must be exactly as before, and by
// a process that ends there (a kill), after which the next append must repair the torn end.
// The bases are read back through the byte layouts, not through Olvex's codecs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base_fixture.h"
#include "config/output.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"
#include "platform/files.h"

namespace olvex {
namespace {

using test::BaseRun;
using test::Get16;
using test::Get32;
using test::GetCounted;
using test::Put16;

constexpr int kBoard = 3;

// The text of a message: two lines that fill more than one Hudson block.
LineList TextFor(const std::string& subject) {
  return {{"Text of " + subject, true, true}, {std::string(300, 't'), true, true}};
}
std::string StoredText(const std::string& subject) { return "Text of " + subject + "\r" + std::string(300, 't') + "\r"; }

HudsonHeader Header(const std::string& subject) {
  HudsonHeader h;
  h.board = kBoard;
  h.toName = "Reader of " + subject;
  h.fromName = "John Sysop";
  h.subject = subject;
  h.msgAttr = kMsgLocal;
  return h;
}

// Runs append in a child process that ends at its write k after partial bytes of it, as a
// kill would end it there (opening a base writes nothing); true when it ended there.
template <typename Append>
bool StoppedAtWrite(int64_t k, int64_t partial, Append append) {
  constexpr int kStopped = 77;
  const pid_t child = fork();
  if (child == 0) {
    InjectWriteFault({k, partial, 0, kStopped});
    append();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == kStopped;
}

// ---- what a reader of the Hudson files finds ----------------------------------------------

// The subjects of the messages of a Hudson base in record order; a failure when the three
// record files, MSGINFO, the numbers or the texts do not agree.
::testing::AssertionResult HudsonWhole(const BaseRun& t, std::vector<std::string>& subjects) {
  subjects.clear();
  const std::string info = t.Bytes("MSGINFO.BBS"), idx = t.Bytes("MSGIDX.BBS"),
                    to = t.Bytes("MSGTOIDX.BBS"), hdr = t.Bytes("MSGHDR.BBS"), txt = t.Bytes("MSGTXT.BBS");
  if (idx.size() % 3 || hdr.size() % 187 || to.size() % 36 || txt.size() % 256)
    return ::testing::AssertionFailure() << "partial records: " << idx.size() << " " << hdr.size() << " "
                                         << to.size() << " " << txt.size();
  const size_t n = idx.size() / 3;
  if (hdr.size() / 187 != n || to.size() / 36 != n)
    return ::testing::AssertionFailure() << "record counts " << n << " " << hdr.size() / 187 << " " << to.size() / 36;
  unsigned last = 0;
  for (size_t k = 0; k < n; ++k) {
    const unsigned number = Get16(idx, 3 * k);
    if (number <= last) return ::testing::AssertionFailure() << "number " << number << " after " << last;
    last = number;
    const size_t h = 187 * k;
    if (Get16(hdr, h) != number || static_cast<uint8_t>(hdr[h + 26]) != static_cast<uint8_t>(idx[3 * k + 2]) ||
        GetCounted(to, 36 * k) != GetCounted(hdr, h + 42))
      return ::testing::AssertionFailure() << "record " << k << " differs between the files";
    const std::string subject = GetCounted(hdr, h + 114);
    std::string text;
    for (unsigned b = Get16(hdr, h + 8); b < Get16(hdr, h + 8) + Get16(hdr, h + 10); ++b) {
      if (256u * (b + 1) > txt.size()) return ::testing::AssertionFailure() << "text of record " << k << " cut";
      text += GetCounted(txt, 256u * b);
    }
    if (text != StoredText(subject)) return ::testing::AssertionFailure() << "text of " << subject;
    subjects.push_back(subject);
  }
  if (Get16(info, 4) != n || Get16(info, 2) != last || Get16(info, 6 + 2 * (kBoard - 1)) != n ||
      (n > 0 && Get16(info, 0) != Get16(idx, 0)))
    return ::testing::AssertionFailure() << "MSGINFO: lowest " << Get16(info, 0) << " highest " << Get16(info, 2)
                                         << " total " << Get16(info, 4) << " for " << n << " records up to " << last;
  return ::testing::AssertionSuccess();
}

struct HudsonFiles {
  std::map<std::string, std::string> bytes;
  explicit HudsonFiles(const BaseRun& t) {
    for (const char* f : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      bytes[f] = t.Bytes(f);
  }
  void Restore(const BaseRun& t) const {
    for (const auto& [name, b] : bytes) test::WriteBytes(t.File(name), b);
  }
  bool operator==(const HudsonFiles&) const = default;
};

// A Hudson base with three messages written the ordinary way.
void ThreeMessages(BaseRun& t) {
  t.CreateHudson();
  for (const char* s : {"One", "Two", "Three"}) WriteToMessageBase(t.run, Header(s), TextFor(s));
}

// How many File::Write calls one append makes.
int64_t WritesOfOneHudsonAppend() {
  BaseRun scratch;
  ThreeMessages(scratch);
  HudsonBase base(scratch.run);
  base.OpenHudson();
  HudsonHeader h = Header("Counted");
  const int64_t before = FileWriteCount();
  EXPECT_TRUE(base.AppendHudson(h, TextFor("Counted")));
  return FileWriteCount() - before;
}

TEST(HudsonAppendFaults, AFailedWriteAtEachPointLeavesTheBaseAsItWas) {
  const int64_t writes = WritesOfOneHudsonAppend();
  // The order in which a reader never sees half a message; MSGINFO comes last.
  const std::vector<std::string> order = {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGINFO.BBS"};
  ASSERT_EQ(writes, static_cast<int64_t>(order.size()));
  BaseRun t;
  ThreeMessages(t);
  const HudsonFiles before(t);
  for (int64_t k = 1; k <= writes; ++k) {
    for (int64_t partial : {0, 2}) {
      SCOPED_TRACE("write " + std::to_string(k) + ", " + std::to_string(partial) + " bytes of it");
      HudsonBase base(t.run);
      base.OpenHudson();
      HudsonHeader h = Header("Four");
      InjectWriteFault({k, partial, ENOSPC, -1});
      const bool ok = base.AppendHudson(h, TextFor("Four"));
      InjectWriteFault({});
      EXPECT_FALSE(ok);
      EXPECT_EQ(base.Failure(), t.File(order[k - 1]) + ": No space left on device");
      base.CloseHudson();
      EXPECT_TRUE(HudsonFiles(t) == before);
    }
  }
  // Through the writer, the failure is error 2 with the file and the reason.
  InjectWriteFault({2, 0, EIO, -1});
  int code = 0;
  try {
    WriteToMessageBase(t.run, Header("Four"), TextFor("Four"));
  } catch (const RunEnd& e) {
    code = e.code;
  }
  InjectWriteFault({});
  EXPECT_EQ(code, 2);
  EXPECT_NE(t.screen.str().find("\xFE " + t.File("MSGHDR.BBS") + ": Input/output error\n"), std::string::npos)
      << t.screen.str();
  EXPECT_TRUE(HudsonFiles(t) == before);
}

TEST(HudsonAppendFaults, ABaseTornAtEachPointIsRepairedByTheNextAppend) {
  const int64_t writes = WritesOfOneHudsonAppend();
  for (int64_t k = 1; k <= writes; ++k) {
    for (int64_t partial : {0, 1, 2}) {
      SCOPED_TRACE("stopped at write " + std::to_string(k) + " after " + std::to_string(partial) + " bytes");
      BaseRun t;
      ThreeMessages(t);
      t.run.screen = nullptr;
      ASSERT_TRUE(StoppedAtWrite(k, partial, [&] {
        HudsonBase base(t.run);
        base.OpenHudson();
        HudsonHeader h = Header("Killed");
        base.AppendHudson(h, TextFor("Killed"));
      }));

      WriteToMessageBase(t.run, Header("After"), TextFor("After"));
      std::vector<std::string> subjects;
      ASSERT_TRUE(HudsonWhole(t, subjects));
      // The killed message counts when its index record was written whole; else it is gone.
      const bool indexed = k == writes;
      std::vector<std::string> want = {"One", "Two", "Three"};
      if (indexed) want.push_back("Killed");
      want.push_back("After");
      EXPECT_EQ(subjects, want);
      // A record, a part of a block or a MSGINFO behind the index that the killed append
      // left is repaired with a line on the screen and in the log; whole text blocks past
      // the last message are never read and stay.
      const bool left = k > 2 || partial > 0;
      EXPECT_EQ(t.LogText().find("Repaired the end of the Hudson message base") != std::string::npos, left)
          << t.LogText();
    }
  }
}

TEST(HudsonRepair, RecordFilesOfDifferentLengthsAreCutToWhatTheyHaveInCommon) {
  // Before: appends took the record number from MSGIDX.BBS alone and overwrote records of a
  // message, or left zero-filled records behind.
  const struct {
    const char* what;
    const char* file;
    int records;  // records added (+) or removed (-) at the end
  } cases[] = {
      {"MSGHDR.BBS one record short", "MSGHDR.BBS", -1},
      {"MSGHDR.BBS one record long", "MSGHDR.BBS", 1},
      {"MSGTOIDX.BBS one record short", "MSGTOIDX.BBS", -1},
      {"MSGTOIDX.BBS two records long", "MSGTOIDX.BBS", 2},
      {"MSGIDX.BBS one record long", "MSGIDX.BBS", 1},
  };
  const std::map<std::string, size_t> sizes = {{"MSGHDR.BBS", 187}, {"MSGTOIDX.BBS", 36}, {"MSGIDX.BBS", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BaseRun t;
    ThreeMessages(t);
    std::string bytes = t.Bytes(c.file);
    const size_t size = sizes.at(c.file);
    if (c.records < 0) bytes.resize(bytes.size() - size * static_cast<size_t>(-c.records));
    else bytes += std::string(size * static_cast<size_t>(c.records), 'z');
    test::WriteBytes(t.File(c.file), bytes);
    WriteToMessageBase(t.run, Header("After"), TextFor("After"));
    std::vector<std::string> subjects;
    ASSERT_TRUE(HudsonWhole(t, subjects));
    std::vector<std::string> want = {"One", "Two", "Three"};
    if (c.records < 0) want.pop_back();
    want.push_back("After");
    EXPECT_EQ(subjects, want);
    EXPECT_NE(t.LogText().find("Repaired the end of the Hudson message base: cut "), std::string::npos) << t.LogText();
  }
}

TEST(HudsonRepair, MsginfoBehindTheIndexIsCountedAgainAndNoNumberIsGivenTwice) {
  BaseRun t;
  ThreeMessages(t);
  std::string info = t.Bytes("MSGINFO.BBS");
  Put16(info, 2, 2);  // highest 2, total 2: the third append stopped before MSGINFO
  Put16(info, 4, 2);
  Put16(info, 6 + 2 * (kBoard - 1), 2);
  test::WriteBytes(t.File("MSGINFO.BBS"), info);
  WriteToMessageBase(t.run, Header("After"), TextFor("After"));
  std::vector<std::string> subjects;
  ASSERT_TRUE(HudsonWhole(t, subjects));
  EXPECT_EQ(Get16(t.Bytes("MSGIDX.BBS"), 9), 4u);
  EXPECT_NE(t.LogText().find("MSGINFO.BBS counted again: 3 messages, numbers 1 to 3"), std::string::npos)
      << t.LogText();
}

TEST(HudsonNumbers, NoMessageAfterNumber65535) {
  for (const auto& [highest, fits] : std::vector<std::pair<unsigned, bool>>{{65534, true}, {65535, false}}) {
    SCOPED_TRACE(highest);
    BaseRun t;
    t.CreateHudson();
    std::string info(406, '\0');
    Put16(info, 0, 1);
    Put16(info, 2, highest);  // a base whose messages were all deleted up to there
    test::WriteBytes(t.File("MSGINFO.BBS"), info);
    int code = 0;
    try {
      WriteToMessageBase(t.run, Header("Late"), TextFor("Late"));
    } catch (const RunEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, fits ? 0 : 2);
    if (fits) {
      EXPECT_EQ(Get16(t.Bytes("MSGIDX.BBS"), 0), 65535u);
      EXPECT_EQ(Get16(t.Bytes("MSGINFO.BBS"), 2), 65535u);
    } else {
      EXPECT_EQ(t.Bytes("MSGIDX.BBS"), "");
      EXPECT_EQ(Get16(t.Bytes("MSGINFO.BBS"), 2), 65535u);  // no wrap to 0
      EXPECT_NE(t.screen.str().find("MSGINFO.BBS: the highest message number is 65535"), std::string::npos)
          << t.screen.str();
    }
  }
}

// ---- the same for an Ezycom board ---------------------------------------------------------

struct EzyBase : BaseRun {
  test::ScopedCwd cwd;
  EzyBase() : BaseRun(2), cwd(tmp.path()) {
    CreateEzycomBoard(kBoard);
    run.opts.board = kBoard;
  }
  std::vector<std::string> Files() const {
    return {EzyFile(kBoard, 'T'), EzyFile(kBoard, 'H'), File("MSGFAST.BBS"), File("MSGCOUNT.BBS")};
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const std::string& f : Files()) out[f] = test::ReadBytes(f);
    return out;
  }
};

void ThreeMessages(EzyBase& t) {
  for (const char* s : {"One", "Two", "Three"}) WriteToMessageBase(t.run, Header(s), TextFor(s));
}

// The subjects of the board's messages in record order; a failure when the headers, their
// texts, MSGFAST.BBS and MSGCOUNT.BBS do not agree.
::testing::AssertionResult EzycomWhole(const EzyBase& t, std::vector<std::string>& subjects) {
  subjects.clear();
  const std::string hdr = test::ReadBytes(t.EzyFile(kBoard, 'H')), txt = test::ReadBytes(t.EzyFile(kBoard, 'T')),
                    fast = t.Bytes("MSGFAST.BBS"), count = t.Bytes("MSGCOUNT.BBS");
  if (hdr.size() % 186 || fast.size() % 8) return ::testing::AssertionFailure() << "partial records";
  const size_t n = hdr.size() / 186;
  if (count.size() < 2 * kBoard || Get16(count, 2 * (kBoard - 1)) != n)
    return ::testing::AssertionFailure() << "MSGCOUNT.BBS does not say " << n;
  unsigned listed = 0;
  for (size_t r = 0; r < fast.size() / 8; ++r) {
    if (Get16(fast, 8 * r + 4) != kBoard) continue;
    if (Get16(fast, 8 * r + 6) != ++listed) return ::testing::AssertionFailure() << "MSGFAST.BBS record " << r;
  }
  if (listed != n) return ::testing::AssertionFailure() << "MSGFAST.BBS lists " << listed << " of " << n;
  for (size_t k = 0; k < n; ++k) {
    const std::string subject = GetCounted(hdr, 186 * k + 113);
    const uint32_t start = Get32(hdr, 186 * k + 4), length = Get32(hdr, 186 * k + 8);
    if (start + length - 1 > txt.size() || txt.substr(start, length - 1) != StoredText(subject) + '\0')
      return ::testing::AssertionFailure() << "text of " << subject;
    subjects.push_back(subject);
  }
  return ::testing::AssertionSuccess();
}

int64_t WritesOfOneEzycomAppend() {
  EzyBase scratch;
  ThreeMessages(scratch);
  EzycomBoard board(scratch.run);
  board.OpenEzycomBoard(kBoard);
  EzycomHeader h = EzycomHeaderFromHudson(Header("Counted"));
  const int64_t before = FileWriteCount();
  EXPECT_NE(board.AppendEzycom(h, TextFor("Counted")), 0u);
  return FileWriteCount() - before;
}

TEST(EzycomAppendFaults, AFailedWriteAtEachPointLeavesTheBaseAsItWas) {
  const int64_t writes = WritesOfOneEzycomAppend();
  EzyBase t;
  ThreeMessages(t);
  const std::vector<std::string> order = t.Files();  // text, header, MSGFAST, MSGCOUNT
  ASSERT_EQ(writes, static_cast<int64_t>(order.size()));
  const auto before = t.Snapshot();
  for (int64_t k = 1; k <= writes; ++k) {
    for (int64_t partial : {0, 1}) {
      SCOPED_TRACE("write " + std::to_string(k) + ", " + std::to_string(partial) + " bytes of it");
      EzycomBoard board(t.run);
      board.OpenEzycomBoard(kBoard);
      EzycomHeader h = EzycomHeaderFromHudson(Header("Four"));
      InjectWriteFault({k, partial, ENOSPC, -1});
      const uint32_t m = board.AppendEzycom(h, TextFor("Four"));
      InjectWriteFault({});
      EXPECT_EQ(m, 0u);
      EXPECT_EQ(board.Failure(), order[k - 1] + ": No space left on device");
      board.CloseEzycomBoard();
      EXPECT_TRUE(t.Snapshot() == before);
    }
  }
}

TEST(EzycomAppendFaults, ABaseTornAtEachPointIsRepairedByTheNextAppend) {
  const int64_t writes = WritesOfOneEzycomAppend();
  for (int64_t k = 1; k <= writes; ++k) {
    for (int64_t partial : {0, 1}) {
      SCOPED_TRACE("stopped at write " + std::to_string(k) + " after " + std::to_string(partial) + " bytes");
      EzyBase t;
      ThreeMessages(t);
      t.run.screen = nullptr;
      ASSERT_TRUE(StoppedAtWrite(k, partial, [&] {
        EzycomBoard board(t.run);
        board.OpenEzycomBoard(kBoard);
        EzycomHeader h = EzycomHeaderFromHudson(Header("Killed"));
        board.AppendEzycom(h, TextFor("Killed"));
      }));

      WriteToMessageBase(t.run, Header("After"), TextFor("After"));
      std::vector<std::string> subjects;
      ASSERT_TRUE(EzycomWhole(t, subjects));
      // The killed message counts once MSGFAST.BBS lists it; else it is gone.
      std::vector<std::string> want = {"One", "Two", "Three"};
      if (k == writes) want.push_back("Killed");
      want.push_back("After");
      EXPECT_EQ(subjects, want);
      // A header, an index record or a count left behind is repaired with a line on the
      // screen and in the log; text past the last message is never read and stays. (Half
      // of the new count, its low byte, is already the whole count here.)
      const bool left = k == 3 || (k == 2 && partial > 0) || (k == 4 && partial == 0);
      EXPECT_EQ(t.LogText().find("Repaired the end of the Ezycom message base") != std::string::npos, left)
          << t.LogText();
    }
  }
}

TEST(EzycomNumbers, NoMessageAfterNumber65535) {
  EzyBase t;
  std::filesystem::resize_file(t.EzyFile(kBoard, 'H'), 186u * 65535);  // sparse
  int code = 0;
  try {
    WriteToMessageBase(t.run, Header("Late"), TextFor("Late"));
  } catch (const RunEnd& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(std::filesystem::file_size(t.EzyFile(kBoard, 'H')), 186u * 65535);
  EXPECT_EQ(test::ReadBytes(t.EzyFile(kBoard, 'T')), "");
  EXPECT_NE(t.screen.str().find("MSGH003.BBS: board 3 holds 65535 messages"), std::string::npos) << t.screen.str();
}

}  // namespace
}  // namespace olvex
