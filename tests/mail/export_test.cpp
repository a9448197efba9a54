// Netmail export: unsent netmail of the netmail boards written as stored messages and read
// back from their bytes; the attribute letters and the marks written back; the kludges the
// text already carries; what is not exported.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/text.h"
#include "mail/netmail.h"
#include "mail_fixture.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "platform/paths.h"

namespace olvex::test {
namespace {

constexpr uint8_t kUnsentNetmail = kMsgLocal | kMsgNetmail | kMsgUnsentNetmail;  // 70

// A netmail as a BBS user leaves it on a netmail board.
struct BoardNetmail {
  std::string to = "Joe Remote", from = "John Sysop", subject = "Hello";
  NetAddress dest{2, 280, 5, 0};
  uint8_t msgAttr = kUnsentNetmail;
  uint8_t netAttr = 0;
  int board = 1;
  std::string text = "Hi Joe,\rBye\r";
};

std::string Serial(int advance = 0) {
  return HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds + advance));
}

class Export : public MailTest {
 protected:
  void SetUp() override {
    MailTest::SetUp();
    run.opts.runSet.Add(kMemExport);  // as -X selects it
  }
  void AddNetmail(const BoardNetmail& m) {
    HudsonHeader h;
    h.toName = m.to;
    h.fromName = m.from;
    h.subject = m.subject;
    h.destZone = static_cast<uint8_t>(m.dest.zone);
    h.destNet = m.dest.net;
    h.destNode = m.dest.node;
    h.origZone = 2;
    h.origNet = 280;
    h.origNode = 1;
    h.msgAttr = m.msgAttr;
    h.netAttr = m.netAttr;
    h.board = m.board;
    AppendToHudson(h, m.text);
  }
  std::vector<StoredRead> Exported() {
    std::vector<StoredRead> out;
    for (uint32_t n : FolderNumbers()) out.push_back(ReadStored(ReadBytes(Msg(n))));
    return out;
  }
};

TEST_F(Export, UnsentNetmailBecomesAStoredMessageAndIsMarkedSent) {
  AddNetmail({});
  ExportNetmail(run);

  ASSERT_EQ(FolderNumbers(), std::vector<uint32_t>{2});
  const StoredRead s = ReadStored(ReadBytes(Msg(2)));
  EXPECT_EQ(s.from, "John Sysop");
  EXPECT_EQ(s.to, "Joe Remote");
  EXPECT_EQ(s.subject, "Hello");
  EXPECT_EQ(s.dest, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(s.orig, (NetAddress{2, 280, 1, 0}));
  EXPECT_EQ(s.attr, 256);
  EXPECT_EQ(s.date, "17 May 93  12:00:00");  // the MSGID does not move the clock
  EXPECT_EQ(s.text, "\x01INTL 2:280/5 2:280/1\r\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 " +
                        Serial() + "\rHi Joe,\rBye\r");

  const HudsonRead h = ReadHudson(b, 0);
  EXPECT_EQ(h.msgAttr, kMsgLocal | kMsgNetmail);
  EXPECT_EQ(h.netAttr, kNetSent);
  EXPECT_EQ(h.subject, "Hello");
  EXPECT_EQ(h.text, "Hi Joe,\rBye\r");

  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported + StatisticsRecord::kWeek), 1u);
  EXPECT_FALSE(run.nothingSent);
  EXPECT_TRUE(run.hardReturn);
  EXPECT_TRUE(Contains(Screen(), "\xFE Exporting message to: Joe Remote at 2:280/5\n"));
  EXPECT_TRUE(Contains(b.LogText(), "  Exported message for Joe Remote at 2:280/5"));
  EXPECT_TRUE(Contains(b.LogText(), "  Export: 1 msgs exported."));

  // Marked sent: a second run finds nothing.
  ExportNetmail(run);
  EXPECT_EQ(FolderNumbers().size(), 1u);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_TRUE(Contains(b.LogText(), "  Export: 0 msgs exported."));
}

// The letters of the stored message and the marks written back, by the attributes.
struct LetterCase {
  const char* name;
  uint8_t msgAttr, netAttr;
  uint16_t storedAttr;
  uint8_t msgAttrAfter, netAttrAfter;
};

class ExportLetters : public Export, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ExportLetters, LettersAndMarks) {
  const LetterCase& c = GetParam();
  BoardNetmail m;
  m.msgAttr = c.msgAttr;
  m.netAttr = c.netAttr;
  if (c.netAttr & kNetFileAttached) {
    m.subject = b.tmp / "NODELIST.ZIP";
    WriteBytes(m.subject, "zip");
  }
  AddNetmail(m);
  ExportNetmail(run);
  const std::vector<StoredRead> out = Exported();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].attr, c.storedAttr);
  if (c.netAttr & kNetFileAttached) {
    EXPECT_EQ(out[0].subject, FullPath(m.subject));
  }
  const HudsonRead h = ReadHudson(b, 0);
  EXPECT_EQ(h.msgAttr, c.msgAttrAfter);
  EXPECT_EQ(h.netAttr, c.netAttrAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ExportLetters,
    ::testing::Values(
        // Kill when sent: K, and the message is deleted instead of marked sent.
        LetterCase{"KillWhenSent", kUnsentNetmail, kNetKillSent, 256 + 128, 64 + 4 + 1, kNetKillSent},
        LetterCase{"Crash", kUnsentNetmail, kNetCrash, 256 + 2, 64 + 4, kNetCrash | kNetSent},
        LetterCase{"Private", kUnsentNetmail | kMsgPrivate, 0, 256 + 1, 64 + 8 + 4, kNetSent},
        LetterCase{"FileAttached", kUnsentNetmail, kNetFileAttached, 256 + 16, 64 + 4,
                   kNetFileAttached | kNetSent},
        LetterCase{"KillCrashPrivate", kUnsentNetmail | kMsgPrivate, kNetKillSent | kNetCrash,
                   256 + 128 + 2 + 1, 64 + 8 + 4 + 1, kNetKillSent | kNetCrash},
        // Bits of the network attribute without a meaning here stay as they were.
        LetterCase{"OtherBitsKept", kUnsentNetmail, 0xF0, 256, 64 + 4, 0xF0 | kNetSent}),
    [](const ::testing::TestParamInfo<LetterCase>& i) { return i.param.name; });

// Messages of a netmail board that are not to be exported.
struct KeepCase {
  const char* name;
  uint8_t msgAttr, netAttr;
};

class ExportKeeps : public Export, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ExportKeeps, NotExported) {
  BoardNetmail m;
  m.msgAttr = GetParam().msgAttr;
  m.netAttr = GetParam().netAttr;
  AddNetmail(m);
  const std::string before = b.Bytes("MSGHDR.BBS");
  ExportNetmail(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ExportKeeps,
    ::testing::Values(KeepCase{"AlreadySent", kUnsentNetmail, kNetSent},
                      KeepCase{"Deleted", kUnsentNetmail | kMsgDeleted, 0},
                      KeepCase{"NotWrittenHere", kMsgNetmail | kMsgUnsentNetmail, 0},
                      KeepCase{"NotNetmail", kMsgLocal | kMsgUnsentNetmail, 0},
                      KeepCase{"NotUnsent", kMsgLocal | kMsgNetmail, 0}),
    [](const ::testing::TestParamInfo<KeepCase>& i) { return i.param.name; });

TEST_F(Export, MessageOnAnotherBoardIsNotExported) {
  BoardNetmail m;
  m.board = 2;
  AddNetmail(m);
  ExportNetmail(run);
  EXPECT_TRUE(FolderNumbers().empty());
}

// A kludge that the text already carries is not written by the writer again.
struct KludgeCase {
  const char* name;
  std::string text;
  NetAddress own;
  NetAddress dest;       // of the stored message
  std::string expected;  // its whole text
};

class ExportKludges : public Export, public ::testing::WithParamInterface<KludgeCase> {};

TEST_P(ExportKludges, TextKludgesAreKept) {
  const KludgeCase& c = GetParam();
  run.cfg.SetAddress(1, {c.own, 1});
  BoardNetmail m;
  m.text = c.text;
  AddNetmail(m);
  ExportNetmail(run);
  const std::vector<StoredRead> out = Exported();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].dest, c.dest);
  EXPECT_EQ(out[0].orig, c.own);
  EXPECT_EQ(out[0].text, c.expected);
}

const std::string kPid = "\x01PID: Olvex 2.22g1\r";

INSTANTIATE_TEST_SUITE_P(
    Texts, ExportKludges,
    ::testing::Values(
        KludgeCase{"OwnPid", "\x01PID: GoldED 3.0\rHi\r", {2, 280, 1, 0}, {2, 280, 5, 0},
                   "\x01INTL 2:280/5 2:280/1\r\x01MSGID: 2:280/1 " + Serial() +
                       "\r\x01PID: GoldED 3.0\rHi\r"},
        // The point of the TOPT line is the destination's; the writer adds no second one.
        KludgeCase{"ToptFive", "\x01TOPT 5\rHi\r", {2, 280, 1, 0}, {2, 280, 5, 5},
                   "\x01INTL 2:280/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1 " + Serial() +
                       "\r\x01TOPT 5\rHi\r"},
        KludgeCase{"ToptNotANumber", "\x01TOPT five\rHi\r", {2, 280, 1, 0}, {2, 280, 5, 0},
                   "\x01INTL 2:280/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1 " + Serial() +
                       "\r\x01TOPT five\rHi\r"},
        KludgeCase{"OwnIntlAndMsgid", "\x01INTL 2:280/5 2:280/1\r\x01MSGID: 2:280/1 1234\rHi\r",
                   {2, 280, 1, 0}, {2, 280, 5, 0},
                   kPid + "\x01INTL 2:280/5 2:280/1\r\x01MSGID: 2:280/1 1234\rHi\r"},
        // From a point of ours: the writer's FMPT, or none when the text has one.
        KludgeCase{"FromOurPoint", "Hi\r", {2, 280, 1, 7}, {2, 280, 5, 0},
                   "\x01" "FMPT 7\r\x01INTL 2:280/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1.7 " +
                       Serial() + "\rHi\r"},
        KludgeCase{"OwnFmpt", "\x01" "FMPT 7\rHi\r", {2, 280, 1, 7}, {2, 280, 5, 0},
                   "\x01INTL 2:280/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1.7 " + Serial() +
                       "\r\x01" "FMPT 7\rHi\r"}),
    [](const ::testing::TestParamInfo<KludgeCase>& i) { return i.param.name; });

TEST_F(Export, TwoOwnAddressesWithOneBoardExportEachMessageOnce) {
  run.cfg.SetAddress(2, {{1, 100, 5, 0}, 1});
  AddNetmail({});
  ExportNetmail(run);
  EXPECT_EQ(FolderNumbers().size(), 1u);
  EXPECT_TRUE(Contains(b.LogText(), "Export: 1 msgs exported."));
}

TEST_F(Export, MessagesOfOneRunKeepTheirOwnLineEnds) {
  BoardNetmail first, second;
  first.text = "First\r";
  second.text = "Second\rline\r";
  second.dest = {1, 100, 5, 0};
  AddNetmail(first);
  AddNetmail(second);
  ExportNetmail(run);
  const std::vector<StoredRead> out = Exported();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].text.ends_with("\rFirst\r")) << out[0].text;
  // The second from the address closest to its zone (1:100/5 is not one of ours: address 1).
  EXPECT_EQ(out[1].text, "\x01INTL 1:100/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1 " +
                             Serial(1) + "\rSecond\rline\r");
}

// The addressee name is what a user typed: ",", ";", "_" and "@" in it change nothing of
// where the message goes or how.
TEST_F(Export, AddresseeNameIsDataNotAddresseeText) {
  BoardNetmail m;
  m.to = "Doe, John;KC_@list";
  AddNetmail(m);
  ExportNetmail(run);
  const std::vector<StoredRead> out = Exported();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, "Doe, John;KC_@list");
  EXPECT_EQ(out[0].dest, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(out[0].attr, 256);
}

// On the first run of a day the first message is counted into yesterday's counters, which
// the writer then clears; the second counts as today's first.
TEST_F(Export, FirstRunOfADayCountsEachMessageBeforeTheWriterRollsTheDayOver) {
  run.stats.raw[StatisticsRecord::kTodayStamp] = static_cast<uint8_t>(run.clock.dayStamp + 1);
  run.stats.Set(StatisticsRecord::kExported, 5);
  run.stats.Set(StatisticsRecord::kExported + StatisticsRecord::kWeek, 7);
  AddNetmail({});
  AddNetmail({});
  ExportNetmail(run);
  EXPECT_EQ(FolderNumbers().size(), 2u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported + StatisticsRecord::kWeek), 9u);
}

// A defined command line whose day it is not skips the message: it must stay unsent for
// a later run, not be marked sent without being written.
TEST_F(Export, MessageSkippedByTheWeekdayRuleStaysUnsent) {
  AddNetmail({});
  const std::string before = b.Bytes("MSGHDR.BBS");
  run.definitionList = "\x01";
  run.opts.weekdayMask = 1;  // Sundays; the clock says Monday
  ExportNetmail(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported), 0u);
}

TEST_F(Export, WrongDayOnTheRealCommandLineEndsTheRunWithNothingMarked) {
  AddNetmail({});
  const std::string before = b.Bytes("MSGHDR.BBS");
  run.opts.weekdayMask = 1;
  EXPECT_EQ(RunEndCode([&] { ExportNetmail(run); }), 12);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);
}

using EzycomExport = EzycomMailTest;

// A message the user or sysop deleted is not sent, whatever its other bits say.
TEST_F(EzycomExport, DeletedNetmailIsNotExported) {
  run.opts.runSet.Add(kMemExport);
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 5});
  {
    EzycomBoard board(run);
    board.OpenEzycomBoard(5);
    EzycomHeader h;
    h.toName = "Joe Remote";
    h.fromName = "John Sysop";
    h.subject = "Never mind";
    h.destination = {1, 100, 5, 0};
    h.msgAttr = kMsgLocal | kMsgUnsentNetmail | kMsgDeleted;
    ASSERT_EQ(board.AppendEzycom(h, LinesOf("Hi\r")), 1u);
  }
  const std::string before = ReadBytes(b.EzyFile(5, 'H'));
  ExportNetmail(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(ReadBytes(b.EzyFile(5, 'H')), before);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kExported), 0u);
}

TEST_F(EzycomExport, UnsentNetmailOfTheBoardIsExportedAndMarked) {
  run.opts.runSet.Add(kMemExport);
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 5});
  // An address without a netmail board (255) is not scanned: its board has no files.
  run.cfg.SetAddress(2, {{2, 280, 2, 0}, 255});
  {
    EzycomBoard board(run);
    board.OpenEzycomBoard(5);
    EzycomHeader h;
    h.toName = "Joe Remote";
    h.fromName = "John Sysop";
    h.subject = "Hello";
    h.destination = {1, 100, 5, 0};
    h.msgAttr = kMsgLocal | kMsgUnsentNetmail;
    h.netAttr = kNetCrash;
    ASSERT_EQ(board.AppendEzycom(h, LinesOf("\x01TOPT 3\rHi\r")), 1u);
    h.subject = "Sent before";
    h.netAttr = kNetSent;
    ASSERT_EQ(board.AppendEzycom(h, LinesOf("Old\r")), 2u);
  }
  ExportNetmail(run);

  const std::vector<uint32_t> numbers = FolderNumbers();
  ASSERT_EQ(numbers.size(), 1u);
  const StoredRead s = ReadStored(ReadBytes(Msg(numbers[0])));
  EXPECT_EQ(s.subject, "Hello");
  EXPECT_EQ(s.dest, (NetAddress{1, 100, 5, 3}));
  EXPECT_EQ(s.attr, 256 + 2);
  EXPECT_EQ(s.text, "\x01INTL 1:100/5 2:280/1\r" + kPid + "\x01MSGID: 2:280/1 " + Serial() +
                        "\r\x01TOPT 3\rHi\r");
  const EzycomRead h = ReadEzycom(b, 5, 0);
  EXPECT_EQ(h.msgAttr, kMsgLocal);
  EXPECT_EQ(h.netAttr, kNetCrash | kNetSent);
  EXPECT_EQ(h.text, "\x01TOPT 3\rHi\r");
  EXPECT_EQ(ReadEzycom(b, 5, 1).netAttr, kNetSent);
  EXPECT_TRUE(Contains(b.LogText(), "Exported message for Joe Remote at 1:100/5.3"));
}

}  // namespace
}  // namespace olvex::test
