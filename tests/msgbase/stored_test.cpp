// The netmail folder: numbering, the message file format, continuation, attaches, the scan
// and the text reader. Files written by the folder code are checked with a small FTS-0001
// reader of this test's own; scan fixtures are built from the same layout by hand.
#include "msgbase/stored.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "config/clock.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "msgbase/lines.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedCwd;
using test::TempDir;
using test::Get16;
using test::Put16;
using test::WriteBytes;

// ---- FTS-0001 stored message, read and built from the standard's offsets ----------------
// A fixed field up to its first NUL (or its full width).
std::string Field(const std::string& b, size_t off, size_t n) {
  std::string f = b.substr(off, n);
  return f.substr(0, f.find('\0'));
}

struct FtsMessage {
  std::string from, to, subject, date;
  uint16_t timesRead, destNode, origNode, cost, origNet, destNet, destZone, origZone,
      destPoint, origPoint, replyTo, attribute, nextReply;
  std::string text;  // up to the terminating NUL
  bool terminated;   // a NUL ends the text
};

FtsMessage ParseFts(const std::string& b) {
  FtsMessage m{};
  EXPECT_GE(b.size(), 190u);
  if (b.size() < 190) return m;
  m.from = Field(b, 0, 36);
  m.to = Field(b, 36, 36);
  m.subject = Field(b, 72, 72);
  m.date = Field(b, 144, 20);
  m.timesRead = Get16(b, 164);
  m.destNode = Get16(b, 166);
  m.origNode = Get16(b, 168);
  m.cost = Get16(b, 170);
  m.origNet = Get16(b, 172);
  m.destNet = Get16(b, 174);
  m.destZone = Get16(b, 176);
  m.origZone = Get16(b, 178);
  m.destPoint = Get16(b, 180);
  m.origPoint = Get16(b, 182);
  m.replyTo = Get16(b, 184);
  m.attribute = Get16(b, 186);
  m.nextReply = Get16(b, 188);
  const size_t nul = b.find('\0', 190);
  m.terminated = nul != std::string::npos;
  m.text = b.substr(190, (m.terminated ? nul : b.size()) - 190);
  return m;
}

std::string FtsBytes(const std::string& to, uint16_t zone, uint16_t net, uint16_t node,
                     uint16_t point, uint16_t attribute, const std::string& text) {
  std::string b(190, '\0');
  b.replace(0, 6, "Sender");
  b.replace(36, to.size(), to);
  b.replace(72, 4, "Test");
  b.replace(144, 19, "01 Jan 95  12:00:00");
  Put16(b, 166, node);
  Put16(b, 174, net);
  Put16(b, 176, zone);
  Put16(b, 180, point);
  Put16(b, 186, attribute);
  return b + text + std::string(1, '\0');
}

// ---- fixture ------------------------------------------------------------------------------
class StoredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = tmp.path() + "/netmail/";
    fs::create_directory(folder);
    run.cfg.SetPath(cfg::kNetmailPath, folder);
    run.screen = &screen;
    LocalTime t;
    t.year = 2005, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 3;
    run.clock = ClockFromLocal(t);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Write(const LineList& lines, std::string_view letters = "", std::string_view subject = "Hi") {
    WriteStoredMessage(run, "Sysop", "John Doe", subject, {2, 280, 5, 1}, {1, 280, 1, 0},
                       letters, lines);
  }
  LineList Text(std::initializer_list<const char*> texts) {
    LineList list;
    for (const char* t : texts) AppendLine(run, list, t);
    return list;
  }
  int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const RunEnd& e) {
      return e.code;
    }
    return 0;
  }

  TempDir tmp;
  std::string folder;
  olvex::MessageRun run;
  std::ostringstream screen;
};

TEST_F(StoredTest, HeaderCodecReadsTheFtsOffsets) {
  std::string b = FtsBytes("Somebody", 2, 280, 5, 1, 0x0183, "");
  Put16(b, 168, 1);    // origin node
  Put16(b, 172, 281);  // origin net
  Put16(b, 178, 1);    // origin zone
  Put16(b, 182, 7);    // origin point
  Put16(b, 164, 3);    // times read
  b[60] = 'x';          // a byte after the name's NUL: kept, not part of the name
  const auto h = DecodeStoredHeader(AsBytes(b)).value();
  EXPECT_EQ(h.FromName(), "Sender");
  EXPECT_EQ(h.ToName(), "Somebody");
  EXPECT_EQ(h.Subject(), "Test");
  EXPECT_EQ(h.DateTime(), "01 Jan 95  12:00:00");
  EXPECT_EQ(h.Destination(), (NetAddress{2, 280, 5, 1}));
  EXPECT_EQ(h.Origin(), (NetAddress{1, 281, 1, 7}));
  EXPECT_EQ(h.Word(StoredMessageHeader::kTimesRead), 3);
  EXPECT_EQ(h.Attribute(), 0x0183);
  uint8_t out[190];
  EncodeStoredHeader(h, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 190), b.substr(0, 190));
}

TEST(StoredNumbers, AttributeLetters) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"", 256},          {"KPC", 387},           {"CPK", 387}, {"FF", 272},
      {"H", 768},         {"RU", 256 + 2048 + 32768}, {"IDET!", 256}, {"KPPKCC", 387},
  };
  for (auto [letters, want] : cases) EXPECT_EQ(AttributeFromLetters(letters), want) << letters;
}

TEST(StoredNumbers, DateText) {
  const struct {
    LocalTime t;
    const char* want;
  } cases[] = {
      {{2005, 3, 7, 1, 9, 5, 3}, "07 Mar 05  09:05:03"},
      {{1999, 12, 31, 5, 23, 59, 59}, "31 Dec 99  23:59:59"},
      {{2000, 1, 1, 6, 0, 0, 0}, "01 Jan 00  00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(StoredDateText(ClockFromLocal(c.t)), c.want);
}

TEST_F(StoredTest, EmptyFolderGivesTwoThenThree) {
  Write(Text({"one"}));
  Write(Text({"two"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_EQ(run.messageNumber, 3u);
  EXPECT_EQ(ParseFts(ReadBytes(folder + "3.msg")).text, "two\r");
}

TEST_F(StoredTest, HighestNumberAmongNumericNames) {
  struct Case {
    std::vector<std::string> files, dirs;
    uint32_t want;  // the highest number; 1 when there is none
  };
  const Case cases[] = {
      {{"5.MSG", "17.MSG", "README.MSG"}, {}, 17},
      {{"0009.msg", "8.Msg"}, {}, 9},
      {{"3.msg"}, {"40.MSG"}, 40},              // a directory counts like a file
      {{"2a.MSG", "99.TXT", "99"}, {}, 1},      // none of these is a message number
      {{"7.1.MSG", "6.MSG"}, {}, 7},            // the base name ends at the first "."
      {{"99999999999.MSG", "4.MSG"}, {}, 4},    // beyond the 32-bit counter
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) WriteBytes(dir / f, "x");
    for (const auto& d : c.dirs) fs::create_directory(dir / d);
    olvex::MessageRun r;
    EXPECT_EQ(FindHighestNumber(r, dir.path() + "/"), c.want) << c.files[0];
    EXPECT_EQ(r.messageNumber, c.want);
  }
}

TEST_F(StoredTest, NextMessageAfterFiveSeventeenAndReadme) {
  for (const char* f : {"5.MSG", "17.MSG", "README.MSG"}) WriteBytes(folder + f, "x");
  Write(Text({"x"}));
  EXPECT_TRUE(fs::exists(folder + "18.msg"));  // lower case for the Linux mailers
  EXPECT_EQ(run.messageNumber, 18u);
}

TEST_F(StoredTest, FolderChangesBetweenMessagesAreSeen) {
  Write(Text({"a"}));  // 2.msg
  WriteBytes(folder + "50.MSG", "mailer's");
  // Another program's change shows in the folder's stamp once the clock has moved on.
  fs::last_write_time(folder, fs::last_write_time(folder) + std::chrono::seconds(2));
  Write(Text({"b"}));
  EXPECT_TRUE(fs::exists(folder + "51.msg"));
  fs::remove(folder + "51.msg");
  fs::remove(folder + "50.MSG");
  fs::last_write_time(folder, fs::last_write_time(folder) + std::chrono::seconds(2));
  Write(Text({"c"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST_F(StoredTest, NumberTakenBeforeOurCreateIsSkippedAndKept) {
  Write(Text({"first"}));  // 2.msg; the folder's number is now known to be 2
  // Another program takes 3 just after our look at the folder: the cached view still says
  // 2 is the highest, as it would in the moment between our scan and our create.
  WriteBytes(folder + "3.MSG", "other program's message");
  ASSERT_TRUE(GetDirectoryStamp(folder, run.folderCache.stamp));
  ASSERT_EQ(run.folderCache.highest, 2u);
  Write(Text({"second"}));
  EXPECT_EQ(ReadBytes(folder + "3.MSG"), "other program's message");
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.MSG", "4.msg"}));
  EXPECT_EQ(ParseFts(ReadBytes(folder + "4.msg")).text, "second\r");
  EXPECT_EQ(run.messageNumber, 4u);
}

TEST_F(StoredTest, HeldMessagesShowOnlyWhenPlacedNumberedInOrderAtThatMoment) {
  std::vector<std::string> visible;
  {
    HeldMessages held(run);
    ASSERT_EQ(run.heldMessages, &held);
    Write(Text({"one"}));
    LineList big;
    for (int i = 0; i < 500; ++i) AppendLine(run, big, std::string(80, 'x'));
    Write(big);  // two parts
    Write(Text({"dropped"}));
    Write(Text({"four"}));
    EXPECT_EQ(held.Count(), 5u);
    held.Discard(3, 4);
    // Nothing is numbered yet: the mailer sees no message, and a number another program
    // takes meanwhile is skipped when the group is placed.
    EXPECT_TRUE(ListDirectory(folder + "*.MSG", 0).empty());
    WriteBytes(folder + "2.MSG", "other program's message");
    PlaceHeldMessages(run, held);
    PlaceHeldMessages(run, held);  // nothing is placed twice
    visible = Names();
    Write(Text({"after"}));  // still held: the group goes on
    EXPECT_EQ(ListDirectory(folder + "*.MSG", 0).size(), 5u);
  }
  EXPECT_EQ(run.heldMessages, nullptr);
  EXPECT_EQ(visible, (std::vector<std::string>{"2.MSG", "3.msg", "4.msg", "5.msg", "6.msg"}));
  EXPECT_EQ(Names(), visible);  // the one held last and never placed went with the group
  EXPECT_EQ(ParseFts(ReadBytes(folder + "3.msg")).text, "one\r");
  EXPECT_EQ(ParseFts(ReadBytes(folder + "5.msg")).text.substr(0, 21), "Continuation of previ");
  EXPECT_EQ(ParseFts(ReadBytes(folder + "6.msg")).text, "four\r");
  Write(Text({"plain"}));  // no group: written at once
  EXPECT_EQ(ParseFts(ReadBytes(folder + "7.msg")).text, "plain\r");
}

TEST_F(StoredTest, WrittenMessageIsAValidFtsMessage) {
  const std::string longName(40, 'N');
  LineList lines = Text({"Hello", "World"});
  run.hardReturn = false;
  AppendLine(run, lines, "soft end");
  WriteStoredMessage(run, longName, "Receiver " + longName, std::string(80, 'S'),
                     {2, 280, 5, 1}, {1, 281, 3, 4}, "KPC", lines);
  const std::string b = ReadBytes(folder + "2.msg");
  const FtsMessage m = ParseFts(b);
  EXPECT_EQ(m.from, std::string(36, 'N'));  // the full field, no NUL inside it
  EXPECT_EQ(b.substr(0, 36), std::string(36, 'N'));
  EXPECT_EQ(m.to, ("Receiver " + longName).substr(0, 36));
  EXPECT_EQ(m.subject, std::string(72, 'S'));
  EXPECT_EQ(m.date, "07 Mar 05  09:05:03");
  EXPECT_EQ(b[163], '\0');
  EXPECT_EQ(m.timesRead, 0);
  EXPECT_EQ(m.cost, 0);
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(m.nextReply, 0);
  EXPECT_EQ(m.destZone, 2);
  EXPECT_EQ(m.destNet, 280);
  EXPECT_EQ(m.destNode, 5);
  EXPECT_EQ(m.destPoint, 1);
  EXPECT_EQ(m.origZone, 1);
  EXPECT_EQ(m.origNet, 281);
  EXPECT_EQ(m.origNode, 3);
  EXPECT_EQ(m.origPoint, 4);
  EXPECT_EQ(m.attribute, 387);
  EXPECT_TRUE(m.terminated);
  EXPECT_EQ(m.text, "Hello\rWorld\rsoft end");
  EXPECT_EQ(b.size(), 190 + m.text.size() + 1);  // nothing after the NUL
  EXPECT_EQ(b.find('\n'), std::string::npos);
  EXPECT_FALSE(run.nothingSent);
}

TEST_F(StoredTest, FortyThousandBytesMakeTwoMessages) {
  LineList lines;
  for (int i = 0; i < 500; ++i) {
    std::string t = "line " + std::to_string(i) + " ";
    AppendLine(run, lines, t + std::string(80 - t.size(), '.'));  // 81 bytes with the CR
  }
  Write(lines, "K", "Big");
  ASSERT_EQ(Names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::string b1 = ReadBytes(folder + "2.msg"), b2 = ReadBytes(folder + "3.msg");
  const FtsMessage m1 = ParseFts(b1), m2 = ParseFts(b2);
  EXPECT_EQ(b1.substr(0, 190), b2.substr(0, 190));  // one header for both parts
  EXPECT_EQ(m2.subject, "Big");
  // The first part closes with the first line that takes it past 32000 bytes.
  const std::string end1 = "\r\rContinued in next message...";
  ASSERT_GE(m1.text.size(), end1.size());
  EXPECT_EQ(m1.text.substr(m1.text.size() - end1.size()), end1);
  EXPECT_EQ(b1.back(), '\0');
  EXPECT_EQ(b1.size(), 190 + 81 * 393 + end1.size() + 1);
  const std::string start2 = "Continuation of previous message...\r\r";
  EXPECT_EQ(m2.text.substr(0, start2.size()), start2);
  EXPECT_TRUE(m2.terminated);
  // Together the parts hold every line once, in order.
  const std::string body = m1.text.substr(0, m1.text.size() - end1.size()) +
                           m2.text.substr(start2.size());
  std::string want;
  for (const auto& l : lines) want += l.text + "\r";
  EXPECT_EQ(body, want);
}

TEST_F(StoredTest, LastLinePastTheLimitMakesNoEmptyContinuation) {
  LineList lines;
  for (int i = 0; i < 393; ++i) AppendLine(run, lines, std::string(80, 'x'));
  Write(lines);  // 190 + 393 * 81 = 32023 bytes after the last line
  EXPECT_EQ(Names(), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(ParseFts(ReadBytes(folder + "2.msg")).text.size(), 393u * 81);
}

// A part closes only once it has passed 32000 bytes (header included): a part of exactly
// 32000 bytes goes on with the next line.
TEST_F(StoredTest, PartOfExactlyThirtyTwoThousandBytesGoesOn) {
  const std::string notice = "\r\rContinued in next message...";
  const struct {
    size_t lastLine;  // characters of the line that ends the first 32000 bytes, or one more
    std::vector<std::string> names;
    size_t firstSize;
  } cases[] = {
      {57, {"2.msg"}, 32000 + 5 + 1},             // then "tail\r" and the NUL
      {58, {"2.msg", "3.msg"}, 32001 + notice.size() + 1},
  };
  for (const auto& c : cases) {
    for (const std::string& n : Names()) fs::remove(folder + n);
    run.folderCache = {};
    LineList lines;
    for (int i = 0; i < 392; ++i) AppendLine(run, lines, std::string(80, 'x'));  // 81 bytes
    AppendLine(run, lines, std::string(c.lastLine, 'y'));  // 190 + 392 * 81 + 58 = 32000
    AppendLine(run, lines, "tail");
    Write(lines);
    EXPECT_EQ(Names(), c.names) << c.lastLine;
    EXPECT_EQ(ReadBytes(folder + "2.msg").size(), c.firstSize) << c.lastLine;
  }
}

TEST_F(StoredTest, EmptyTextIsJustTheNul) {
  Write({});
  const std::string b = ReadBytes(folder + "2.msg");
  EXPECT_EQ(b.size(), 191u);
  EXPECT_EQ(b.back(), '\0');
}

TEST_F(StoredTest, AttachedFilesMustExistAndGetFullPaths) {
  ScopedCwd cwd(tmp.path());
  WriteBytes(tmp / "a.zip", "a");
  WriteBytes(tmp / "b.tic", "b");
  EXPECT_EQ(ErrorOf([&] { Write({}, "FK", "a.zip missing.zip"); }), 25);
  EXPECT_NE(screen.str().find("Attached file (a.zip missing.zip) could not be found."),
            std::string::npos);
  EXPECT_TRUE(Names().empty());  // nothing written for the message

  Write({}, "FK", "  a.zip   b.tic ");
  const FtsMessage m = ParseFts(ReadBytes(folder + "2.msg"));
  EXPECT_EQ(m.subject, tmp.path() + "/a.zip " + tmp.path() + "/b.tic");
  EXPECT_EQ(m.attribute, 256 + 16 + 128);
}

TEST_F(StoredTest, AttachSubjectIsCutToSeventyTwoLessTheLastCharacter) {
  // The full paths are cut to 72 characters and the last one is dropped, as the trailing
  // blank is when nothing was cut: the subject field always keeps a NUL for the mailer.
  ScopedCwd cwd(tmp.path());
  // The first name's full path is 80 characters long, so the cut falls inside it.
  const size_t dirLength = tmp.path().size() + 1;
  const std::string first = std::string(dirLength < 76 ? 76 - dirLength : 1, 'a') + ".zip";
  WriteBytes(tmp / first, "x");
  WriteBytes(tmp / "b.zip", "x");
  Write({}, "F", first + " b.zip");
  const std::string b = ReadBytes(folder + "2.msg");
  const std::string full = tmp.path() + "/" + first + " " + tmp.path() + "/b.zip ";
  ASSERT_NE(full[71], ' ');
  EXPECT_EQ(ParseFts(b).subject, full.substr(0, 71));
  EXPECT_EQ(b[72 + 71], '\0');
}

TEST_F(StoredTest, WithoutFTheSubjectIsTakenAsItIs) {
  Write({}, "K", "a.zip missing.zip");
  EXPECT_EQ(ParseFts(ReadBytes(folder + "2.msg")).subject, "a.zip missing.zip");
}

TEST_F(StoredTest, DosFormFolderAndAttachesOnAMappedDrive) {
  test::ScopedEnv drives("OLVEX_DRIVES", "C=" + tmp.path());
  run.cfg.SetPath(cfg::kNetmailPath, "C:\\NETMAIL\\");  // the directory is "netmail"
  WriteBytes(folder + "7.MSG", "x");
  fs::create_directory(tmp / "files");
  WriteBytes(tmp / "files/report.zip", "z");
  ScopedCwd cwd(tmp / "files");
  Write(Text({"x"}), "F", "REPORT.ZIP");
  EXPECT_EQ(Names(), (std::vector<std::string>{"7.MSG", "8.msg"}));
  const FtsMessage m = ParseFts(ReadBytes(folder + "8.msg"));
  EXPECT_EQ(m.subject, "C:\\files\\REPORT.ZIP");  // directories keep their case on disk
}

TEST_F(StoredTest, MissingFolderIsError19) {
  run.cfg.SetPath(cfg::kNetmailPath, tmp.path() + "/nowhere/");
  EXPECT_EQ(ErrorOf([&] { Write(Text({"x"})); }), 19);
  EXPECT_NE(screen.str().find("Could not create Netmail message."), std::string::npos);
}

TEST_F(StoredTest, StatusLine) {
  run.cfg.SetSwitch(kSwScreenOutput, true);
  const struct {
    int member;
    const char* letters;
    const char* want;
  } cases[] = {
      {-1, "K", "\xFE Writing message to: John Doe at 2:280/5.1\n"},
      {kMemExport, "", "\xFE Exporting message to: John Doe at 2:280/5.1\n"},
      {kMemForwardLocal, "", "\xFE Forwarding message to: John Doe at 2:280/5.1\n"},
      {-1, "P!", "\xFE Writing CCmessage to: John Doe at 2:280/5.1\n"},
  };
  for (const auto& c : cases) {
    run.opts.runSet.Clear();
    if (c.member >= 0) run.opts.runSet.Add(c.member);
    screen.str("");
    Write({}, c.letters);
    EXPECT_EQ(screen.str(), c.want);
  }
  screen.str("");
  WriteStoredMessage(run, "S", "Pointless", "x", {1, 2, 3, 0}, {}, "", {});
  EXPECT_EQ(screen.str(), "\xFE Writing message to: Pointless at 1:2/3\n");
}

// ---- scan -----------------------------------------------------------------------------------
TEST_F(StoredTest, ScanMatchesNetAndNodeOfOwnAddresses) {
  run.cfg.SetAddress(1, {{1, 280, 1, 0}, 0});
  run.cfg.SetAddress(2, {{1, 280, 2, 0}, 0});
  run.cfg.SetAddress(4, {{3, 280, 1, 2}, 0});  // same net and node as 1 in another zone
  WriteBytes(folder + "2.msg", FtsBytes("Me", 1, 280, 1, 0, 0, "hi\r"));
  WriteBytes(folder + "3.MSG", FtsBytes("Me", 1, 280, 2, 0, kStoredReceived | 1, "old\r"));
  WriteBytes(folder + "4.msg", FtsBytes("Me", 1, 280, 2, 0, 0, "").substr(0, 189));
  WriteBytes(folder + "5.msg", FtsBytes("Point", 2, 280, 1, 5, 256, ""));
  WriteBytes(folder + "6.msg", FtsBytes("Other", 1, 999, 1, 0, 0, ""));
  WriteBytes(folder + "7.msg", FtsBytes("Me", 1, 280, 2, 0, 0, "").substr(0, 190));
  WriteBytes(folder + "README.MSG", FtsBytes("Me", 1, 280, 1, 0, 0, ""));
  WriteBytes(folder + "x8.msg", FtsBytes("Me", 1, 280, 1, 0, 0, ""));
  fs::create_directory(folder + "9.MSG");
  fs::create_directory(folder + "10.MSG");
  WriteBytes(folder + "10.MSG/11.MSG", FtsBytes("Me", 1, 280, 1, 0, 0, ""));

  auto matches = ScanStoredMessages(run, folder);
  std::vector<std::pair<uint16_t, uint32_t>> got;
  for (const auto& m : matches) got.emplace_back(m.index, m.number);
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<uint16_t, uint32_t>> want = {
      {1, 2}, {1, 5}, {2, 7}, {4, 2}, {4, 5}};
  EXPECT_EQ(got, want);
  // A message listed for two own addresses is listed in address order.
  for (size_t i = 0; i + 1 < matches.size(); ++i) {
    if (matches[i].number == matches[i + 1].number) {
      EXPECT_LT(matches[i].index, matches[i + 1].index);
    }
  }
}

TEST_F(StoredTest, ScanShowsProgress) {
  run.cfg.SetSwitch(kSwScreenOutput, true);
  run.cfg.SetAddress(1, {{1, 280, 1, 0}, 0});
  WriteBytes(folder + "12.msg", FtsBytes("Me", 1, 280, 1, 0, 0, ""));
  EXPECT_EQ(ScanStoredMessages(run, folder).size(), 1u);
  EXPECT_EQ(screen.str(), "\r\xFE Scanning messages: 12    \n");
}

// ---- reading ----------------------------------------------------------------------------
TEST_F(StoredTest, ReadTextLineEnds) {
  const std::string text = "one\r\ntwo\x8Dthree\rfour";
  WriteBytes(folder + "2.msg", FtsBytes("Me", 1, 1, 1, 0, 0, text) + "after the NUL\r");
  const struct {
    bool hardReturn;
    std::vector<std::string> want;
  } cases[] = {
      {false, {"one", "", "two", "three", "four"}},
      {true, {"one\r", "", "two", "three\r", "four"}},
  };
  for (const auto& c : cases) {
    File f;
    ASSERT_TRUE(f.Open(folder + "2.MSG", File::kRead));
    ASSERT_TRUE(f.Seek(5));  // anywhere: the text starts at 190 whatever the position
    run.hardReturn = c.hardReturn;
    LineList lines;
    ReadStoredText(run, f, lines);
    std::vector<std::string> got;
    for (const auto& l : lines) {
      got.push_back(l.text);
      EXPECT_EQ(l.hardReturn, c.hardReturn);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(StoredTest, ReadTextLongLinesAndEmbeddedBytes) {
  const std::string longLine(300, 'z');
  WriteBytes(folder + "2.msg",
             FtsBytes("Me", 1, 1, 1, 0, 0, longLine + "\r\x01MSGID: 1:2/3 4\r"));
  File f;
  ASSERT_TRUE(f.Open(folder + "2.msg", File::kRead));
  LineList lines;
  run.hardReturn = false;
  ReadStoredText(run, f, lines);
  // 255 characters end a line (entries of 100, 100, 55), the remaining 45 make the next.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text.size(), 100u);
  EXPECT_EQ(lines[2].text.size(), 55u);
  EXPECT_EQ(lines[3].text, std::string(45, 'z'));
  EXPECT_EQ(lines[4].text, "\x01MSGID: 1:2/3 4");
}

TEST_F(StoredTest, ReadHeaderOfShortFileFails) {
  WriteBytes(folder + "2.msg", std::string(100, 'x'));
  File f;
  ASSERT_TRUE(f.Open(folder + "2.msg", File::kRead));
  StoredMessageHeader h;
  EXPECT_FALSE(ReadStoredHeader(f, h));
}

TEST_F(StoredTest, RoundTripAndHeaderRewrite) {
  LineList lines = Text({"\x01INTL 2:280/5 1:280/1", "Body line", ""});
  Write(lines, "P", "Subject");
  File f;
  ASSERT_TRUE(f.Open(StoredMessageName(folder, 2), File::kReadWrite));
  StoredMessageHeader h;
  ASSERT_TRUE(ReadStoredHeader(f, h));
  EXPECT_EQ(h.ToName(), "John Doe");
  EXPECT_EQ(h.Subject(), "Subject");
  EXPECT_EQ(h.Attribute(), 257);
  run.hardReturn = false;
  LineList back;
  ReadStoredText(run, f, back);
  ASSERT_EQ(back.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(back[i].text, lines[i].text);

  h.SetToName("Sysop Name");
  ASSERT_TRUE(WriteStoredHeader(f, h));
  f.Close();
  const FtsMessage m = ParseFts(ReadBytes(folder + "2.msg"));
  EXPECT_EQ(m.to, "Sysop Name");
  EXPECT_EQ(m.from, "Sysop");
  EXPECT_EQ(m.text, "\x01INTL 2:280/5 1:280/1\rBody line\r\r");
}


TEST(FolderCache, WhenTheCachedNumberIsTrusted) {
  constexpr int64_t kSec = 1'000'000'000;
  constexpr int64_t t = 1'700'000'000 * kSec;  // the folder's last change
  DirectoryStamp stamp;
  stamp.device = 1, stamp.inode = 2, stamp.size = 4096, stamp.modifiedNs = t, stamp.changedNs = t;
  MessageRun::FolderNumberCache cache;
  cache.folder = "/fido/netmail/";
  cache.stamp = stamp;
  cache.highest = 40;
  cache.valid = true;
  DirectoryStamp touched = stamp;
  touched.modifiedNs += 1;
  DirectoryStamp laterCtime = stamp;
  laterCtime.changedNs = t + 2 * kSec;

  const struct {
    const char* what;
    bool valid;
    const char* folder;
    DirectoryStamp cached, now;
    int64_t taken, nowNs;
    bool want;
  } cases[] = {
      {"settled stamp, unchanged", true, "/fido/netmail/", stamp, stamp, t + 3 * kSec, t + 100 * kSec, true},
      {"fresh stamp within a burst", true, "/fido/netmail/", stamp, stamp, t + 1000, t + kSec, true},
      {"fresh stamp after a pause", true, "/fido/netmail/", stamp, stamp, t + 1000, t + 3 * kSec, false},
      {"changed stamp", true, "/fido/netmail/", stamp, touched, t + 3 * kSec, t + 4 * kSec, false},
      {"other folder", true, "/fido/other/", stamp, stamp, t + 3 * kSec, t + 4 * kSec, false},
      {"no cache", false, "/fido/netmail/", stamp, stamp, t + 3 * kSec, t + 4 * kSec, false},
      {"ctime counts as the change", true, "/fido/netmail/", laterCtime, laterCtime, t + 3 * kSec,
       t + 5 * kSec, false},
  };
  for (const auto& c : cases) {
    cache.valid = c.valid;
    cache.stamp = c.cached;
    cache.takenNs = c.taken;
    EXPECT_EQ(FolderCacheTrusted(cache, c.folder, c.now, c.nowNs), c.want) << c.what;
  }
}

}  // namespace
}  // namespace olvex
