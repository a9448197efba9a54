// Manager requests: requests laid out by hand in the netmail folder, answered by the SCAN
// function, the replies read back as stored netmails and the databases from their files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "config/output.h"
#include "filemgr/manager.h"
#include "manager_fixture.h"
#include "msgbase/stored.h"
#include "support/olvex_binary.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

const std::string kSignature = "  John Sysop, sysop of Olvex Test BBS.";

// ---- requests and their replies ---------------------------------------------------------

struct RequestCase {
  const char* name;
  int origNode;              // sender 2:280/origNode (no MSGID line)
  std::string subject;
  std::string text;          // the body, lines ended by CR
  std::string replyTo;       // addressee name of the reply and its address
  NetAddress replyAddress;
  std::vector<std::string> reply;  // the reply's text lines after the subject
  bool keptForSysop;
};

class RequestReplies : public ManagerTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestReplies, ReplyAndFate) {
  const RequestCase& c = GetParam();
  WriteDatabases();
  const std::string path = Request(1, c.subject, c.text, c.origNode);
  AnswerManagerRequests(run);

  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), c.keptForSysop ? 2u : 1u);
  const Attach& reply = messages.back();
  EXPECT_EQ(reply.subject, "Olvex file manager confirmation report");
  EXPECT_EQ(reply.to, c.replyTo);
  EXPECT_EQ(reply.destination, c.replyAddress);
  EXPECT_EQ(reply.from, "John Sysop");
  EXPECT_EQ(reply.attribute & 0x81, 0x81) << "private, kill/sent";
  EXPECT_EQ(TextLines(reply.text), c.reply);
  if (c.keptForSysop) {
    ASSERT_EQ(messages.front().number, 1u);
    EXPECT_EQ(messages.front().to, "John Sysop");
    EXPECT_EQ(messages.front().subject, c.subject);
  } else {
    EXPECT_FALSE(fs::exists(path));
  }
}

const std::vector<std::string> kBothLists = {
    "Hello Bob_Node", "",
    "",
    "Connected magic files:", "",
    "Nodelists                     ",
    " NODELIST             Weekly nodelist",
    "",
    "Connected file areas:", "",
    "Nodelists                     ",
    " FROMUP               Files from our uplink (Uplink)",
    " Z2-DIFF              Zone 2 differences",
    "",
    "Available magic files:", "",
    "Nodelists                     ",
    "+NODELIST             Weekly nodelist                                (  300 K)",
    "",
    "Utilities                     ",
    " TOOLS                Tool of the week                               (No flow)",
    "",
    "Available file areas:", "",
    "Nodelists                     ",
    " NODEDIFF             Nodelist differences                           (No flow)",
    "+Z2-DIFF              Zone 2 differences                             (No flow)",
    "",
    "Utilities                     ",
    " PUBLIC               Everybody uploads here                         (No flow)",
    "",
    "Files/Areas marked with a + are connected.",
    "Flow is in estimated KiloBytes per month.",
    "", kSignature};

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestReplies,
    ::testing::Values(
        // -Q and -L after the password: both lists; FROMUP, where Bob only sends (an
        // uplink), is connected "(Uplink)" and not offered; PRIVATE and HIDDEN are of a
        // group Bob lacks.
        RequestCase{"QueryAndList", 5, "secret -L -Q", "", "Bob Node", {2, 280, 5, 0}, kBothLists, false},
        RequestCase{"PasswordAlone", 5, "SECRET", "", "Bob Node", {2, 280, 5, 0},
                    {"Hello Bob_Node", "", "", kSignature}, false},
        // Only the first word counts; "- nodediff" is a bare minus and does nothing.
        RequestCase{"FirstWordOnly", 5, "SECRET", "+nodediff more words\r- nodediff\r  +public\r",
                    "Bob Node", {2, 280, 5, 0},
                    {"Hello Bob_Node", "", "NODEDIFF             Connected",
                     "PUBLIC               Connected", "", kSignature}, false},
        RequestCase{"All", 5, "SECRET", "%all\r", "Bob Node", {2, 280, 5, 0},
                    {"Hello Bob_Node", "", "NODELIST             Already connected",
                     "TOOLS                Connected", "NODEDIFF             Connected",
                     "PUBLIC               Connected", "FROMUP               Already connected",
                     "Z2-DIFF              Already connected", "", kSignature}, false},
        RequestCase{"DisconnectAndNotFound", 5, "SECRET",
                    "-TOOLS\r-z2-diff\r+PRIVATE\r+NOSUCH\r-NODELIST\r%Q\r", "Bob Node", {2, 280, 5, 0},
                    {"Hello Bob_Node", "", "TOOLS                Not connected",
                     "Z2-DIFF              Disconnected", "PRIVATE              Not found",
                     "NOSUCH               Not found", "NODELIST             Disconnected", "",
                     "Connected magic files:", "None", "", "Connected file areas:", "",
                     "Nodelists                     ",
                     " FROMUP               Files from our uplink (Uplink)", "", kSignature}, false},
        // The tear line ends the commands and keeps the request for the sysop.
        RequestCase{"TearLine", 5, "SECRET", "+TOOLS\r--- GoldED 3.0\r+PUBLIC\r", "Bob Node",
                    {2, 280, 5, 0}, {"Hello Bob_Node", "", "TOOLS                Connected", "", kSignature},
                    true},
        RequestCase{"UnknownSender", 99, "SECRET", "+TOOLS\r", "Sysop", {2, 280, 99, 0},
                    {"Node 2:280/99 is not known at 2:280/1.", "",
                     "Please contact John Sysop for more information."}, true},
        RequestCase{"WrongPassword", 5, "CAROLPW -L", "+TOOLS\r", "Bob Node", {2, 280, 5, 0},
                    {"Invalid password: CAROLPW for OlvexMgr at 2:280/1.", "",
                     "Please contact sysop for more information."}, true},
        // Remote maintenance: Carol may, for Dave; Dave may not; an unknown node stops it.
        RequestCase{"RemoteMaintenance", 6, "CAROLPW -Q", "%FROM=2:280/7\r+NODEDIFF\r", "Carol",
                    {2, 280, 6, 0},
                    {"Hello Carol", "", "Remote Maintenance for: 2:280/7",
                     "NODEDIFF             Connected", "", "Connected magic files:", "None", "",
                     "Connected file areas:", "", "Nodelists                     ",
                     " NODEDIFF             Nodelist differences", "", kSignature}, false},
        RequestCase{"RemoteMaintenanceRefused", 7, "DAVEPW", "%FROM=2:280/6\r+NODEDIFF\r", "Dave",
                    {2, 280, 7, 0},
                    {"Hello Dave", "", "You are not allowed to do remote maintenance.", "",
                     "Please contact John Sysop", "", kSignature}, true},
        RequestCase{"RemoteMaintenanceUnknownNode", 6, "CAROLPW", "%FROM=77\r+NODEDIFF\r", "Carol",
                    {2, 280, 6, 0}, {"Hello Carol", "", "2:280/77 is not known.", "", kSignature}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagerTest, ConnectionsReachTheDatabaseFiles) {
  WriteDatabases();
  Request(1, "SECRET", "+NODEDIFF\r+PUBLIC\r-Z2-DIFF\r+TOOLS\r");
  Request(2, "CAROLPW", "%FROM=2:280/7\r+NODEDIFF\r", 6);
  AnswerManagerRequests(run);

  const AreaDatabase a = AreasOnDisk();
  ASSERT_EQ(a.records.size(), 5u);
  // A node is put at the head of the list; a Public Area gives Send and Receive.
  EXPECT_EQ(a.records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend},
                                                            {{2, 280, 7, 0}, kAccessSend}}));
  EXPECT_EQ(a.records[1].nodes,
            (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend | kAccessReceive}}));
  EXPECT_TRUE(a.records[3].nodes.empty());
  const MagicDatabase m = MagicsOnDisk();
  EXPECT_EQ(m.records[1].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
  EXPECT_TRUE(DirectoryNames(Netmail()).size() == 2) << "two replies, both requests deleted";

  // The log says who was connected to what, with the blank after the address.
  const std::string log = Log();
  EXPECT_NE(log.find("  2:280/5 connected to NODEDIFF\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  2:280/5 disconnected from Z2-DIFF\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  2:280/5 connected to TOOLS\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  2:280/7 connected to NODEDIFF\r\n"), std::string::npos) << log;
}

TEST_F(ManagerTest, NothingChangedWritesNoDatabase) {
  WriteDatabases();
  const std::string before = ReadBytes(Cfg("OLVEX.ARE"));
  struct stat s1 {};
  ASSERT_EQ(stat(Cfg("OLVEX.ARE").c_str(), &s1), 0);
  Request(1, "SECRET -Q", "+Z2-DIFF\r");  // already connected
  AnswerManagerRequests(run);
  struct stat s2 {};
  ASSERT_EQ(stat(Cfg("OLVEX.ARE").c_str(), &s2), 0);
  EXPECT_EQ(s1.st_ino, s2.st_ino) << "the file was not replaced";
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.ARE")), before);
}

TEST_F(ManagerTest, MessagesToOtherNamesStayUntouched) {
  WriteDatabases();
  const std::string path = Request(1, "SECRET", "+TOOLS\r", 5, "John Sysop");
  const std::string bytes = ReadBytes(path);
  Request(2, "SECRET", "+TOOLS\r", 5, "filefix");  // a manager name in any case
  AnswerManagerRequests(run);
  EXPECT_EQ(ReadBytes(path), bytes);
  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].subject, "Olvex file manager confirmation report");
}

// 2:280/1 and 2:280/1.7 are both ours and share net and node: the request matches twice
// and is answered once.
TEST_F(ManagerTest, RequestToTwoOwnAddressesIsAnsweredOnce) {
  WriteDatabases();
  Request(1, "SECRET", "+TOOLS\r");
  ASSERT_EQ(ScanStoredMessages(run, Netmail()).size(), 2u);
  AnswerManagerRequests(run);
  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(TextLines(messages[0].text),
            (std::vector<std::string>{"Hello Bob_Node", "", "TOOLS                Connected", "", kSignature}));
}

// More requests than one group holds: each group's replies are numbered in the order of
// the requests and placed before its requests go, and what both groups changed reaches
// the databases.
TEST_F(ManagerTest, RequestsBeyondOneGroupAreAnsweredInOrder) {
  WriteDatabases();
  const uint32_t count = static_cast<uint32_t>(kManagerRequestGroup) + 2;
  for (uint32_t n = 1; n <= count; ++n) {
    const std::string text = n == 1 ? "+NODEDIFF\r" : n == count ? "+TOOLS\r" : "%Q\r";
    Request(n, "SECRET", text);
  }
  AnswerManagerRequests(run);

  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), count) << "every request deleted, one reply each";
  for (uint32_t k = 0; k < count; ++k) EXPECT_EQ(messages[k].number, count + 1 + k);
  EXPECT_EQ(TextLines(messages.front().text)[2], "NODEDIFF             Connected");
  EXPECT_EQ(TextLines(messages[1].text)[3], "Connected magic files:");
  EXPECT_EQ(TextLines(messages.back().text)[2], "TOOLS                Connected");
  EXPECT_EQ(AreasOnDisk().records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend}}));
  EXPECT_EQ(MagicsOnDisk().records[1].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
}

// ---- outside text is data -------------------------------------------------------------

// A subject, a name or a password that looks like a macro is echoed as it stands: it lists
// no directory, reads no disk and ends no run.
TEST_F(ManagerTest, RequestTextIsNeverExpanded) {
  fs::create_directories(tmp / "c");
  WriteBytes(tmp / "c/SECRET.TXT", "secret");
  WriteBytes(tmp / "c/FILES.BBS", "SECRET.TXT  the sysop's secret\r\n");
  ScopedEnv drives("OLVEX_DRIVES", "C=" + tmp.path() + "/c");
  WriteDatabases();
  Request(1, "%LIST:C:\\*.* -L", "+TOOLS\r");
  Request(2, "%FREE?X", "+TOOLS\r");
  Request(3, "SECRET", "+%SYSNAME\r+%LIST:C:\\*.*\r+%MBFREE?\r");
  AnswerManagerRequests(run);

  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), 5u);  // two kept for the sysop, three replies
  EXPECT_EQ(TextLines(messages[2].text)[0], "Invalid password: %LIST:C:\\*.* for OlvexMgr at 2:280/1.");
  EXPECT_EQ(TextLines(messages[3].text)[0], "Invalid password: %FREE?X for OlvexMgr at 2:280/1.");
  EXPECT_EQ(TextLines(messages[4].text),
            (std::vector<std::string>{"Hello Bob_Node", "", "%SYSNAME             Not found",
                                      "%LIST:C:\\*.*         Not found", "%MBFREE?             Not found",
                                      "", kSignature}));
  for (const Attach& m : messages) EXPECT_EQ(m.text.find("SECRET.TXT"), std::string::npos);
}

// ---- a request goes only once its reply is written ------------------------------------

TEST_F(ManagerTest, ReplyThatCannotBeWrittenLeavesTheRequest) {
  WriteDatabases();
  Request(1, "SECRET", "+NODEDIFF\r");
  std::string many = "+TOOLS\r";
  for (int i = 0; i < 10; ++i) many += "+NOSUCH" + std::to_string(i) + "\r";
  const std::string second = Request(2, "SECRET -L -Q -H", many);
  const std::string secondBytes = ReadBytes(second);
  // The first reply (344 bytes) and the databases (1852 and 1325) fit, the second reply
  // (lists, help and ten names not found: about 2400) does not.
  int code = -1;
  ASSERT_TRUE(WithFileSizeLimit(2000, [&] {
    code = RunEndCode([&] { AnswerManagerRequests(run); });
    return true;
  }));
  EXPECT_EQ(code, 19);
  // The first request was answered and deleted; its reply is 3.msg, the second's never
  // appeared.
  EXPECT_EQ(DirectoryNames(Netmail()), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_EQ(ReadBytes(second), secondBytes) << "the second stays as it came";
  // What the first reply reported is on disk; the second changed nothing.
  EXPECT_EQ(AreasOnDisk().records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend}}));
  EXPECT_TRUE(MagicsOnDisk().records[1].nodes.empty());
}

// A database change that cannot be written (here past a file-size limit, as on a full disk)
// confirms nothing: no reply, the request and both databases stay as they were, and the
// next run answers it.
TEST_F(ManagerTest, DatabaseThatCannotBeWrittenConfirmsNothing) {
  WriteDatabases();
  const std::string path = Request(1, "SECRET", "+NODEDIFF\r+TOOLS\r");
  const std::string request = ReadBytes(path);
  const std::string magicsBefore = ReadBytes(Cfg("OLVEX.FLS"));
  const std::string areasBefore = ReadBytes(Cfg("OLVEX.ARE"));
  ASSERT_TRUE(WithFileSizeLimit(1000, [&] {  // the reply fits, the databases do not
    AnswerManagerRequests(run);
    return true;
  }));
  EXPECT_EQ(DirectoryNames(Netmail()), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(ReadBytes(path), request);
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.FLS")), magicsBefore);
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.ARE")), areasBefore);
  // No temporary stays; the serials the reply was given before the databases failed are
  // recorded, never to be used again.
  EXPECT_EQ(DirectoryNames(tmp / "cfg"),
            (std::vector<std::string>{"OLVEX.ARE", "OLVEX.FLS", "OLVEX.NDE", "Olvex.Ser"}));
  const std::string reason = "Could not write " + Cfg("OLVEX.FLS") + ": File too large";
  const std::string kept = "Manager request " + path + " is not answered; it stays for the next run";
  for (const std::string& text : {Log(), screen.str()}) {
    EXPECT_TRUE(Contains(text, reason)) << text;
    EXPECT_TRUE(Contains(text, kept)) << text;
  }

  AnswerManagerRequests(run);
  EXPECT_FALSE(fs::exists(path));
  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(TextLines(messages[0].text),
            (std::vector<std::string>{"Hello Bob_Node", "", "NODEDIFF             Connected",
                                      "TOOLS                Connected", "", kSignature}));
  EXPECT_EQ(AreasOnDisk().records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend}}));
  EXPECT_EQ(MagicsOnDisk().records[1].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
}

// Only the first 64 KiB of commands are worked; the rest is logged as ignored.
TEST_F(ManagerTest, RequestIsWorkedForItsFirst64KiB) {
  WriteDatabases();
  std::string text = "+TOOLS\r";
  while (text.size() < 64 * 1024 - 10) text += "+NOSUCH\r";  // 8 bytes each
  text += "+NODEDIFF\r";  // past the 64 KiB
  for (int i = 0; i < 1000; ++i) text += "+PUBLIC\r";
  const std::string path = Request(1, "SECRET", text);
  AnswerManagerRequests(run);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(MagicsOnDisk().records[1].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
  EXPECT_TRUE(AreasOnDisk().records[0].nodes.empty()) << "NODEDIFF came too late";
  EXPECT_TRUE(Contains(Log(), "Manager request " + path + ": 1001 lines after the first 64 KiB ignored")) << Log();
  for (const Attach& m : Messages()) {
    EXPECT_FALSE(Contains(m.text, "NODEDIFF"));
    EXPECT_FALSE(Contains(m.text, "PUBLIC"));
  }
}

TEST_F(ManagerTest, ReplySkippedByTheWeekdayRuleLeavesTheRequest) {
  WriteDatabases();
  const std::string before = ReadBytes(Cfg("OLVEX.FLS"));
  const std::string path = Request(1, "SECRET", "+TOOLS\r");
  const std::string bytes = ReadBytes(path);
  run.definitionList = "\x01";  // a defined command line: a wrong day skips silently
  run.opts.weekdayMask = 0;
  AnswerManagerRequests(run);
  EXPECT_EQ(DirectoryNames(Netmail()), (std::vector<std::string>{"1.msg"}));
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.FLS")), before);
}

// ---- help -------------------------------------------------------------------------------

TEST_F(ManagerTest, HelpFileLinesAreExpanded) {
  WriteBytes(tmp / "cfg/MGRHELP.TXT", "Help for %BoardName\r\nSend %%L for a list\r\n");
  run.cfg.SetPath(cfg::kHelpFile, tmp / "cfg/MGRHELP.TXT");
  WriteDatabases();
  Request(1, "SECRET -H", "");
  AnswerManagerRequests(run);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(TextLines(Messages()[0].text),
            (std::vector<std::string>{"Hello Bob_Node", "", "", "Help for Olvex Test BBS",
                                      "Send %%L for a list", "", kSignature}));
}

TEST_F(ManagerTest, BuiltInHelp) {
  WriteDatabases();
  Request(1, "SECRET", "%HELP\r");
  AnswerManagerRequests(run);
  ASSERT_EQ(Messages().size(), 1u);
  const std::vector<std::string> lines = TextLines(Messages()[0].text);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[3], "Help:");
  EXPECT_EQ(lines[19], "   Example:");
  EXPECT_EQ(lines[21], "   By: Bob Node");               // %ToName: the reply's addressee
  EXPECT_EQ(lines[22], "   To: OlvexMgr, 2:280/1");      // %FromAddress: our address
  EXPECT_EQ(lines[23], "   Re: ");                       // no password is shown
  EXPECT_EQ(lines[28], "   %L");
}

TEST_F(ManagerTest, MissingHelpFileEndsTheRunAndKeepsTheRequest) {
  run.cfg.SetPath(cfg::kHelpFile, tmp / "cfg/NOHELP.TXT");
  WriteDatabases();
  const std::string path = Request(1, "SECRET -H", "+TOOLS\r");
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(RunEndCode([&] { AnswerManagerRequests(run); }), 9);
  EXPECT_EQ(DirectoryNames(Netmail()), (std::vector<std::string>{"1.msg"}));
  EXPECT_EQ(ReadBytes(path), bytes);
}

// ---- reading a request -------------------------------------------------------------------

struct SenderCase {
  std::string text;
  int16_t zone;
  NetAddress sender;
};

TEST(ReadManagerRequest, SenderFromMsgidElseHeaderFmptAndZone) {
  const std::vector<SenderCase> cases = {
      {"\x01MSGID: 2:280/5.1 1234abcd", 1, {2, 280, 5, 1}},
      {"\x01MSGID: 280/77@fidonet 1234abcd", 3, {3, 280, 77, 0}},  // zone of our address
      {"text\r\x01MSGID: 1:100/7", 2, {1, 100, 7, 0}},
      {"", 2, {2, 280, 5, 0}},                                        // the header
      {"\x01" "FMPT 3\rtext", 2, {2, 280, 5, 3}},
      {"\x01" "FMPT x\r\x01" "FMPT 4", 2, {2, 280, 5, 0}},             // the first FMPT only
  };
  for (const SenderCase& c : cases) {
    const std::string bytes = StoredMessageBytes("A", "OLVEXMGR", "PW", 280, 5, 280, 1, "");
    const StoredMessageHeader header =
        *DecodeStoredHeader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    LineList text;
    std::istringstream in(c.text);
    for (std::string l; std::getline(in, l, '\r');) text.push_back({l, true, false});
    EXPECT_EQ(ReadManagerRequest(header, text, c.zone).sender, c.sender) << c.text;
  }
}

TEST(ReadManagerRequest, PasswordAndSwitchesFromTheSubject) {
  const struct {
    const char* subject;
    const char* password;
    bool list, query, help;
  } cases[] = {
      {"secret", "SECRET", false, false, false},
      {"secret -l -q", "SECRET", true, true, false},
      {"secret please-H", "SECRET", false, false, true},
      {"-L", "-L", false, false, false},  // the switches follow the password
      {"", "", false, false, false},
  };
  for (const auto& c : cases) {
    const std::string bytes = StoredMessageBytes("A", "OLVEXMGR", c.subject, 280, 5, 280, 1, "");
    const StoredMessageHeader header =
        *DecodeStoredHeader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    const ManagerRequest r = ReadManagerRequest(header, {}, 2);
    EXPECT_EQ(r.password, c.password) << c.subject;
    EXPECT_EQ(r.list, c.list) << c.subject;
    EXPECT_EQ(r.query, c.query) << c.subject;
    EXPECT_EQ(r.help, c.help) << c.subject;
  }
}

TEST(ManagerCommand, FirstWordUpperCasePrintableWithoutBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"+nodediff more words", "+NODEDIFF"}, {"- nodediff", "-"},     {"   %all", "%ALL"},
      {"\t+tab\x01", "+TAB"},                 {"z2-\xE9" "diff", "Z2-DIFF"}, {"", ""},
      {"    ", ""},                           {"--- tear", "---"},
  };
  for (const auto& [line, command] : cases) EXPECT_EQ(ManagerCommand(line), command) << line;
}

// A request to our 1:100/5 without MSGID: its zone is the zone of that address.
TEST_F(ManagerTest, SenderZoneFromTheAddressTheRequestWentTo) {
  AddNode({1, 100, 7, 0}, "Erin", "ERINPW", "A");
  WriteDatabases();
  WriteBytes(Netmail() + "1.msg", StoredMessageBytes("Erin", "OLVEXMGR", "ERINPW", 100, 7, 100, 5, "+NODEDIFF\r"));
  AnswerManagerRequests(run);
  const std::vector<Attach> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].destination, (NetAddress{1, 100, 7, 0}));
  EXPECT_EQ(messages[0].origin, (NetAddress{1, 100, 5, 0}));
  EXPECT_EQ(TextLines(messages[0].text)[2], "NODEDIFF             Connected");
}

// ---- the passthrough check ---------------------------------------------------------------

class PassthroughTest : public ManagerTest {
 protected:
  static constexpr NetAddress kUplink{2, 280, 9, 0};
  void SetUp() override {
    ManagerTest::SetUp();
    NodeRecord& up = AddNode(kUplink, "Ulla Uplink", "UPPW", "A");
    up.SetFlag(kNodeUplink, true);
    up.SetFlag(kNodeCrash, true);
    up.SetManagerName("FileFix");
  }
  TicAreaRecord& Passthrough(const std::string& tag, std::vector<AreaNodeEntry> connected, bool released) {
    TicAreaRecord& a = AddArea(tag, 'A', "Passed on", std::move(connected));
    a.SetOption(kAreaPassthrough, true);
    a.SetOption(kAreaDisconnected, released);
    return a;
  }
  // The requests to the uplink's file manager: their texts, in the order written.
  std::vector<std::string> UplinkRequests() {
    std::vector<std::string> out;
    for (const Attach& m : Messages()) {
      if (m.to != "FileFix") continue;
      EXPECT_EQ(m.destination, kUplink);
      EXPECT_EQ(m.subject, "UPPW");
      EXPECT_EQ(m.attribute & 0x83, 0x83) << "private, crash, kill/sent";
      const std::vector<std::string> lines = TextLines(m.text);
      out.push_back(lines.empty() ? std::string() : lines[0]);
    }
    return out;
  }
  bool Released(const std::string& tag) {
    for (const TicAreaRecord& a : AreasOnDisk().records)
      if (a.Areatag() == tag) return a.Option(kAreaDisconnected);
    ADD_FAILURE() << tag << " is not in OLVEX.ARE";
    return false;
  }
};

// Bob leaves PASS1, so only the uplink is left: it is released there. Bob joins PASS2, which
// was released: it is requested back. PASS3 is released and has two nodes, but not this
// uplink: nothing is asked of it. PASS4 has its uplink alone and is released already.
TEST_F(PassthroughTest, ReleasesAndRequestsAreasAtTheUplink) {
  const AreaNodeEntry uplink{kUplink, kAccessReceive};
  Passthrough("PASS1", {uplink, {{2, 280, 5, 0}, kAccessSend}}, false);
  Passthrough("PASS2", {uplink}, true);
  Passthrough("PASS3", {{{2, 280, 6, 0}, kAccessSend}, {{2, 280, 7, 0}, kAccessSend}}, true);
  Passthrough("PASS4", {uplink}, true);
  WriteDatabases();
  Request(1, "SECRET", "-PASS1\r+PASS2\r");
  AnswerManagerRequests(run);

  EXPECT_EQ(UplinkRequests(), (std::vector<std::string>{"-PASS1", "+PASS2"}));
  EXPECT_TRUE(Released("PASS1"));
  EXPECT_FALSE(Released("PASS2"));
  EXPECT_TRUE(Released("PASS3"));
  EXPECT_TRUE(Released("PASS4"));
  const std::string log = Log();
  EXPECT_NE(log.find("  PASS1 disconnected from uplink.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  PASS2 requested at uplink.\r\n"), std::string::npos) << log;
  EXPECT_NE(screen.str().find("\xFE Checking passthrough areas..."), std::string::npos);
}

// A request to the uplink that the weekday rule skips leaves the mark as it was, so the
// next run asks again.
TEST_F(PassthroughTest, SkippedRequestLeavesTheMark) {
  Passthrough("PASS1", {{kUplink, kAccessReceive}}, false);
  WriteDatabases();
  const std::string before = ReadBytes(Cfg("OLVEX.ARE"));
  run.definitionList = "\x01";
  run.opts.weekdayMask = 0;
  AnswerManagerRequests(run);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.ARE")), before);
}

}  // namespace
}  // namespace olvex::test
