// The Hudson base: record codecs, a hand-made base read by Olvex, a base written by Olvex
// read back at the offsets of the MSG*.BBS layouts, the append rules and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_fixture.h"
#include "config/output.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"

namespace olvex {
namespace {

using test::BaseRun;
using test::Get16;
using test::GetCounted;
using test::Put16;
using test::PutCounted;

// A line list holding text of n characters: lines of 100 without hard return, the last one
// with a hard return (so the stored text is n characters plus one CR).
LineList TextOf(size_t n, char fill = 'x') {
  // TextOf(254) gives 100, 100 and 54 characters, with the CR just one full block of 255.
  // TextOf(0) is not empty: it holds one blank line, stored as a single CR.
  LineList l;
  while (n > 100) {
    l.push_back({std::string(100, fill), false, true});
    n -= 100;
  }
  l.push_back({std::string(n, fill), true, true});
  return l;
}

// number and firstBlock are left out because the append assigns them. The board is taken from this
// header; the Hudson tests never set run.opts.board.
HudsonHeader LocalHeader(int board, const std::string& to, const std::string& subject) {
  HudsonHeader h;
  h.board = board;
  h.toName = to;
  h.fromName = "John Sysop";
  h.subject = subject;
  h.msgAttr = kMsgLocal;
  return h;
}

// ---- a hand-made base, laid out at the offsets of the MSG*.BBS layouts ---------------------

struct HandHeader {
  // The members are filled by position in the tests below, and many share a type, so a new order
  // would compile and silently mix up the values.
  unsigned number, first, count;
  int destNet, destNode, destZone;
  unsigned msgAttr, netAttr, board;
  std::string time, date, to, from, subject;
};

std::string HandHeaderBytes(const HandHeader& m) {
  std::string h(187, '\0');
  Put16(h, 0, m.number);
  Put16(h, 8, m.first);
  Put16(h, 10, m.count);
  Put16(h, 12, static_cast<unsigned>(m.destNet));
  Put16(h, 14, static_cast<unsigned>(m.destNode));
  // The origin is the same for every hand-made header: net 280, node 1, and zone 2 in byte 21.
  // Bytes not set here, such as the reply words, stay zero.
  Put16(h, 16, 280);
  Put16(h, 18, 1);
  h[20] = static_cast<char>(m.destZone);
  h[21] = 2;
  h[24] = static_cast<char>(m.msgAttr);
  h[25] = static_cast<char>(m.netAttr);
  h[26] = static_cast<char>(m.board);
  // Each string is a length byte plus its full width, without padding: 27 + 1 + 5 = 33, 33 + 1 + 8
  // = 42, then twice 36 to 78 and 114, and 114 + 1 + 72 = 187, the end of the record.
  PutCounted(h, 27, m.time);
  PutCounted(h, 33, m.date);
  PutCounted(h, 42, m.to);
  PutCounted(h, 78, m.from);
  PutCounted(h, 114, m.subject);
  return h;
}

std::string Block(const std::string& text) {
  // One length byte and up to 255 characters; what the text does not fill stays zero.
  std::string b(256, '\0');
  PutCounted(b, 0, text);
  return b;
}

// Three messages as a BBS would have left them: 10 and 12 on board 1, 11 on board 5.
void WriteHandBase(BaseRun& t) {
  // Three words and one counter for each of 200 boards: 6 + 2 * 200 = 406 bytes. The counter of a
  // board is at 6 + 2 * (board - 1).
  std::string info(406, '\0');
  // Numbers start at 10 so that a message number cannot be mistaken for a record position, which
  // starts at 0.
  Put16(info, 0, 10);
  Put16(info, 2, 12);
  Put16(info, 4, 3);
  Put16(info, 6 + 2 * 0, 2);  // board 1
  Put16(info, 6 + 2 * 4, 1);  // board 5
  test::WriteBytes(t.File("MSGINFO.BBS"), info);

  std::string idx;
  // Record k of MSGIDX, MSGTOIDX and MSGHDR describes the same message, so the three lists here
  // must keep the same order.
  for (auto [num, board] : std::vector<std::pair<unsigned, unsigned>>{{10, 1}, {11, 5}, {12, 1}}) {
    std::string r(3, '\0');
    Put16(r, 0, num);
    r[2] = static_cast<char>(board);
    idx += r;
  }
  test::WriteBytes(t.File("MSGIDX.BBS"), idx);

  std::string toidx;
  for (const char* name : {"Sysop", "John Doe", "sysop"}) {
    std::string r(36, '\0');
    PutCounted(r, 0, name);
    toidx += r;
  }
  test::WriteBytes(t.File("MSGTOIDX.BBS"), toidx);

  // The messages take the blocks in turn: 10 has blocks 0 and 1, 11 has block 2, 12 has block 3.
  // That makes the four blocks written at the end.
  std::string hdr = HandHeaderBytes({10, 0, 2, 0, 0, 0, 64, 0, 1, "09:15", "11-30-96", "Sysop",
                                     "Jane User", "Two blocks"});
  hdr += HandHeaderBytes({11, 2, 1, 280, 5, 2, 64 | 4 | 2, 1 | 8, 5, "23:59", "12-31-99",
                          "John Doe", "Sysop", "Netmail"});
  hdr += HandHeaderBytes({12, 3, 1, 0, 0, 0, 64 | 32, 0, 1, "00:00", "01-01-05", "sysop",
                          "Jim", "Full block"});
  // Bytes after a counted length carry no meaning; a BBS may leave old text there.
  hdr[187 * 2 + 115 + 10] = 'G';
  // The stray 'G' is at offset 125 of the third header: the subject's length byte at 114, ten
  // characters from 115 to 124, then the first byte behind them.
  test::WriteBytes(t.File("MSGHDR.BBS"), hdr);

  // The word "World" is split between the first two blocks, and "End" has no CR. The last block is
  // full and has no CR at all, so both the joining and the closing rules of the reader are put to
  // use.
  test::WriteBytes(t.File("MSGTXT.BBS"), Block("Hello\rWor") + Block("ld\rEnd") +
                                             Block("One line\r") + Block(std::string(255, 'y')));
}

TEST(HudsonRecords, SizesArePinned) {
  // Offsets in these tests are written with plain numbers such as 187 * k, so they are valid only
  // while these sizes hold.
  EXPECT_EQ(kHudsonHeaderSize, 187u);
  EXPECT_EQ(kHudsonInfoSize, 406u);
  EXPECT_EQ(kHudsonIndexSize, 3u);
  EXPECT_EQ(kHudsonToIndexSize, 36u);
  EXPECT_EQ(kHudsonBlockSize, 256u);
}

TEST(HudsonRecords, HeaderRoundTripKeepsEveryByte) {
  std::string bytes = HandHeaderBytes({11, 2, 1, 280, 5, 2, 70, 9, 5, "23:59", "12-31-99",
                                       "John Doe", "Sysop", "Netmail"});
  bytes[25] = static_cast<char>(0xF9);  // unused network bits set
  // The addressee's characters start at 43 and "John Doe" takes 8, so the 'Q' at 54 is inside the
  // field but behind the name. The name must come out without it, and the encoded record must
  // still contain it.
  bytes[43 + 8 + 3] = 'Q';             // garbage after the addressee's length
  const HudsonHeader h = HudsonHeader::Decode(AsBytes(bytes)).value();
  EXPECT_EQ(h.number, 11);
  EXPECT_EQ(h.firstBlock, 2);
  EXPECT_EQ(h.destNet, 280);
  EXPECT_EQ(h.destNode, 5);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.origNet, 280);
  EXPECT_EQ(h.netAttr, 0xF9);
  EXPECT_EQ(h.board, 5);
  EXPECT_EQ(h.toName, "John Doe");
  EXPECT_EQ(h.postDate, "12-31-99");
  // Starting from zeros, the 'Q' and the high bits of byte 25 can only come from the decoded
  // header.
  std::string out(187, '\0');
  h.Encode(reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out, bytes);
}

TEST(HudsonRecords, InfoAndIndexCodecs) {
  HudsonInfo info;
  info.lowest = 3;
  info.highest = 0x1234;
  info.total = 7;
  // Index 199 is board 200, whose word at 6 + 2 * 199 = 404 is the last of the record. Counting
  // boards from the wrong base would write past the end or leave it zero.
  info.perBoard[199] = 0xBEEF;
  std::string b(406, '\0');
  info.Encode(reinterpret_cast<uint8_t*>(b.data()));
  EXPECT_EQ(Get16(b, 2), 0x1234u);
  EXPECT_EQ(Get16(b, 404), 0xBEEFu);
  EXPECT_EQ(HudsonInfo::Decode(AsBytes(b)).value().perBoard[199], 0xBEEF);

  uint8_t r[3];
  // The low byte comes first: 0x0201 is stored as 1, 2.
  HudsonIndex{0x0201, 200}.Encode(r);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], 200);
}

// Every record decoder of the message bases answers a span one byte short of its record
// with nothing, and takes a whole one.
TEST(MessageRecords, DecodersRefuseASpanOneByteShort) {
  // The decoders return different types. Lambdas without captures turn into plain function
  // pointers, so one table can hold them all and report only whether a value came back.
  struct Case {
    const char* what;
    size_t size;
    bool (*decodes)(std::span<const uint8_t>);
  };
  const Case cases[] = {
      {"MSGHDR.BBS", kHudsonHeaderSize,
       [](std::span<const uint8_t> b) { return HudsonHeader::Decode(b).has_value(); }},
      {"MSGINFO.BBS", kHudsonInfoSize,
       [](std::span<const uint8_t> b) { return HudsonInfo::Decode(b).has_value(); }},
      {"MSGIDX.BBS", kHudsonIndexSize,
       [](std::span<const uint8_t> b) { return HudsonIndex::Decode(b).has_value(); }},
      {"MSGTOIDX.BBS", kHudsonToIndexSize,
       [](std::span<const uint8_t> b) { return HudsonToIndex::Decode(b).has_value(); }},
      {"MSGH", kEzycomHeaderSize,
       [](std::span<const uint8_t> b) { return EzycomHeader::Decode(b).has_value(); }},
      {"MSGFAST.BBS", kEzycomFastSize,
       [](std::span<const uint8_t> b) { return EzycomFastRecord::Decode(b).has_value(); }},
      {"*.MSG", kStoredHeaderSize,
       [](std::span<const uint8_t> b) { return DecodeStoredHeader(b).has_value(); }},
  };
  // The contents play no part, only the length does. The buffer must be at least as long as the
  // largest record, because first() may not ask for more than the span has.
  const std::string bytes(512, '\x23');
  for (const Case& c : cases) {
    EXPECT_FALSE(c.decodes(AsBytes(bytes).first(c.size - 1))) << c.what;
    EXPECT_TRUE(c.decodes(AsBytes(bytes).first(c.size))) << c.what;
  }
}

TEST(HudsonHandMade, OlvexReadsInfoHeadersAndTexts) {
  BaseRun t;
  WriteHandBase(t);
  HudsonBase base(t.run);
  base.OpenHudson();
  EXPECT_EQ(base.Info().lowest, 10);
  EXPECT_EQ(base.Info().highest, 12);
  EXPECT_EQ(base.Info().total, 3);
  EXPECT_EQ(base.Info().perBoard[4], 1);
  EXPECT_EQ(base.IndexCount(), 3u);

  HudsonHeader h;
  // The argument is the position in the file, counted from 0, not the message number: position 1
  // holds message 11.
  ASSERT_TRUE(base.ReadHudsonHeader(1, h));
  EXPECT_EQ(h.number, 11);
  EXPECT_EQ(h.destNet, 280);
  EXPECT_EQ(h.destNode, 5);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.msgAttr, 64 | 4 | 2);
  EXPECT_EQ(h.netAttr, 1 | 8);
  EXPECT_EQ(h.board, 5);
  EXPECT_EQ(h.postTime, "23:59");
  EXPECT_EQ(h.fromName, "Sysop");
  EXPECT_EQ(h.subject, "Netmail");

  // A line crossing a block boundary becomes two entries, the first without CR; the last
  // line of the last block gets a CR.
  ASSERT_TRUE(base.ReadHudsonHeader(0, h));
  // Set after the base was opened, to show that the flag is looked up when the text is read.
  t.run.hardReturn = false;
  LineList lines = base.ReadHudsonText(h);
  // Block 0 ends inside "World", which closes an entry there: "Wor" stays without a CR because
  // block 1 follows, and "ld" begins the next one. "End" is the last text of the last block and so
  // receives a CR.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Hello\r");
  EXPECT_EQ(lines[1].text, "Wor");
  EXPECT_EQ(lines[2].text, "ld\r");
  EXPECT_EQ(lines[3].text, "End\r");
  for (const MessageLine& l : lines) EXPECT_FALSE(l.hardReturn);  // the run's setting

  // A full block of 255 characters without CR: entries of 100, 100 and 55 + CR.
  ASSERT_TRUE(base.ReadHudsonHeader(2, h));
  t.run.hardReturn = true;
  lines = base.ReadHudsonText(h);
  // Entries are cut at 100 characters, so 255 give 100, 100 and 55. The CR is added to the last
  // one only.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, std::string(100, 'y'));
  EXPECT_EQ(lines[2].text, std::string(55, 'y') + "\r");

  EXPECT_TRUE(base.ReadHudsonText(HudsonHeader{}).empty());  // no blocks: no lines
}

TEST(HudsonHandMade, AppendFollowsTheBbsRecords) {
  BaseRun t;
  WriteHandBase(t);
  HudsonBase base(t.run);
  base.OpenHudson();
  HudsonHeader h = LocalHeader(5, "All", "Hi");
  // The header is passed by reference: the number and first block given to the message are read
  // from h below.
  ASSERT_TRUE(base.AppendHudson(h, TextOf(3)));
  base.CloseHudson();
  // MSGINFO's highest number 12 leads to 13, while the first block comes from the size of MSGTXT,
  // where 0 to 3 are in use.
  EXPECT_EQ(h.number, 13);
  EXPECT_EQ(h.firstBlock, 4);
  const std::string info = t.Bytes("MSGINFO.BBS");
  EXPECT_EQ(Get16(info, 0), 10u);
  EXPECT_EQ(Get16(info, 2), 13u);
  EXPECT_EQ(Get16(info, 4), 4u);
  // Board 5 goes from 1 to 2 and board 1 keeps its 2, so only the counter of the message's own
  // board moves.
  EXPECT_EQ(Get16(info, 6 + 2 * 4), 2u);
  EXPECT_EQ(Get16(info, 6), 2u);
  // Offset 9 skips three records. The length 3 is needed because the literal contains a zero byte,
  // at which the string would otherwise end.
  EXPECT_EQ(t.Bytes("MSGIDX.BBS").substr(9), std::string("\x0d\x00\x05", 3));
}

// ---- a base written by Olvex, read back at the offsets of the MSG*.BBS layouts ------------

TEST(HudsonWritten, IndependentReaderSeesEveryField) {
  BaseRun t;
  t.CreateHudson();
  // A fixed clock makes the posting time predictable: it must appear as "12-20-26" and "21:07",
  // without the seconds.
  t.run.sysclock = SystemClock::Fixed({2026, 12, 20, 0, 21, 7, 42});
  HudsonHeader h = LocalHeader(7, "Jane User", "Greetings");
  h.msgAttr = kMsgLocal | kMsgPrivate;
  h.destNet = 280;
  h.destNode = 5;
  h.destZone = 2;
  // "joined " has no hard return, so it is stored together with "second" as one line with one CR.
  LineList text{{"First line", true, true}, {"joined ", false, true}, {"second", true, true}};
  WriteToMessageBase(t.run, h, text);
  EXPECT_FALSE(t.run.nothingSent);

  const std::string idx = t.Bytes("MSGIDX.BBS");
  const std::string to = t.Bytes("MSGTOIDX.BBS");
  const std::string hdr = t.Bytes("MSGHDR.BBS");
  const std::string txt = t.Bytes("MSGTXT.BBS");
  const std::string info = t.Bytes("MSGINFO.BBS");
  ASSERT_EQ(idx.size(), 3u);
  ASSERT_EQ(to.size(), 36u);
  ASSERT_EQ(hdr.size(), 187u);
  ASSERT_EQ(txt.size(), 256u);
  EXPECT_EQ(Get16(idx, 0), 1u);
  EXPECT_EQ(static_cast<uint8_t>(idx[2]), 7);
  EXPECT_EQ(GetCounted(to, 0), "Jane User");
  EXPECT_EQ(Get16(hdr, 0), 1u);     // number
  EXPECT_EQ(Get16(hdr, 2), 0u);     // previous reply
  EXPECT_EQ(Get16(hdr, 8), 0u);     // first block
  EXPECT_EQ(Get16(hdr, 10), 1u);    // block count
  EXPECT_EQ(Get16(hdr, 12), 280u);  // destination net
  EXPECT_EQ(Get16(hdr, 14), 5u);
  EXPECT_EQ(static_cast<uint8_t>(hdr[20]), 2);
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kMsgLocal | kMsgPrivate);
  EXPECT_EQ(static_cast<uint8_t>(hdr[26]), 7);
  EXPECT_EQ(GetCounted(hdr, 27), "21:07");
  EXPECT_EQ(GetCounted(hdr, 33), "12-20-26");
  EXPECT_EQ(GetCounted(hdr, 42), "Jane User");
  EXPECT_EQ(GetCounted(hdr, 78), "John Sysop");
  EXPECT_EQ(GetCounted(hdr, 114), "Greetings");
  EXPECT_EQ(GetCounted(txt, 0), "First line\rjoined second\r");
  EXPECT_EQ(Get16(info, 0), 1u);
  EXPECT_EQ(Get16(info, 2), 1u);
  EXPECT_EQ(Get16(info, 4), 1u);
  // Board 7's counter is the seventh after three leading words: 6 + 2 * 6 = 18.
  EXPECT_EQ(Get16(info, 6 + 2 * 6), 1u);
}

TEST(HudsonWritten, HighestKeptWhenTotalIsZero) {
  BaseRun t;
  t.CreateHudson();
  std::string info(406, '\0');
  // This is how a base looks when its messages are gone but its numbering is not. The next number
  // must be 501; starting again at 1 would give out old numbers twice.
  Put16(info, 2, 500);  // highest 500, total 0
  test::WriteBytes(t.File("MSGINFO.BBS"), info);
  WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(5));
  const std::string after = t.Bytes("MSGINFO.BBS");
  EXPECT_EQ(Get16(t.Bytes("MSGHDR.BBS"), 0), 501u);
  EXPECT_EQ(Get16(after, 0), 501u);
  EXPECT_EQ(Get16(after, 2), 501u);
  EXPECT_EQ(Get16(after, 4), 1u);
}

// The lowest number becomes the new one when the base held no message before (whatever
// lowest number MSGINFO still carries) or when MSGINFO has no lowest number.
TEST(HudsonWritten, LowestNumberAfterAnAppend) {
  const struct {
    unsigned lowest, highest, total, wantLowest;
  } cases[] = {
      {300, 500, 0, 501},  // emptied base with a stale lowest number
      {0, 12, 3, 13},      // messages, but no lowest number
      {10, 12, 3, 10},     // neither: the lowest stays
  };
  for (const auto& c : cases) {
    BaseRun t;
    t.CreateHudson();
    std::string info(406, '\0');
    Put16(info, 0, c.lowest);
    Put16(info, 2, c.highest);
    Put16(info, 4, c.total);
    test::WriteBytes(t.File("MSGINFO.BBS"), info);
    // The index file is empty in all three cases, even where the total says 3, so both the new
    // number and the new total must come from MSGINFO and not from counting records.
    WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(5));
    const std::string after = t.Bytes("MSGINFO.BBS");
    EXPECT_EQ(Get16(after, 0), c.wantLowest) << c.lowest << "/" << c.highest << "/" << c.total;
    EXPECT_EQ(Get16(after, 2), c.highest + 1);
    EXPECT_EQ(Get16(after, 4), c.total + 1);
  }
}

TEST(HudsonWritten, TextBlocksFillTo255) {
  // characters of text (CR included) -> lengths of the blocks
  const std::vector<std::pair<size_t, std::vector<size_t>>> cases = {
      {1, {1}}, {255, {255}}, {256, {255, 1}}, {510, {255, 255}}, {511, {255, 255, 1}}};
  // A block takes 255 characters and the CR counts as one. With 256 the CR alone falls into a
  // second block of length 1, while 255 and 510 must not leave an empty block at the end.
  for (const auto& [chars, lengths] : cases) {
    BaseRun t;
    t.CreateHudson();
    // One less than chars, because the hard return adds the CR.
    WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(chars - 1));
    const std::string hdr = t.Bytes("MSGHDR.BBS");
    const std::string txt = t.Bytes("MSGTXT.BBS");
    ASSERT_EQ(Get16(hdr, 10), lengths.size()) << chars;
    ASSERT_EQ(txt.size(), 256 * lengths.size()) << chars;
    std::string all;
    for (size_t b = 0; b < lengths.size(); ++b) {
      EXPECT_EQ(static_cast<uint8_t>(txt[256 * b]), lengths[b]) << chars << " block " << b;
      all += GetCounted(txt, 256 * b);
    }
    EXPECT_EQ(all, std::string(chars - 1, 'x') + "\r");
  }
}

TEST(HudsonWritten, EmptyTextHasNoBlocks) {
  BaseRun t;
  t.CreateHudson();
  // An empty list is not the same as one blank line: TextOf(0) would store a CR and take up a
  // block. Here the header and index entry are written and MSGTXT does not grow.
  WriteToMessageBase(t.run, LocalHeader(1, "All", "Subject only"), {});
  EXPECT_EQ(t.Bytes("MSGHDR.BBS").size(), 187u);
  EXPECT_EQ(Get16(t.Bytes("MSGHDR.BBS"), 10), 0u);
  EXPECT_TRUE(t.Bytes("MSGTXT.BBS").empty());
}

TEST(HudsonWritten, PostingDateOfYear05) {
  BaseRun t;
  t.CreateHudson();
  t.run.sysclock = SystemClock::Fixed({2005, 3, 7, 1, 14, 5, 9});
  WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(1));
  const std::string hdr = t.Bytes("MSGHDR.BBS");
  // The year has two digits, and month, day and year are padded with zeros: 2005 becomes "05", not
  // "5" or "105".
  EXPECT_EQ(GetCounted(hdr, 33), "03-07-05");
  EXPECT_EQ(GetCounted(hdr, 27), "14:05");
}

// Messages of one text split by WriteToMessageBase, as their texts.
std::vector<std::string> HudsonTexts(BaseRun& t) {
  // Reads through a HudsonBase of its own, so it sees what reached the files and not the state of
  // the writer.
  HudsonBase base(t.run);
  base.OpenHudson();
  std::vector<std::string> out;
  for (uint32_t k = 0; k < base.IndexCount(); ++k) {
    HudsonHeader h;
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a vector
    // cannot do.
    EXPECT_TRUE(base.ReadHudsonHeader(k, h));
    std::string s;
    for (const MessageLine& l : base.ReadHudsonText(h)) s += l.text;
    out.push_back(s);
  }
  return out;
}

TEST(HudsonWritten, SeventyThousandCharactersMakeThreeMessages) {
  BaseRun t;
  t.CreateHudson();
  LineList text;
  // 69 characters and a CR make 70 bytes per line, 70000 in all. The letter changes with the line,
  // so a lost or repeated line shows in the comparison.
  for (int i = 0; i < 1000; ++i) text.push_back({std::string(69, 'a' + i % 26), true, true});
  WriteToMessageBase(t.run, LocalHeader(3, "All", "Long"), text);

  const std::string idx = t.Bytes("MSGIDX.BBS");
  ASSERT_EQ(idx.size(), 9u);
  EXPECT_EQ(Get16(idx, 0), 1u);
  EXPECT_EQ(Get16(idx, 3), 2u);
  EXPECT_EQ(Get16(idx, 6), 3u);
  const std::string hdr = t.Bytes("MSGHDR.BBS");
  // Each part is a full message with its own number and header, but subject and board are repeated
  // so that the parts stay together for the reader.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(GetCounted(hdr, 187 * k + 114), "Long");
    EXPECT_EQ(static_cast<uint8_t>(hdr[187 * k + 26]), 3);
  }
  const std::string info = t.Bytes("MSGINFO.BBS");
  EXPECT_EQ(Get16(info, 4), 3u);
  EXPECT_EQ(Get16(info, 6 + 2 * 2), 3u);

  // 69 characters per line: the sum passes 32000 after line 464 (32016).
  std::vector<std::string> texts = HudsonTexts(t);
  ASSERT_EQ(texts.size(), 3u);
  const std::string continued = "\r\rContinued in next message...\r";
  const std::string continuation = "Continuation of previous message...\r\r";
  std::string whole;
  for (const MessageLine& l : text) whole += l.text + "\r";
  // The limit counts the 69 characters of a line, but the stored part includes the CRs: 463 lines
  // are 31947 and do not pass 32000, 464 are 32016, and they take 464 * 70 = 32480 bytes. Two such
  // parts leave 72 lines for the third.
  const size_t part = 464 * 70;
  EXPECT_EQ(texts[0], whole.substr(0, part) + continued);
  EXPECT_EQ(texts[1], continuation + whole.substr(part, part) + continued);
  EXPECT_EQ(texts[2], continuation + whole.substr(2 * part));
}

TEST(HudsonWritten, TextEndingAtTheLimitMakesNoEmptyPart) {
  BaseRun t;
  t.CreateHudson();
  LineList text(321, MessageLine{std::string(100, 'z'), true, true});  // 32100 > 32000 at the end
  WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), text);
  std::vector<std::string> texts = HudsonTexts(t);
  ASSERT_EQ(texts.size(), 1u);
  // No line follows the one that crossed the limit: no notice promises a next message.
  std::string expected;
  for (int i = 0; i < 321; ++i) expected += std::string(100, 'z') + "\r";
  EXPECT_EQ(texts[0], expected);
}

TEST(HudsonWritten, BoardOutsideTheBaseIsRefusedBeforeWriting) {
  // Boards run from 1 to 200, so 0 and 201 are the nearest wrong ones. 300 matters because the
  // board is stored in a byte: cut to 8 bits it would become 44, a valid board.
  for (int board : {0, 201, 300, -1}) {
    BaseRun t;
    t.CreateHudson();
    try {
      WriteToMessageBase(t.run, LocalHeader(board, "All", "x"), TextOf(10));
      ADD_FAILURE() << "board " << board << " was accepted";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.code, 2);
    }
    EXPECT_NE(t.screen.str().find("Could not process board " + std::to_string(board) +
                                  " of the message base."),
              std::string::npos);
    EXPECT_TRUE(t.Bytes("MSGIDX.BBS").empty());
    EXPECT_TRUE(t.Bytes("MSGTXT.BBS").empty());
    // The refusal must come before the first change. MSGINFO keeps all its zeros, so no number is
    // used up and no counter is raised.
    EXPECT_EQ(t.Bytes("MSGINFO.BBS"), std::string(406, '\0'));
  }
}

TEST(HudsonWritten, MissingFileEndsWithError2) {
  // Each of the five files is removed in turn, because a message touches them all and one missing
  // file must stop the append.
  for (const char* missing : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    BaseRun t;
    t.CreateHudson();
    std::filesystem::remove(t.File(missing));
    try {
      WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(10));
      ADD_FAILURE() << missing;
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.code, 2);
    }
    EXPECT_NE(t.screen.str().find("Could not process Message base files."), std::string::npos);
    // A file opened in a mode that creates it would turn the error into an empty file, and the
    // next run would take the base as complete.
    EXPECT_FALSE(std::filesystem::exists(t.File(missing)));  // nothing created
  }
}

TEST(HudsonWritten, FullTextFileEndsWithError2) {
  // Text blocks are counted by a word: a message must fit below block 65536.
  for (auto [blocks, chars, fits] : std::vector<std::tuple<int, size_t, bool>>{
           {65535, 254, true}, {65535, 255, false}, {65536, 10, false}}) {
    BaseRun t;
    t.CreateHudson();
    // Blocks 0 to 65534 are taken in the first two cases, leaving one free. 254 characters and a
    // CR fill it exactly; 255 and a CR need two blocks. In the third case even a short text finds
    // no block. The file is extended without writing its 16 MB.
    std::filesystem::resize_file(t.File("MSGTXT.BBS"), 256u * blocks);  // sparse
    bool ended = false;
    try {
      WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(chars));
    } catch (const RunEnd& e) {
      ended = true;
      EXPECT_EQ(e.code, 2);
    }
    EXPECT_EQ(ended, !fits) << blocks << " " << chars;
    // A refused message must leave no index record, so the room in MSGTXT has to be checked before
    // the index is written.
    EXPECT_EQ(t.Bytes("MSGIDX.BBS").size(), fits ? 3u : 0u);
    if (fits) {
      // 65535 is the highest value a word can hold, so this is the last possible first block.
      EXPECT_EQ(Get16(t.Bytes("MSGHDR.BBS"), 8), 65535u);
    } else {
      EXPECT_NE(t.LogText().find("MSGTXT.BBS is full"), std::string::npos);
    }
  }
}

TEST(HudsonWritten, StoredDosPathIsTranslated) {
  BaseRun t;
  t.CreateHudson();
  // The variable maps drive M to the temporary directory. It must stay in scope until
  // WriteToMessageBase has translated the path.
  test::ScopedEnv drives("OLVEX_DRIVES", "M=" + t.tmp.path());
  // The path has a small 'm' and backslashes although the mapping has a capital: the drive letter
  // must match in either case.
  t.run.cfg.SetPath(cfg::kMessageBasePath, "m:\\MB\\");
  WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(10));
  EXPECT_EQ(t.Bytes("MSGHDR.BBS").size(), 187u);
}

// ---- damaged files ------------------------------------------------------------------------

TEST(HudsonDamaged, HeaderCutShortIsReportedAndSkipped) {
  BaseRun t;
  WriteHandBase(t);
  std::string hdr = t.Bytes("MSGHDR.BBS");
  // Two whole headers stay and the third keeps 100 of its 187 bytes, while MSGIDX still lists
  // three messages.
  test::WriteBytes(t.File("MSGHDR.BBS"), hdr.substr(0, 187 * 2 + 100));
  HudsonBase base(t.run);
  base.OpenHudson();
  HudsonHeader h;
  // The damage at the end must not affect the records before it. A position far beyond the file,
  // 60000, is answered with false in the same way as the cut one.
  EXPECT_TRUE(base.ReadHudsonHeader(1, h));
  EXPECT_EQ(h.number, 11);
  EXPECT_FALSE(base.ReadHudsonHeader(2, h));
  EXPECT_FALSE(base.ReadHudsonHeader(60000, h));
  EXPECT_NE(t.LogText().find("Message header 2 of MSGHDR.BBS is missing or cut short"),
            std::string::npos);
  EXPECT_NE(t.LogText().find("MSGHDR.BBS ends in a partial record"), std::string::npos);
}

TEST(HudsonDamaged, TextCutShortIsReadAsFarAsItGoes) {
  BaseRun t;
  WriteHandBase(t);
  // Message 10 claims blocks 0..1; only block 0 and half of block 1 remain.
  test::WriteBytes(t.File("MSGTXT.BBS"), t.Bytes("MSGTXT.BBS").substr(0, 256 + 100));
  HudsonBase base(t.run);
  base.OpenHudson();
  HudsonHeader h;
  ASSERT_TRUE(base.ReadHudsonHeader(0, h));
  LineList lines = base.ReadHudsonText(h);
  // Only whole blocks are used. The remaining 100 bytes of block 1 would still contain "ld\rEnd",
  // but they are left out. "Wor" is now the last text that was read, so it gets the closing CR it
  // did not have in the complete base.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Hello\r");
  EXPECT_EQ(lines[1].text, "Wor\r");
  EXPECT_NE(t.LogText().find("Text of message 10 in MSGTXT.BBS is cut short"), std::string::npos);

  // Starting past the end gives an empty list, not an error that ends the run.
  h.firstBlock = 60000;  // far past the end
  EXPECT_TRUE(base.ReadHudsonText(h).empty());
}

TEST(HudsonDamaged, AppendAfterPartialRecordsKeepsRecordsAligned) {
  BaseRun t;
  WriteHandBase(t);
  // A crash left half an index record and half a text block at the ends.
  test::WriteBytes(t.File("MSGIDX.BBS"), t.Bytes("MSGIDX.BBS") + "\x01");
  // MSGTXT now has 4 * 256 + 4 bytes and MSGIDX 3 * 3 + 1, so neither ends on a record boundary.
  test::WriteBytes(t.File("MSGTXT.BBS"), t.Bytes("MSGTXT.BBS") + "junk");
  WriteToMessageBase(t.run, LocalHeader(1, "All", "x"), TextOf(3));
  const std::string idx = t.Bytes("MSGIDX.BBS");
  // The tenth byte is overwritten: the new record starts at 9 and the file ends at 12. Written
  // behind the stray byte, this and every later record would be read one byte off.
  ASSERT_EQ(idx.size(), 12u);
  EXPECT_EQ(Get16(idx, 9), 13u);
  EXPECT_EQ(Get16(t.Bytes("MSGHDR.BBS"), 187 * 3 + 8), 4u);  // block 4, over the partial one
  // Block 4 starts at 1024, over "junk", and the file grows to 1280 bytes. A block is written in
  // full even for a text of 4 characters.
  EXPECT_EQ(t.Bytes("MSGTXT.BBS").size(), 256u * 5);
  EXPECT_NE(t.LogText().find("MSGIDX.BBS ends in a partial record"), std::string::npos);
}

}  // namespace
}  // namespace olvex
