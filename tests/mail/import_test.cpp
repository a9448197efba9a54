// Netmail import: stored messages written by other programs into the netmail boards of a
// Hudson and an Ezycom base, read back record by record; the cases that keep a message in
// the folder; a run stopped between the copy and the delete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "mail/netmail.h"
#include "mail_fixture.h"
#include "msgbase/ezycom.h"

namespace olvex::test {
namespace {

// A text with the usual kludges, a CR LF pair (the LF is no line end of a stored message),
// and a line of 300 characters, which the reader takes in pieces and the base must get whole.
const std::string kLongLine(300, 'x');
const std::string kText = "\x01INTL 2:280/1 2:280/9\r\x01MSGID: 2:280/9 2c4a8f01\rHello there\r\n" +
                          kLongLine + "\rBye\r";
const std::string kTextInBase =
    "\x01INTL 2:280/1 2:280/9\r\x01MSGID: 2:280/9 2c4a8f01\rHello there\r" + kLongLine + "\rBye\r";

StoredFixture Greeting() {
  StoredFixture f;
  f.attr = 1;  // private
  f.text = kText;
  return f;
}

using Import = MailTest;

TEST_F(Import, HandMadeStoredMessageBecomesOneHudsonMessage) {
  PutStored(2, Greeting());
  ImportNetmail(run);

  EXPECT_FALSE(Exists(Msg(2)));
  ASSERT_EQ(HudsonCount(b), 1);
  const HudsonRead m = ReadHudson(b, 0);
  EXPECT_EQ(m.number, 1);
  EXPECT_EQ(m.indexNumber, 1);
  EXPECT_EQ(m.indexBoard, 1);
  EXPECT_EQ(m.toIndex, "John Sysop");
  EXPECT_EQ(m.to, "John Sysop");
  EXPECT_EQ(m.from, "Jane Remote");
  EXPECT_EQ(m.subject, "Greetings");
  EXPECT_EQ(m.destNet, 280);
  EXPECT_EQ(m.destNode, 1);
  EXPECT_EQ(m.origNet, 280);
  EXPECT_EQ(m.origNode, 9);
  EXPECT_EQ(m.destZone, 2);  // of the own address
  EXPECT_EQ(m.origZone, 2);  // from the MSGID line
  EXPECT_EQ(m.msgAttr, 4 + 8);  // netmail, private
  EXPECT_EQ(m.netAttr, 0);
  EXPECT_EQ(m.board, 1);
  EXPECT_EQ(m.text, kTextInBase);

  const std::string info = b.Bytes("MSGINFO.BBS");
  EXPECT_EQ(Get16(info, 0), 1);  // lowest
  EXPECT_EQ(Get16(info, 2), 1);  // highest
  EXPECT_EQ(Get16(info, 4), 1);  // total
  EXPECT_EQ(Get16(info, 6), 1);  // board 1

  EXPECT_EQ(run.stats.Get(StatisticsRecord::kImported), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kImported + StatisticsRecord::kWeek), 1u);
  EXPECT_FALSE(run.nothingSent);
  EXPECT_TRUE(Contains(Screen(), "\xFE Scanning messagebase for messages to import...\n"));
  EXPECT_TRUE(Contains(Screen(), "\n\n\xFE Importing netmail for: John Sysop\n"));
  EXPECT_TRUE(Contains(b.LogText(), "  Imported message for John Sysop"));
  EXPECT_TRUE(Contains(b.LogText(), "  Import: 1 msgs imported."));
}

TEST_F(Import, LogLevelOneLogsOnlyTheSummary) {
  run.cfg.SetByte(cfg::kLogLevel, 1);
  PutStored(2, Greeting());
  ImportNetmail(run);
  EXPECT_FALSE(Contains(b.LogText(), "Imported message for"));
  EXPECT_TRUE(Contains(b.LogText(), "Import: 1 msgs imported."));
}

using EzycomImport = EzycomMailTest;

// The journal a stopped run leaves ("<board> <mark>" lines, made here by hand): a stored
// message whose copy lies behind the mark goes without a second copy; one that differs in
// its text does not count as held.
TEST_F(EzycomImport, JournalOfAStoppedRunKeepsHeldMessagesFromASecondCopy) {
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 5});
  PutStored(7, Greeting());
  ImportNetmail(run);
  ASSERT_EQ(EzycomCount(b, 5), 1);
  PutStored(7, Greeting());  // as if its delete had never come
  StoredFixture changed = Greeting();
  changed.text = kText + "P.S.\r";
  PutStored(8, changed);
  WriteBytes(run.configDir + "Olvex.Imp", "5 0\r\n");
  ImportNetmail(run);
  EXPECT_FALSE(Exists(Msg(7)));
  EXPECT_FALSE(Exists(Msg(8)));
  ASSERT_EQ(EzycomCount(b, 5), 2);
  EXPECT_TRUE(Contains(ReadEzycom(b, 5, 1).text, "P.S.\r"));
  EXPECT_FALSE(Exists(run.configDir + "Olvex.Imp"));
}

TEST_F(EzycomImport, HandMadeStoredMessageBecomesOneMessageOfTheNetmailBoard) {
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 5});
  PutStored(7, Greeting());
  ImportNetmail(run);

  EXPECT_FALSE(Exists(Msg(7)));
  EXPECT_EQ(EzycomCount(b, 1), 0);
  ASSERT_EQ(EzycomCount(b, 5), 1);
  const EzycomRead m = ReadEzycom(b, 5, 0);
  EXPECT_EQ(m.to, "John Sysop");
  EXPECT_EQ(m.from, "Jane Remote");
  EXPECT_EQ(m.subject, "Greetings");
  EXPECT_EQ(m.msgAttr, 4 + 8);
  EXPECT_EQ(m.netAttr, 0);
  EXPECT_EQ(m.dest, NetAddress{});  // addresses of an Ezycom message written here are zero
  EXPECT_EQ(m.orig, NetAddress{});
  EXPECT_EQ(m.textStart, 0u);
  EXPECT_EQ(m.textLength, kTextInBase.size() + 2);
  EXPECT_EQ(m.text, kTextInBase);
  EXPECT_EQ(ReadBytes(b.EzyFile(5, 'T')), kTextInBase + '\0');

  const std::string fast = b.Bytes("MSGFAST.BBS");
  ASSERT_EQ(fast.size(), 8u);
  EXPECT_EQ(Get32(fast, 0), EzycomNameCrc("John Sysop"));
  EXPECT_EQ(Get16(fast, 4), 5);
  EXPECT_EQ(Get16(fast, 6), 1);
  const std::string count = b.Bytes("MSGCOUNT.BBS");
  ASSERT_EQ(count.size(), 10u);
  EXPECT_EQ(Get16(count, 8), 1);
}

// What happens to one stored message, by its attribute, text and address.
struct ImportCase {
  const char* name;
  uint16_t attr;
  std::string text;
  NetAddress dest;
  bool imported;
  int origZone;
};

class ImportCases : public MailTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportCases, ImportOrKeep) {
  const ImportCase& c = GetParam();
  StoredFixture f;
  f.attr = c.attr;
  f.text = c.text;
  f.dest = c.dest;
  PutStored(3, f);
  const std::string before = ReadBytes(Msg(3));
  ImportNetmail(run);

  EXPECT_EQ(Exists(Msg(3)), !c.imported);
  EXPECT_EQ(HudsonCount(b), c.imported ? 1 : 0);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kImported), c.imported ? 1u : 0u);
  EXPECT_TRUE(Contains(b.LogText(), std::string("Import: ") + (c.imported ? "1" : "0") +
                                        " msgs imported."));
  if (c.imported) {
    const HudsonRead m = ReadHudson(b, 0);
    EXPECT_EQ(m.origZone, c.origZone);
    EXPECT_EQ(m.destZone, 2);
    EXPECT_EQ(m.text, c.text);
  } else {
    EXPECT_EQ(ReadBytes(Msg(3)), before);  // left exactly as it was
  }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ImportCases,
    ::testing::Values(
        ImportCase{"Received", 4, "Hi\r", {2, 280, 1, 0}, false, 0},
        ImportCase{"ForOurPoint", 0, "\x01TOPT 5\rHi\r", {2, 280, 1, 5}, false, 0},
        ImportCase{"ForAnotherNode", 0, "Hi\r", {2, 280, 2, 0}, false, 0},
        ImportCase{"MsgidOfZoneOne", 0, "\x01MSGID: 1:123/45 2c4a8f01\rHi\r", {2, 280, 1, 0}, true, 1},
        ImportCase{"MsgidWithoutAddress", 0, "\x01MSGID: abc\rHi\r", {2, 280, 1, 0}, true, 2},
        ImportCase{"NoMsgid", 0, "Hi\r", {2, 280, 1, 0}, true, 0},
        // The destination zone, where the message carries one, must be ours: the INTL line's,
        // else the header's when not 0; without either, net and node decide. The header's
        // point is not compared.
        ImportCase{"HeaderOfAnotherZone", 0, "Hi\r", {1, 280, 1, 0}, false, 0},
        ImportCase{"IntlOfAnotherZone", 0, "\x01INTL 1:280/1 1:100/9\rHi\r", {0, 280, 1, 0}, false, 0},
        ImportCase{"IntlOverridesTheHeader", 0, "\x01INTL 1:280/1 1:100/9\rHi\r", {2, 280, 1, 0}, false, 0},
        ImportCase{"IntlOfOurZone", 0, "\x01INTL 2:280/1 1:100/9\rHi\r", {1, 280, 1, 0}, true, 0},
        ImportCase{"IntlWithoutZoneLeavesTheHeader", 0, "\x01INTL 280/1 100/9\rHi\r", {3, 280, 1, 0}, false, 0},
        ImportCase{"NoZoneAnywhereAndAPoint", 0, "Hi\r", {0, 280, 1, 4}, true, 0}),
    [](const ::testing::TestParamInfo<ImportCase>& i) { return i.param.name; });

TEST_F(Import, MessageMatchingTwoOwnAddressesIsImportedOnceOnTheFirstBoard) {
  run.cfg.SetAddress(2, {{1, 280, 1, 0}, 2});
  PutStored(2, Greeting());
  ImportNetmail(run);
  ASSERT_EQ(HudsonCount(b), 1);
  EXPECT_EQ(ReadHudson(b, 0).board, 1);
  EXPECT_FALSE(Exists(Msg(2)));
  EXPECT_TRUE(Contains(b.LogText(), "Import: 1 msgs imported."));
}

// 1:280/1 and 2:280/1 are both ours: the zone picks the board.
TEST_F(Import, MessageMatchingTwoOwnAddressesGoesToTheBoardOfItsZone) {
  run.cfg.SetAddress(2, {{1, 280, 1, 0}, 2});
  StoredFixture f;
  f.dest = {0, 280, 1, 0};
  f.text = "\x01INTL 1:280/1 1:100/9\rHi\r";
  PutStored(2, f);
  f.dest = {1, 280, 1, 0};
  f.text = "Hi\r";
  PutStored(3, f);
  ImportNetmail(run);
  ASSERT_EQ(HudsonCount(b), 2);
  EXPECT_EQ(ReadHudson(b, 0).board, 2);
  EXPECT_EQ(ReadHudson(b, 0).destZone, 1);
  EXPECT_EQ(ReadHudson(b, 1).board, 2);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_TRUE(Contains(b.LogText(), "Import: 2 msgs imported."));
}

TEST_F(Import, AddressWithoutNetmailBoardStopsTheRunBeforeAnythingMoves) {
  run.cfg.SetAddress(2, {{2, 280, 1, 3}, 255});
  PutStored(2, Greeting());
  const std::string info = b.Bytes("MSGINFO.BBS");
  EXPECT_EQ(RunEndCode([&] { ImportNetmail(run); }), 11);
  EXPECT_TRUE(Contains(Screen(), "Invalid or no netmail board defined in setup for 2:280/1.3."));
  EXPECT_TRUE(Exists(Msg(2)));
  EXPECT_EQ(b.Bytes("MSGINFO.BBS"), info);
  EXPECT_EQ(HudsonCount(b), 0);
}

TEST_F(Import, UnusedAddressEntryWithBoard255IsNoError) {
  run.cfg.SetAddress(2, {{0, 280, 7, 0}, 255});  // zone 0: not in use
  PutStored(2, Greeting());
  ImportNetmail(run);
  EXPECT_EQ(HudsonCount(b), 1);
}

TEST_F(Import, MessageCutShortAfterTheScanIsReportedAndLeftInTheFolder) {
  PutStored(2, Greeting());
  PutStored(3, Greeting());
  // The second message loses its tail once the first is copied.
  ImportNetmail(run, [&](uint32_t n) {
    if (n == 2) std::filesystem::resize_file(Msg(3), 100);
  }, nullptr);
  EXPECT_EQ(HudsonCount(b), 1);
  ASSERT_TRUE(Exists(Msg(3)));
  EXPECT_EQ(std::filesystem::file_size(Msg(3)), 100u);
  const std::string line = "Stored message " + Msg(3) + " is shorter than its header; it stays in the netmail folder";
  EXPECT_TRUE(Contains(Screen(), "\xFE " + line + "\n"));
  EXPECT_TRUE(Contains(b.LogText(), line));
  EXPECT_TRUE(Contains(b.LogText(), "Import: 1 msgs imported."));
}

TEST_F(Import, MessageThatCannotBeOpenedIsReportedAndNotImported) {
  PutStored(2, Greeting());
  PutStored(3, Greeting());
  ImportNetmail(run, [&](uint32_t n) {
    if (n != 2) return;
    std::filesystem::remove(Msg(3));
    std::filesystem::create_directory(Msg(3));  // a name that no longer opens as a file
  }, nullptr);
  EXPECT_EQ(HudsonCount(b), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Msg(3)));
  EXPECT_TRUE(Contains(Screen(), "Stored message " + Msg(3) +
                                     " could not be opened (Is a directory); it stays in the netmail folder"));
}

TEST_F(Import, MessageTakenByTheMailerAfterTheScanIsSkippedSilently) {
  PutStored(2, Greeting());
  PutStored(3, Greeting());
  ImportNetmail(run, [&](uint32_t n) {
    if (n == 2) std::filesystem::remove(Msg(3));
  }, nullptr);
  EXPECT_EQ(HudsonCount(b), 1);
  EXPECT_FALSE(Contains(Screen(), "3.msg"));
  EXPECT_TRUE(Contains(b.LogText(), "Import: 1 msgs imported."));
}

// A run killed after the copies of a batch are flushed and before their stored messages
// are deleted leaves them in both places; the next run recognises them and imports none
// of them twice, and only then imports what came since.
TEST_F(Import, RunKilledBetweenFlushAndDeletesImportsNothingTwice) {
  StoredFixture other = Greeting();
  other.text = "Another text\r";
  PutStored(2, Greeting());
  PutStored(3, other);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      ImportNetmail(run, nullptr, [](uint32_t) { raise(SIGKILL); });
    } catch (...) {
    }
    _exit(0);  // not reached when the kill came
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  EXPECT_TRUE(Exists(Msg(2)));
  EXPECT_TRUE(Exists(Msg(3)));
  ASSERT_EQ(HudsonCount(b), 2);
  EXPECT_EQ(ReadHudson(b, 0).text, kTextInBase);
  EXPECT_EQ(ReadHudson(b, 1).text, "Another text\r");
  EXPECT_TRUE(Exists(run.configDir + "Olvex.Imp"));

  // Meanwhile another program wrote a message of the same header to the same board, and a
  // new stored message came: the held ones go without a copy, the new one is imported.
  HudsonHeader same;
  same.board = 1;
  same.toName = "John Sysop";
  same.fromName = "Jane Remote";
  same.subject = "Greetings";
  same.destNet = same.origNet = 280;
  same.destNode = 1;
  same.origNode = 9;
  AppendToHudson(same, "Their text\r");
  StoredFixture third = Greeting();
  third.text = "A third text\r";
  PutStored(4, third);
  ImportNetmail(run);
  EXPECT_FALSE(Exists(Msg(2)));
  EXPECT_FALSE(Exists(Msg(3)));
  EXPECT_FALSE(Exists(Msg(4)));
  ASSERT_EQ(HudsonCount(b), 4);
  EXPECT_EQ(ReadHudson(b, 2).text, "Their text\r");
  EXPECT_EQ(ReadHudson(b, 3).text, "A third text\r");
  EXPECT_FALSE(Exists(run.configDir + "Olvex.Imp"));
  EXPECT_TRUE(Contains(b.LogText(), "Message for John Sysop was imported by a stopped run; " + Msg(2) + " goes"));
  EXPECT_TRUE(Contains(b.LogText(), "Import: 3 msgs imported."));
}

}  // namespace
}  // namespace olvex::test
