// Forwarding of local boards by the real olvex binary: -FL with a forwarding text, the node
// database beside the configuration.
#include <gtest/gtest.h>

#include "databases/databases.h"
#include "mail_fixture.h"
#include "msgbase/hudson.h"

namespace olvex::test {
namespace {

// Fixture for running the program as a separate process: each test leaves one message on board 3,
// runs -FL, then judges the run by exit code, output, netmail folder, base and log.
class ForwardTree : public MailTree {
 protected:
  void Configure(ConfigBuilder& c) override { c.AddLocalBoard(3, "Sysop chat"); }

  void SetUp() override {
    MailTree::SetUp();
    NodeDatabase db;
    NodeRecord n;
    n.SetSysopName("Bob Node");
    n.SetAddress({2, 280, 5, 0});
    n.SetFlag(kNodeForward, true);
    // Adds the 2 in the stored attribute expected below; without it the sum would be 256 + 1 +
    // 128.
    n.SetFlag(kNodeCrash, true);
    db.records.push_back(n);
    WriteBytes(b.tmp / "OLVEX.NDE", EncodeNodeDatabase(db));
    WriteBytes(b.tmp / "FWD.MSG", "Left for you on %LOCALFOLDER:\r\n");
  }

  void AddMessage(const std::string& to) {
    HudsonHeader h;
    h.toName = to;
    h.fromName = "Alice User";
    h.subject = "For Bob";
    // No origin address is set on this local message, yet the netmail is expected to come from
    // 2:280/1.
    h.msgAttr = kMsgLocal;
    h.board = 3;
    AppendToHudson(h, "Hi Bob,\r");
  }
};

TEST_F(ForwardTree, ForwardsTheMessageBehindTheForwardingText) {
  AddMessage("Bob Node");
  const BinaryResult r = Olvex({"-FL", "-M=FWD"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Forwarding message to: Bob Node at 2:280/5")) << r.output;
  const std::vector<uint32_t> numbers = FolderNumbers();
  ASSERT_EQ(numbers.size(), 1u);
  const StoredRead m = ReadStored(ReadBytes(Msg(numbers[0])));
  EXPECT_EQ(m.to, "Bob Node");
  // Local 256, private 1, kill-when-sent 128, crash 2: 387 in all.
  EXPECT_EQ(m.attr, 256 + 1 + 128 + 2);
  // The INTL line comes first, then the forwarding text with its board name filled in and CR LF
  // reduced to CR, then the message.
  EXPECT_EQ(m.text, "\x01INTL 2:280/5 2:280/1\rLeft for you on Sysop chat:\rHi Bob,\r");
  EXPECT_EQ(ReadHudson(b, 0).msgAttr, kMsgLocal | kMsgReceived);
  EXPECT_TRUE(Contains(ReadBytes(b.tmp / "olvex.log"), "Forward: 1 msgs forwarded."));
}

TEST_F(ForwardTree, NothingToForwardEndsWithNoMessageSent) {
  // Only the addressee differs from the test above, so the name alone decides.
  AddMessage("Somebody Else");
  const BinaryResult r = Olvex({"-FL", "-M=FWD"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "No message sent.")) << r.output;
  EXPECT_TRUE(FolderNumbers().empty());
}

}  // namespace
}  // namespace olvex::test
