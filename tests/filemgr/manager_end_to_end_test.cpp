// Manager requests and status reports through the real olvex binary: a request that
// another program put into the netmail folder (laid out here from FTS-0001) is answered
// and deleted by olvex -SCAN, and the area database on disk, read byte by byte, holds the
// new connection; olvex -LIST=address sends one status report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "databases/databases.h"
#include "manager_fixture.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

class ManagerEndToEnd : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    for (const char* d : {"cfg", "work", "netmail"}) fs::create_directories(tmp / d);
    ConfigBuilder b(tmp / "cfg");
    b.Basics().NetmailPath(tmp / "netmail/").LogFile(tmp / "olvex.log").LogLevel(2);
    b.GroupName('A', "Nodelists");
    b.Write();

    NodeDatabase nodes;
    NodeRecord bob;
    bob.SetAddress({2, 280, 5, 0});
    bob.SetSysopName("Bob_Node");
    bob.SetPassword("SECRET");
    bob.SetGroups(GroupSet::Of('A'));
    nodes.records = {bob};
    WriteBytes(tmp / "cfg/OLVEX.NDE", EncodeNodeDatabase(nodes));
    AreaDatabase areas;
    TicAreaRecord nodediff;
    nodediff.SetAreatag("NODEDIFF");
    nodediff.SetDescription("Nodelist differences");
    nodediff.SetGroup('A');
    nodediff.SetFlowStart(static_cast<int32_t>(ClockFromLocal({2024, 3, 15, 5, 12, 0, 0}).seconds / 86400));
    areas.records = {nodediff};
    WriteBytes(tmp / "cfg/OLVEX.ARE", EncodeAreaDatabase(areas));
  }
  BinaryResult Olvex(const std::vector<std::string>& args) {
    return RunOlvexBinary(tmp / "work", args,
                          {{"OLVEX", tmp / "cfg/"}, {"OLVEX_CLOCK", "2024-03-15 12:00:00"}});
  }
};

TEST_F(ManagerEndToEnd, ScanAnswersAndDeletesARequestAndSavesTheConnection) {
  // A netmail to the sysop, and a request whose MSGID names the sender; both to our 280/1.
  WriteBytes(tmp / "netmail/7.MSG",
             StoredMessageBytes("Bob Node", "John Sysop", "Hello", 280, 5, 280, 1, "Hi John\r"));
  WriteBytes(tmp / "netmail/8.MSG",
             StoredMessageBytes("Bob Node", "OLVEXMGR", "secret -q", 280, 5, 280, 1,
                                "\x01MSGID: 2:280/5 65f4a1b2\r\x01PID: Some Editor 1.0\r"
                                "+nodediff please\r"));
  const std::string untouched = ReadBytes(tmp / "netmail/7.MSG");

  const BinaryResult r = Olvex({"-SCAN"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Scanning messagebase for manager messages...")) << r.output;
  // The request with its sender, then the counts; the netmail to the sysop is no request.
  EXPECT_TRUE(Contains(r.output, "\xFE 8.msg from 2:280/5 answered\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 1 request: 1 answered; 1 send; ")) << r.output;

  EXPECT_EQ(ReadBytes(tmp / "netmail/7.MSG"), untouched);
  EXPECT_FALSE(fs::exists(tmp / "netmail/8.MSG"));
  const std::vector<Attach> messages = ReadAttaches(tmp / "netmail");
  ASSERT_EQ(messages.size(), 2u);
  const Attach& reply = messages[1];
  EXPECT_EQ(reply.number, 9u);
  EXPECT_EQ(reply.to, "Bob Node");
  EXPECT_EQ(reply.destination, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(reply.subject, "Olvex file manager confirmation report");
  EXPECT_EQ(TextLines(reply.text),
            (std::vector<std::string>{"Hello Bob_Node", "", "NODEDIFF             Connected", "",
                                      "Connected magic files:", "None", "", "Connected file areas:",
                                      "", "Nodelists                     ",
                                      " NODEDIFF             Nodelist differences", "",
                                      "  John Sysop, sysop of Olvex Test BBS."}));

  // OLVEX.ARE: version 254, the 358-byte record, a count of 1 and the 17-byte entry of
  // 2:280/5 with the Send bit.
  const std::string are = ReadBytes(tmp / "cfg/OLVEX.ARE");
  ASSERT_EQ(are.size(), 1u + 358 + 2 + 17);
  EXPECT_EQ(static_cast<uint8_t>(are[0]), 254);
  EXPECT_EQ(GetCounted(are, 1), "NODEDIFF");
  EXPECT_EQ(Get16(are, 359), 1u);
  EXPECT_EQ(are.substr(361, 9), std::string("\x02\x00\x18\x01\x05\x00\x00\x00\x02", 9));
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "2:280/5 connected to NODEDIFF")) << ReadBytes(tmp / "olvex.log");

  // The next run takes the connection back.
  WriteBytes(tmp / "netmail/20.msg",
             StoredMessageBytes("Bob Node", "OlvexMgr", "SECRET", 280, 5, 280, 1, "-NODEDIFF\r"));
  const BinaryResult again = Olvex({"-SCAN"});
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_FALSE(fs::exists(tmp / "netmail/20.msg"));
  EXPECT_EQ(Get16(ReadBytes(tmp / "cfg/OLVEX.ARE"), 359), 0u);
}

TEST_F(ManagerEndToEnd, ListSendsTheStatusReportToTheNamedNode) {
  const BinaryResult r = Olvex({"-LIST=2:280/5"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<Attach> messages = ReadAttaches(tmp / "netmail");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].to, "Bob Node");
  EXPECT_EQ(messages[0].subject, "Olvex file manager status report");
  const std::vector<std::string> lines = TextLines(messages[0].text);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "  John Sysop, sysop of Olvex Test BBS.");
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "Sending notification messages.")) << ReadBytes(tmp / "olvex.log");

  // Without Notify, LIST alone sends nothing: no message, exit code 1.
  EXPECT_EQ(Olvex({"-LIST"}).code, 1);
  EXPECT_EQ(ReadAttaches(tmp / "netmail").size(), 1u);
}

}  // namespace
}  // namespace olvex::test
