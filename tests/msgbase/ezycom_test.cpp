// The Ezycom base: header codec, file names, append (number, MSGCOUNT, MSGFAST, text
// length), the text reader and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_fixture.h"
#include "config/output.h"
#include "msgbase/ezycom.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"

namespace olvex {
namespace {

using test::BaseRun;
using test::Get16;
using test::Get32;
using test::GetCounted;
using test::Put16;
using test::Put32;
using test::PutCounted;

// CRC-32 bit by bit (reflected polynomial 0xEDB88320), start value all ones, no final
// inversion: written here from the definition, not through Olvex.
uint32_t ReferenceCrc(const std::string& s) {
  // Empty input returns this start value unchanged, which the name CRC test relies on.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    crc ^= c;
    // Each round shifts one bit out at the low end and mixes in the polynomial when that bit was
    // 1.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return crc;
}

// Board 1 is only a filler: the tests set run.opts.board and find the message in the files of that
// board.
HudsonHeader Caller(const std::string& to, const std::string& subject, uint8_t attr = kMsgLocal) {
  HudsonHeader h;
  h.board = 1;
  h.toName = to;
  h.fromName = "John Sysop";
  h.subject = subject;
  h.msgAttr = attr;
  h.destNet = 280;  // addresses never reach an Ezycom header
  h.destNode = 5;
  h.destZone = 2;
  return h;
}

// An Ezycom run with the probe file of the file-system clock in the temporary directory.
struct EzyRun : BaseRun {
  // As a member of the derived struct it is built after the base's tmp, whose path it needs, and
  // destroyed before it.
  test::ScopedCwd cwd;
  EzyRun() : BaseRun(2), cwd(tmp.path()) {}
};

TEST(EzycomRecords, SizesArePinned) {
  // The tests below use 186, 8 and 2 as plain numbers in their offsets, so a changed record size
  // has to fail here first.
  EXPECT_EQ(kEzycomHeaderSize, 186u);
  EXPECT_EQ(kEzycomFastSize, 8u);
  EXPECT_EQ(kEzycomCountSize, 2u);
}

TEST(EzycomRecords, HeaderFromTheTable) {
  // Nearly every field gets a value of its own, so two swapped offsets would show. 70000 does not
  // fit a word and proves that the text start is read as 32 bits.
  std::string b(186, '\0');
  Put16(b, 0, 4);
  Put16(b, 2, 9);
  Put32(b, 4, 70000);
  Put32(b, 8, 123);
  // Four words from 12 are the destination and four from 20 the origin, in the member order of
  // NetAddress. Word 26 is left at zero, hence the 0 that ends the origin below.
  Put16(b, 12, 2);
  Put16(b, 14, 280);
  Put16(b, 16, 5);
  Put16(b, 18, 1);
  Put16(b, 20, 1);
  Put16(b, 22, 100);
  Put16(b, 24, 7);
  Put16(b, 28, 33);
  b[30] = 0x42;
  b[31] = 0x05;
  b[32] = 0x80;
  Put32(b, 33, 0x5A3B7C21);
  Put32(b, 37, 0x11223344);
  PutCounted(b, 41, "Jane User");
  PutCounted(b, 77, "John Sysop");
  PutCounted(b, 113, "About it");
  // The subject's length byte is at 113 and its 72 characters end at 185, the last byte of the
  // record. Decode must leave the 'Z' out of the subject, yet Encode into a zeroed buffer must
  // bring it back, so the header has to keep such bytes.
  b[185] = 'Z';  // beyond the subject's length
  const EzycomHeader h = EzycomHeader::Decode(AsBytes(b)).value();
  EXPECT_EQ(h.replyTo, 4);
  EXPECT_EQ(h.seeAlso, 9);
  EXPECT_EQ(h.textStart, 70000);
  EXPECT_EQ(h.textLength, 123);
  EXPECT_EQ(h.destination, (NetAddress{2, 280, 5, 1}));
  EXPECT_EQ(h.origin, (NetAddress{1, 100, 7, 0}));
  EXPECT_EQ(h.cost, 33);
  EXPECT_EQ(h.msgAttr, 0x42);
  EXPECT_EQ(h.netAttr, 0x05);
  EXPECT_EQ(h.extAttr, 0x80);
  EXPECT_EQ(h.postDate, 0x5A3B7C21u);
  EXPECT_EQ(h.receiveDate, 0x11223344u);
  EXPECT_EQ(h.toName, "Jane User");
  EXPECT_EQ(h.fromName, "John Sysop");
  EXPECT_EQ(h.subject, "About it");
  std::string out(186, '\0');
  h.Encode(reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out, b);
}

TEST(EzycomNames, AreaDirectoryAndFiles) {
  // A directory holds 100 boards, so the pairs 100/101 and 200/201 sit on both sides of a change.
  // Board 100 still belongs to AREA1; counting from (board / 100) would already put it in AREA2.
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {1, "C:\\MB\\AREA1\\", "MSGH001.BBS"},   {7, "C:\\MB\\AREA1\\", "MSGH007.BBS"},
      {100, "C:\\MB\\AREA1\\", "MSGH100.BBS"}, {101, "C:\\MB\\AREA2\\", "MSGH101.BBS"},
      {200, "C:\\MB\\AREA2\\", "MSGH200.BBS"}, {201, "C:\\MB\\AREA3\\", "MSGH201.BBS"}};
  for (const auto& [board, dir, file] : cases) {
    EXPECT_EQ(EzycomAreaDirectory("C:\\MB\\", board), dir) << board;
    EXPECT_EQ(EzycomHeaderFileName(board), file) << board;
  }
  EXPECT_EQ(EzycomTextFileName(7), "MSGT007.BBS");
  // The separator follows the base path: a path with slashes gets a slash at the end, not a
  // backslash.
  EXPECT_EQ(EzycomAreaDirectory("/srv/mb/", 101), "/srv/mb/AREA2/");
}

TEST(EzycomNames, NameCrcHasNoFinalInversion) {
  for (const std::string name : {"John Doe", "sysop", "", "Ärger"}) {
    std::string upper;
    // Only a to z are raised. The bytes of "Ä" stay as they are, so a conversion that depends on
    // the locale would give another CRC.
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(EzycomNameCrc(name), ReferenceCrc(upper)) << name;
  }
  EXPECT_EQ(EzycomNameCrc(""), 0xFFFFFFFFu);
}

TEST(EzycomWrite, BoardsGoToTheirAreaDirectories) {
  for (int board : {7, 101}) {
    // A new run for each board, so the second board's files cannot profit from what the first one
    // left behind.
    EzyRun t;
    t.CreateEzycomBoard(board);
    t.run.opts.board = static_cast<int16_t>(board);
    WriteToMessageBase(t.run, Caller("All", "Hello"), {{"Text", true, true}});
    const std::string expect = board == 7 ? "AREA1/MSGH007.BBS" : "AREA2/MSGH101.BBS";
    EXPECT_EQ(test::ReadBytes(t.File(expect)).size(), 186u) << board;
  }
}

TEST(EzycomWrite, FirstMessageOfABoard) {
  EzyRun t;
  t.CreateEzycomBoard(7);
  t.run.opts.board = 7;
  // The second line has no hard return and runs into the third: "to " and "you" are stored as "to
  // you" with a single CR.
  LineList text{{"Hi there", true, true}, {"to ", false, true}, {"you", true, true}};
  WriteToMessageBase(t.run, Caller("Jane User", "Greetings", kMsgLocal | kMsgPrivate), text);
  EXPECT_FALSE(t.run.nothingSent);

  const std::string hdr = test::ReadBytes(t.EzyFile(7, 'H'));
  const std::string txt = test::ReadBytes(t.EzyFile(7, 'T'));
  ASSERT_EQ(hdr.size(), 186u);
  // 9 + 7 = 16 bytes of text. With the NUL the file has 17, while the header's length says 18.
  const std::string bytes = "Hi there\rto you\r";
  EXPECT_EQ(txt, bytes + std::string(1, '\0'));
  EXPECT_EQ(Get32(hdr, 4), 0u);                 // text start
  EXPECT_EQ(Get32(hdr, 8), bytes.size() + 2);   // text length: text bytes + 2
  // Caller filled in a destination net, node and zone, so zeros here prove that they were dropped
  // and not merely absent.
  for (size_t off = 12; off < 28; ++off) EXPECT_EQ(hdr[off], 0) << off;  // addresses zero
  EXPECT_EQ(static_cast<uint8_t>(hdr[30]), kMsgLocal | kMsgPrivate);
  EXPECT_EQ(hdr[31], 0);
  EXPECT_NE(Get32(hdr, 33), 0u);                // posting date
  EXPECT_EQ(Get32(hdr, 37), 0u);                // receive date
  EXPECT_EQ(GetCounted(hdr, 41), "Jane User");
  EXPECT_EQ(GetCounted(hdr, 77), "John Sysop");
  EXPECT_EQ(GetCounted(hdr, 113), "Greetings");

  const std::string count = t.Bytes("MSGCOUNT.BBS");
  // MSGCOUNT did not have to reach beyond board 7: seven words, the last at offset 12.
  ASSERT_EQ(count.size(), 14u);
  EXPECT_EQ(Get16(count, 12), 1u);
  const std::string fast = t.Bytes("MSGFAST.BBS");
  ASSERT_EQ(fast.size(), 8u);
  // The index holds the CRC of the name in capitals, so "Jane User" and "JANE USER" find the same
  // record.
  EXPECT_EQ(Get32(fast, 0), ReferenceCrc("JANE USER"));
  EXPECT_EQ(Get16(fast, 4), 7u);
  EXPECT_EQ(Get16(fast, 6), 1u);

  // A second message follows the first one's terminator and gets number 2.
  WriteToMessageBase(t.run, Caller("Bob", "Again"), {{"x", true, true}});
  const std::string hdr2 = test::ReadBytes(t.EzyFile(7, 'H'));
  ASSERT_EQ(hdr2.size(), 372u);
  // 16 text bytes and one NUL put the second text at 17. The first header's length of 18 cannot be
  // used to find it.
  EXPECT_EQ(Get32(hdr2, 186 + 4), bytes.size() + 1);
  EXPECT_EQ(Get16(t.Bytes("MSGCOUNT.BBS"), 12), 2u);
  // The second 8-byte record starts at 8 and its message number is 6 bytes further on.
  EXPECT_EQ(Get16(t.Bytes("MSGFAST.BBS"), 14), 2u);
}

TEST(EzycomWrite, ExistingCountsOfOtherBoardsStay) {
  EzyRun t;
  t.CreateEzycomBoard(3);
  // Ten words for boards 1 to 10, with values at both ends. Board 3 owns offset 4, and the append
  // may change that word alone.
  std::string count(20, '\0');
  Put16(count, 0, 11);
  Put16(count, 18, 99);
  test::WriteBytes(t.File("MSGCOUNT.BBS"), count);
  t.run.opts.board = 3;
  WriteToMessageBase(t.run, Caller("All", "x"), {{"x", true, true}});
  const std::string after = t.Bytes("MSGCOUNT.BBS");
  EXPECT_EQ(Get16(after, 0), 11u);
  EXPECT_EQ(Get16(after, 4), 1u);
  EXPECT_EQ(Get16(after, 18), 99u);
}

TEST(EzycomWrite, LongTextIsContinued) {
  EzyRun t;
  t.CreateEzycomBoard(2);
  t.run.opts.board = 2;
  // Each line counts 99 towards the limit, although its CR makes it 100 bytes in the file.
  LineList text(700, MessageLine{std::string(99, 'q'), true, true});  // 69300 characters
  WriteToMessageBase(t.run, Caller("All", "Long"), text);
  EzycomBoard board(t.run);
  board.OpenEzycomBoard(2);
  ASSERT_EQ(board.HeaderCount(), 3u);
  std::vector<std::string> texts;
  for (uint32_t k = 0; k < 3; ++k) {
    EzycomHeader h;
    ASSERT_TRUE(board.ReadEzycomHeader(k, h));
    EXPECT_EQ(h.subject, "Long");
    std::string s;
    for (const MessageLine& l : board.ReadEzycomText(h)) s += l.text;
    texts.push_back(s);
  }
  const std::string line = std::string(99, 'q') + "\r";
  std::string part;  // 324 lines pass 32000 characters (32076)
  // A part ends after the line that takes the sum past 32000: 323 lines give 31977, 324 give
  // 32076. The second part has as many lines as the first, so its heading does not count; with
  // those 35 characters it would have ended one line earlier.
  for (int i = 0; i < 324; ++i) part += line;
  const std::string continued = "\r\rContinued in next message...\r";
  const std::string continuation = "Continuation of previous message...\r\r";
  EXPECT_EQ(texts[0], part + continued);
  EXPECT_EQ(texts[1], continuation + part + continued);
  std::string rest;
  // 700 - 648 leaves 52 lines for the last part, which has a heading but no closing notice.
  for (int i = 0; i < 700 - 2 * 324; ++i) rest += line;
  EXPECT_EQ(texts[2], continuation + rest);
  EXPECT_EQ(Get16(t.Bytes("MSGCOUNT.BBS"), 2), 3u);
}

TEST(EzycomWrite, MissingBoardFilesEndWithError2) {
  EzyRun t;
  t.CreateEzycomBoard(5);
  // The header file is still there, so the run must notice the missing text file before it writes
  // a header.
  std::filesystem::remove(t.EzyFile(5, 'T'));
  t.run.opts.board = 5;
  try {
    WriteToMessageBase(t.run, Caller("All", "x"), {{"x", true, true}});
    ADD_FAILURE() << "written without its text file";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.code, 2);
  }
  // Nothing may be half done after the error: no header without a text, and no MSGFAST created on
  // the way.
  EXPECT_TRUE(test::ReadBytes(t.EzyFile(5, 'H')).empty());
  EXPECT_FALSE(std::filesystem::exists(t.File("MSGFAST.BBS")));
}

// ---- the text reader ----------------------------------------------------------------------

struct TextCase {
  // start and length go into the header's textStart and textLength. lines holds the expected
  // entries with their CRs, so an entry without one is a line that was cut.
  std::string stored;   // bytes of the MSGT file
  int32_t start, length;
  std::vector<std::string> lines;
};

TEST(EzycomText, ReadInChunksOf255) {
  const std::string longLine(300, 'L');  // crosses the chunk boundary
  // The reader takes at most 255 bytes at a time, and a shorter chunk loses its last byte as the
  // terminator. With a length of 5, "Ab\rCd" therefore loses its 'd', and the open "C" gets a CR.
  // In the long case a start of 1 skips the 'x'; the first chunk gives 100, 100 and 55, and the
  // second begins a new entry with the remaining 45 instead of filling up the 55.
  const std::vector<TextCase> cases = {
      // Written by Olvex: text, one NUL, length = text + 2; the last message of the file.
      {"One\rTwo\r" + std::string(1, '\0'), 0, 10, {"One\r", "Two\r"}},
      // The same with another message behind it: the terminator ends the text.
      {"One\rTwo\r" + std::string(1, '\0') + "Next\r", 0, 10, {"One\r", "Two\r"}},
      // An exact length (no terminator): the short chunk's last byte is still taken for
      // the terminator and dropped; the open line gets a CR at the end.
      {"Ab\rCd\rXYZ", 0, 6, {"Ab\r", "Cd\r"}},
      {"Ab\rCdXYZ", 0, 5, {"Ab\r", "C\r"}},
      // Lines carry on across the 255-byte chunks; a line without CR at the end gets one.
      {"x" + longLine + "\rtail" + std::string(1, '\0'), 1, 307,
       {std::string(100, 'L'), std::string(100, 'L'), std::string(55, 'L'),
        std::string(45, 'L') + "\r", "tail\r"}},
      // Exactly 255 bytes: one full chunk, nothing dropped.
      {std::string(254, 'f') + "\r", 0, 255,
       {std::string(100, 'f'), std::string(100, 'f'), std::string(54, 'f') + "\r"}},
      // Nothing to read.
      {"abc", 0, 0, {}},
  };
  int n = 0;
  for (const TextCase& c : cases) {
    EzyRun t;
    t.CreateEzycomBoard(1);
    // Only the text file is filled. ReadEzycomText works from the header passed in, so the test
    // needs no stored header.
    test::WriteBytes(t.EzyFile(1, 'T'), c.stored);
    EzycomBoard board(t.run);
    board.OpenEzycomBoard(1);
    EzycomHeader h;
    h.textStart = c.start;
    h.textLength = c.length;
    LineList lines = board.ReadEzycomText(h);
    std::vector<std::string> texts;
    for (const MessageLine& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << "case " << n;
    ++n;
  }
}

TEST(EzycomText, LinesTakeTheRunsSettings) {
  EzyRun t;
  t.CreateEzycomBoard(1);
  test::WriteBytes(t.EzyFile(1, 'T'), std::string("a\rb\r") + '\0');
  EzycomBoard board(t.run);
  board.OpenEzycomBoard(1);
  EzycomHeader h;
  // Four bytes of text plus 2; textStart keeps its default, and the text is read from the start of
  // the file.
  h.textLength = 6;
  // Changed after the board was opened: the flags are taken when the text is read, not when the
  // board is opened.
  t.run.hardReturn = false;
  t.run.expand = false;
  LineList lines = board.ReadEzycomText(h);
  ASSERT_EQ(lines.size(), 2u);
  for (const MessageLine& l : lines) {
    EXPECT_FALSE(l.hardReturn);
    EXPECT_FALSE(l.expand);
  }
}

TEST(EzycomText, WrittenTextReadsBack) {
  EzyRun t;
  t.CreateEzycomBoard(4);
  t.run.opts.board = 4;
  LineList text{{"\x01PID: Olvex 2.22g1", true, true}, {"Line one", true, true},
                {std::string(100, 'w'), false, true}, {"end", true, true}};
  WriteToMessageBase(t.run, Caller("All", "a"), text);
  // With a second message behind it, the first text no longer ends at the end of the file, so its
  // NUL has to stop the reader.
  WriteToMessageBase(t.run, Caller("All", "b"), {{"Second", true, true}});
  EzycomBoard board(t.run);
  board.OpenEzycomBoard(4);
  EzycomHeader h;
  ASSERT_TRUE(board.ReadEzycomHeader(0, h));
  std::string all;
  // Only the joined text is compared. The 100 'w' and "end" may come back as separate entries,
  // because a line is cut at 100 characters when read.
  for (const MessageLine& l : board.ReadEzycomText(h)) all += l.text;
  EXPECT_EQ(all, "\x01PID: Olvex 2.22g1\rLine one\r" + std::string(100, 'w') + "end\r");
}

// ---- damaged files ------------------------------------------------------------------------

TEST(EzycomDamaged, HeaderAndTextCutShort) {
  EzyRun t;
  t.CreateEzycomBoard(9);
  t.run.opts.board = 9;
  WriteToMessageBase(t.run, Caller("All", "a"), {{"First", true, true}});
  WriteToMessageBase(t.run, Caller("All", "b"), {{std::string(90, 's'), true, true}});
  // The second header keeps 50 of its 186 bytes. HeaderCount counts whole records only, so 236
  // bytes make one.
  test::WriteBytes(t.EzyFile(9, 'H'), test::ReadBytes(t.EzyFile(9, 'H')).substr(0, 186 + 50));
  const std::string txt = test::ReadBytes(t.EzyFile(9, 'T'));
  test::WriteBytes(t.EzyFile(9, 'T'), txt.substr(0, txt.size() - 50));

  EzycomBoard board(t.run);
  board.OpenEzycomBoard(9);
  EXPECT_EQ(board.HeaderCount(), 1u);
  EzycomHeader h;
  ASSERT_TRUE(board.ReadEzycomHeader(0, h));
  EXPECT_FALSE(board.ReadEzycomHeader(1, h));
  EXPECT_NE(t.LogText().find("Message header 1 of MSGH009.BBS is missing or cut short"),
            std::string::npos);

  // The second message's text lost its end: what is there is read, with a CR at the end.
  h.textStart = 7;
  h.textLength = 93;
  LineList lines = board.ReadEzycomText(h);
  ASSERT_EQ(lines.size(), 1u);
  // "First", its CR and its NUL take 7 bytes, so the second text starts at 7 with 92 bytes and a
  // length of 93. Cutting 50 leaves 42 's'; the short chunk drops its last byte as the terminator,
  // and 41 remain.
  EXPECT_EQ(lines[0].text, std::string(41, 's') + "\r");
  EXPECT_NE(t.LogText().find("Text of a message in MSGT009.BBS is cut short"), std::string::npos);
  h.textStart = 1 << 30;  // far past the end
  EXPECT_TRUE(board.ReadEzycomText(h).empty());
}

TEST(EzycomDamaged, AppendAfterPartialRecords) {
  EzyRun t;
  t.CreateEzycomBoard(9);
  // No whole header precedes these 100 bytes, so the new one must start at 0 and get number 1.
  // Appended behind them, it would shift every later record off its 186-byte step.
  test::WriteBytes(t.EzyFile(9, 'H'), std::string(100, 'h'));  // half a header
  test::WriteBytes(t.File("MSGFAST.BBS"), std::string(5, 'f'));
  t.run.opts.board = 9;
  WriteToMessageBase(t.run, Caller("All", "a"), {{"x", true, true}});
  const std::string hdr = test::ReadBytes(t.EzyFile(9, 'H'));
  ASSERT_EQ(hdr.size(), 186u);
  EXPECT_EQ(GetCounted(hdr, 113), "a");
  // The partial MSGFAST record is cut off: the new record takes its place.
  const std::string fast = t.Bytes("MSGFAST.BBS");
  ASSERT_EQ(fast.size(), 8u);
  EXPECT_EQ(Get16(fast, 4), 9u);
  EXPECT_EQ(Get16(fast, 6), 1u);
  // The counter rises for the one real message; the half header was never one. Board 9's word is
  // at 2 * 8 = 16.
  EXPECT_EQ(Get16(t.Bytes("MSGCOUNT.BBS"), 16), 1u);
  // One log line names both repairs, the board's header file before MSGFAST.
  EXPECT_NE(t.LogText().find("Repaired the end of the Ezycom message base: cut the partial record at the end "
                             "of MSGH009.BBS; cut the partial record at the end of MSGFAST.BBS"),
            std::string::npos) << t.LogText();
}

}  // namespace
}  // namespace olvex
