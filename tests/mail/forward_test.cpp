// Forwarding of local boards: messages for the sysops of Forward nodes, written as stored
// messages and read back from their bytes; the received mark; the origin of messages from
// elsewhere; what is not forwarded.
#include <gtest/gtest.h>

#include "databases/databases.h"
#include "mail/forward.h"
#include "mail_fixture.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"

namespace olvex::test {
namespace {

// A node of the node database.
NodeRecord Node(const std::string& sysop, const NetAddress& address,
                std::initializer_list<int> flags) {
  NodeRecord n;
  n.SetSysopName(sysop);
  n.SetAddress(address);
  for (int f : flags) n.SetFlag(f, true);
  return n;
}

// A message left on a local board.
struct LocalMessage {
  std::string to = "Bob Node", from = "Alice User", subject = "For Bob";
  uint8_t msgAttr = kMsgLocal;
  NetAddress origin{2, 280, 1, 0};
  int board = 3;
  std::string text = "\x01INTL 2:280/1 2:280/1\rHi Bob,\rsee you.\r";
};

template <class Base>
class ForwardBase : public Base {
 protected:
  ComposeRun& run = Base::run;

  void SetUp() override {
    Base::SetUp();
    // As -FL -M= leaves the options: PID off, INTL on, the forwarding text read.
    run.opts.runSet.Add(kMemForwardLocal);
    run.opts.runSet.Add(kMemMessageFile);
    run.opts.kludgePid = false;
    run.opts.kludgeIntl = true;
    run.configDir = Base::b.tmp.path() + "/";
    run.forwardingText = {{"Forwarded from %LOCALFOLDER for %TONAME", true, true}};
    LocalBoardRecord l;
    l.SetBoard(3);
    l.SetName("Sysop chat");
    run.cfg.localBoards.push_back(l);
    l.SetBoard(4);
    l.SetName("Local talk");
    run.cfg.localBoards.push_back(l);
    run.cfg.SetAddress(21, {{9, 9, 9, 0}, 0});
  }

  void WriteNodes(const std::vector<NodeRecord>& nodes) {
    NodeDatabase db;
    db.records = nodes;
    WriteBytes(Base::b.tmp / "OLVEX.NDE", EncodeNodeDatabase(db));
  }

  std::vector<StoredRead> Forwarded() {
    std::vector<StoredRead> out;
    for (uint32_t n : Base::FolderNumbers()) out.push_back(ReadStored(ReadBytes(Base::Msg(n))));
    return out;
  }
};

class Forward : public ForwardBase<MailTest> {
 protected:
  void Add(const LocalMessage& m) {
    HudsonHeader h;
    h.toName = m.to;
    h.fromName = m.from;
    h.subject = m.subject;
    h.origZone = static_cast<uint8_t>(m.origin.zone);
    h.origNet = m.origin.net;
    h.origNode = m.origin.node;
    h.msgAttr = m.msgAttr;
    h.board = m.board;
    AppendToHudson(h, m.text);
  }
};

TEST_F(Forward, MessageForASysopGoesToEveryForwardNodeOfThatName) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward, kNodeCrash, kNodeDirect}),
              Node("Carl Other", {2, 280, 6, 0}, {kNodeForward}),
              Node("BOB NODE", {2, 280, 7, 3}, {kNodeForward, kNodeHold, kNodeImm})});
  Add({});
  ForwardLocalBoards(run);

  const std::vector<StoredRead> out = Forwarded();
  ASSERT_EQ(out.size(), 2u);
  // PKCD: private, kill-when-sent, crash; direct as a FLAGS kludge.
  EXPECT_EQ(out[0].to, "Bob Node");
  EXPECT_EQ(out[0].from, "Alice User");
  EXPECT_EQ(out[0].subject, "For Bob");
  EXPECT_EQ(out[0].dest, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(out[0].orig, (NetAddress{2, 280, 1, 0}));
  EXPECT_EQ(out[0].attr, 256 + 1 + 128 + 2);
  // The INTL of the text is gone; the writer's own stands; no PID and no MSGID.
  EXPECT_EQ(out[0].text, "\x01" "FLAGS DIR\r\x01INTL 2:280/5 2:280/1\r"
                         "Forwarded from Sysop chat for Bob Node\rHi Bob,\rsee you.\r");
  // The second node's name as the node database has it; PKHI.
  EXPECT_EQ(out[1].to, "BOB NODE");
  EXPECT_EQ(out[1].dest, (NetAddress{2, 280, 7, 3}));
  EXPECT_EQ(out[1].attr, 256 + 1 + 128 + 512);
  EXPECT_EQ(out[1].text, "\x01TOPT 3\r\x01" "FLAGS IMM\r\x01INTL 2:280/7 2:280/1\r"
                         "Forwarded from Sysop chat for BOB NODE\rHi Bob,\rsee you.\r");

  const HudsonRead h = ReadHudson(b, 0);
  EXPECT_EQ(h.msgAttr, kMsgLocal | kMsgReceived);  // the message stays, marked received
  EXPECT_EQ(h.text, "\x01INTL 2:280/1 2:280/1\rHi Bob,\rsee you.\r");
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kForwarded), 2u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kForwarded + StatisticsRecord::kWeek), 2u);
  EXPECT_FALSE(run.nothingSent);
  EXPECT_TRUE(Contains(Screen(), "\xFE Scanning messagebase for messages to forward...\n"));
  EXPECT_TRUE(Contains(Screen(), "\xFE Forwarding message to: Bob Node at 2:280/5\n"));
  EXPECT_EQ(Occurrences(b.LogText(), "  Forwarded message from Alice User to Bob Node"), 2);
  EXPECT_TRUE(Contains(b.LogText(), "  Forward: 2 msgs forwarded."));

  // Forwarded once: the next run finds it received.
  ForwardLocalBoards(run);
  EXPECT_EQ(Forwarded().size(), 2u);
  EXPECT_TRUE(Contains(b.LogText(), "  Forward: 0 msgs forwarded."));
}

// On the first run of a day the first copy is counted into yesterday's counters, which the
// writer then clears; the second counts as today's first.
TEST_F(Forward, FirstRunOfADayCountsEachCopyBeforeTheWriterRollsTheDayOver) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward}), Node("BOB NODE", {2, 280, 7, 0}, {kNodeForward})});
  run.stats.raw[StatisticsRecord::kTodayStamp] = static_cast<uint8_t>(run.clock.dayStamp + 1);
  run.stats.Set(StatisticsRecord::kForwarded, 5);
  run.stats.Set(StatisticsRecord::kForwarded + StatisticsRecord::kWeek, 7);
  Add({});
  ForwardLocalBoards(run);
  EXPECT_EQ(Forwarded().size(), 2u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kForwarded), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kForwarded + StatisticsRecord::kWeek), 9u);
}

TEST_F(Forward, MessageFromElsewhereIsSentWithItsOwnOrigin) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward})});
  LocalMessage m;
  m.msgAttr = 0;  // arrived by echomail
  m.origin = {2, 280, 9, 0};
  m.board = 4;
  Add(m);
  ForwardLocalBoards(run);
  const std::vector<StoredRead> out = Forwarded();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].orig, (NetAddress{2, 280, 9, 0}));
  EXPECT_EQ(out[0].attr, 256 + 1 + 128);
  EXPECT_EQ(out[0].text, "\x01INTL 2:280/5 2:280/9\r"
                         "Forwarded from Local talk for Bob Node\rHi Bob,\rsee you.\r");
  EXPECT_EQ(ReadHudson(b, 0).msgAttr, kMsgReceived);
  // The work slot holds what it held before.
  EXPECT_EQ(run.cfg.Address(21).address, (NetAddress{9, 9, 9, 0}));
  EXPECT_EQ(run.opts.addressNumber, 0);
}

TEST_F(Forward, WithoutForwardingTextTheNetmailIsTheKludgesSubjectAndText) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward})});
  run.forwardingText.clear();
  Add({});
  ForwardLocalBoards(run);
  const std::vector<StoredRead> out = Forwarded();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].subject, "For Bob");
  EXPECT_EQ(out[0].text, "\x01INTL 2:280/5 2:280/1\rHi Bob,\rsee you.\r");
}

// Messages that are not forwarded, and stay exactly as they were.
struct KeepCase {
  const char* name;
  LocalMessage message;
};

class ForwardKeeps : public Forward, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ForwardKeeps, NotForwarded) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward}),
              Node("Carl Other", {2, 280, 6, 0}, {}),
              Node("", {2, 280, 8, 0}, {kNodeForward})});
  Add(GetParam().message);
  const std::string before = b.Bytes("MSGHDR.BBS");
  ForwardLocalBoards(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);
  EXPECT_TRUE(run.nothingSent);
  EXPECT_TRUE(Contains(b.LogText(), "Forward: 0 msgs forwarded."));
}

LocalMessage With(std::string to, int board = 3, uint8_t msgAttr = kMsgLocal) {
  LocalMessage m;
  m.to = std::move(to);
  m.board = board;
  m.msgAttr = msgAttr;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ForwardKeeps,
    ::testing::Values(KeepCase{"AlreadyReceived", With("Bob Node", 3, kMsgLocal | kMsgReceived)},
                      KeepCase{"Deleted", With("Bob Node", 3, kMsgLocal | kMsgDeleted)},
                      KeepCase{"NotALocalBoard", With("Bob Node", 1)},
                      // Carl's node has no Forward switch.
                      KeepCase{"NodeWithoutForward", With("Carl Other")},
                      // The node without a sysop name matches nobody.
                      KeepCase{"NoNodeOfThatName", With("Somebody")}),
    [](const ::testing::TestParamInfo<KeepCase>& i) { return i.param.name; });

TEST_F(Forward, WithoutNodeDatabaseNothingIsForwarded) {
  Add({});
  ForwardLocalBoards(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(ReadHudson(b, 0).msgAttr, kMsgLocal);
  EXPECT_FALSE(Contains(Screen(), "node database could not be read"));
}

// A defined command line on a day it is not for: nothing sent and nothing marked, so the
// message is forwarded on a right day.
TEST_F(Forward, WrongDayMarksNothing) {
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward})});
  Add({});
  const std::string before = b.Bytes("MSGHDR.BBS");
  run.definitionList = "\x01";
  run.opts.weekdayMask = 1;  // Sundays; the clock says Monday
  ForwardLocalBoards(run);
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);

  run.definitionList = std::string(1, static_cast<char>(254));
  EXPECT_EQ(RunEndCode([&] { ForwardLocalBoards(run); }), 12);
  EXPECT_EQ(b.Bytes("MSGHDR.BBS"), before);
}

class EzycomForward : public ForwardBase<EzycomMailTest> {};

TEST_F(EzycomForward, MessageIsMarkedReceivedWithADateAndSentFromItsOrigin) {
  b.CreateEzycomBoard(3);
  b.CreateEzycomBoard(4);
  WriteNodes({Node("Bob Node", {2, 280, 5, 0}, {kNodeForward, kNodeCrash})});
  {
    EzycomBoard board(run);
    board.OpenEzycomBoard(3);
    EzycomHeader h;
    h.toName = "Bob Node";
    h.fromName = "Alice User";
    h.subject = "For Bob";
    h.origin = {1, 100, 9, 0};
    h.msgAttr = 0;
    ASSERT_EQ(board.AppendEzycom(h, LinesOf("Hi Bob,\r")), 1u);
  }
  ForwardLocalBoards(run);
  const std::vector<StoredRead> out = Forwarded();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].dest, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(out[0].orig, (NetAddress{1, 100, 9, 0}));
  EXPECT_EQ(out[0].attr, 256 + 1 + 128 + 2);
  EXPECT_EQ(out[0].text, "\x01INTL 2:280/5 1:100/9\rForwarded from Sysop chat for Bob Node\rHi Bob,\r");
  const EzycomRead h = ReadEzycom(b, 3, 0);
  EXPECT_EQ(h.msgAttr, kMsgReceived);
  EXPECT_NE(h.receiveDate, 0u);
  EXPECT_EQ(h.receiveDate >> 16, h.postDate >> 16);  // today
}

}  // namespace
}  // namespace olvex::test
