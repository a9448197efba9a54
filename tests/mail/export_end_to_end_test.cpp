// Netmail export by the real olvex binary: crashmail's tosser routes what it exported to
// the right 4D address, and a run that exports nothing ends with "No message sent.".
#include <gtest/gtest.h>

#include <filesystem>

#include "mail_fixture.h"
#include "msgbase/hudson.h"

namespace olvex::test {
namespace {

// Own address 2:280/1.7: a point, so that the origin needs FMPT.
class ExportTree : public MailTree {
 protected:
  void Configure(ConfigBuilder& c) override { c.Address(1, {2, 280, 1, 7}, 1); }

  void AddNetmail(const std::string& to, const NetAddress& dest, const std::string& text) {
    HudsonHeader h;
    h.toName = to;
    h.fromName = "John Sysop";
    h.subject = "Across zones";
    h.destZone = static_cast<uint8_t>(dest.zone);
    h.destNet = dest.net;
    h.destNode = dest.node;
    h.msgAttr = kMsgLocal | kMsgNetmail | kMsgUnsentNetmail;
    h.board = 1;
    AppendToHudson(h, text);
  }
};

TEST_F(ExportTree, NothingToExportEndsWithNoMessageSent) {
  const BinaryResult r = Olvex({"-X"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "No message sent.")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 0 messages; 0 sends; ")) << r.output;
  EXPECT_TRUE(FolderNumbers().empty());
  EXPECT_TRUE(Contains(ReadBytes(b.tmp / "olvex.log"), "Export: 0 msgs exported."));
}

// The message goes from our point 2:280/1.7 to point 5 of 1:123/45: crashmail must take
// the zones from INTL, the points from FMPT and TOPT, route it into the outbound of
// 1:123/45.5, and the system there must see it as from 2:280/1.7 to 1:123/45.5.
TEST_F(ExportTree, CrashmailRoutesTheExportedMessageToItsFourDimensionalAddress) {
  if (!HaveProgram("crashmail"))
    GTEST_SKIP() << "crashmail (Debian package crashmail) is not installed";
  AddNetmail("Far Point", {1, 123, 45, 0}, "\x01TOPT 5\rHello across the zones\r");
  const BinaryResult r = Olvex({"-X"});
  ASSERT_EQ(r.code, 0) << r.output;
  ASSERT_EQ(FolderNumbers().size(), 1u);
  EXPECT_TRUE(Contains(r.output, "\xFE Message for Far Point at 1:123/45.5 exported\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 1 message: 1 exported; 1 send; ")) << r.output;

  const std::string here = b.tmp / "crashmail";
  std::string out;
  ASSERT_EQ(Shell("crashmail SETTINGS " + WriteCrashmailSetup(here, "2:280/1.7", netmail) + " SCAN",
                  &out), 0) << out;
  // The outbound of zone 1, net 123 (7b) node 45 (2d), point 5.
  const std::string packet = here + "/out.001/007b002d.pnt/00000005.out";
  ASSERT_TRUE(Exists(packet)) << out;

  const std::string there = b.tmp / "crashmail-there";
  const std::string prefs = WriteCrashmailSetup(there, "1:123/45.5", there + "/netmail");
  std::filesystem::create_directories(there + "/toss");
  std::filesystem::copy_file(packet, there + "/toss/00000005.pkt");
  ASSERT_EQ(Shell("crashmail SETTINGS " + prefs + " TOSSDIR " + there + "/toss NOSECURITY", &out), 0) << out;
  std::vector<std::filesystem::path> arrived;
  for (const auto& e : std::filesystem::directory_iterator(there + "/netmail")) arrived.push_back(e.path());
  ASSERT_EQ(arrived.size(), 1u) << out;
  const StoredRead m = ReadStored(ReadBytes(arrived[0].string()));
  EXPECT_EQ(m.to, "Far Point");
  EXPECT_EQ(m.from, "John Sysop");
  EXPECT_EQ(m.subject, "Across zones");
  EXPECT_EQ(m.dest, (NetAddress{1, 123, 45, 5}));
  EXPECT_EQ(m.orig, (NetAddress{2, 280, 1, 7}));
  EXPECT_TRUE(Contains(m.text, "Hello across the zones\r"));
}

}  // namespace
}  // namespace olvex::test
