// Magic files through the real olvex binary: olvex -MGR in a temporary tree with two magics
// and two nodes, one of them unknown to the node database. The attaches, file lists and
// the alias file are read back from their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "databases/databases.h"
#include "outbound_fixture.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Stored-message attribute bits.
constexpr uint16_t kStoredPrivate = 1, kStoredCrash = 2, kStoredFile = 16, kStoredKill = 128,
                   kStoredLocal = 256;

TEST(MagicEndToEnd, TwoMagicsTwoNodesCommandsFileListsAndAliases) {
  TempDir tmp;
  for (const char* d : {"cfg", "work", "in", "out", "netmail", "files/nodes", "files/tools"})
    fs::create_directories(tmp / d);
  const std::string nodesDir = tmp / "files/nodes/", toolsDir = tmp / "files/tools/";
  ConfigBuilder b(tmp / "cfg");
  b.Basics().InboundPath(tmp / "in/").OutboundPath(tmp / "out/").NetmailPath(tmp / "netmail/");
  b.AliasFile(tmp / "ALIAS.LST").LogFile(tmp / "olvex.log").LogLevel(2).FileBaseType(1);
  b.Write();

  NodeDatabase nodes;
  NodeRecord bob;
  bob.SetAddress({2, 280, 5, 0});
  bob.SetSysopName("Bob_Node");
  bob.SetPassword("BOBPW");
  bob.SetFlag(kNodeCrash, true);
  nodes.records = {bob};
  WriteBytes(tmp / "cfg/OLVEX.NDE", EncodeNodeDatabase(nodes));

  MagicDatabase magics;
  MagicRecord list;
  list.SetMagicName("NODELIST");
  list.SetFileMask("NODELIST.*");
  list.SetDescription("Nodelist day %10%11");
  list.SetDestination(nodesDir);
  list.SetListFile(nodesDir + "FILES.BBS");
  list.SetGroup('A');
  list.SetOnDays(0x7F);
  list.SetCommands("echo %2%3 unpacked >>TRACE.TXT");
  list.SetOption(kMagicAliasList, true);
  list.nodes = {{2, 280, 5, 0}, {2, 280, 9, 0}};  // 2:280/9 is not in the node database
  MagicRecord tools = list;
  tools.SetMagicName("TOOLS");
  tools.SetFileMask("*.ZIP");
  tools.SetDescription("Tool of the week");
  tools.SetDestination(toolsDir);
  tools.SetListFile(toolsDir + "FILES.BBS");
  tools.SetCommands("");
  tools.SetOption(kMagicAliasList, false);
  tools.SetKeepLatest(1);
  tools.nodes = {{2, 280, 5, 0}};
  magics.records = {list, tools};
  WriteBytes(tmp / "cfg/OLVEX.FLS", EncodeMagicDatabase(magics));

  WriteBytes(tmp / "ALIAS.LST", "nodelist /old/NODELIST.100\r\nfoo bar\r\n");
  WriteBytes(tmp / "work/MAGIC.MSG", "New file for %MAGICNAME\r\nPassword: %PW\r\nAbout: %DESC\r\n");
  WriteBytes(tmp / "in/NODELIST.123", "the nodelist of day 123\n");
  WriteBytes(tmp / "in/WEEK12.ZIP", "tools");
  WriteBytes(toolsDir + "WEEK11.ZIP", "older tools");
  ASSERT_TRUE(SetFileTime(toolsDir + "WEEK11.ZIP", PackedFromUnix(0x50000000)));  // 2012

  const BinaryResult r = RunOlvexBinary(tmp / "work", {"-MGR", "-M=MAGIC.MSG"},
                                        {{"OLVEX", tmp / "cfg/"},
                                         {"OLVEX_CLOCK", "2024-03-15 12:00:00"},
                                         {"COMSPEC", ""}});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Scanning for files...")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Executing batch statements...")) << r.output;
  // Each file with its magic and nodes, then the counts (not on a terminal: plain lines).
  EXPECT_TRUE(Contains(r.output, "\xFE NODELIST.123 -> NODELIST, sent to 2 nodes\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE WEEK12.ZIP -> TOOLS, sent to 1 node\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 2 files: 2 forwarded; 3 sends; ")) << r.output;

  // The command ran once, for the file of its magic, in the current directory.
  EXPECT_EQ(ReadBytes(tmp / "work/TRACE.TXT"), "NODELIST.123 unpacked\n");
  EXPECT_TRUE(DirectoryNames(tmp / "in").empty());

  const std::vector<Attach> attaches = ReadAttaches(tmp / "netmail");
  ASSERT_EQ(attaches.size(), 3u);
  EXPECT_EQ(attaches[0].to, "Bob Node");
  EXPECT_EQ(attaches[0].subject, nodesDir + "NODELIST.123");
  EXPECT_EQ(attaches[0].destination, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(attaches[0].attribute, kStoredPrivate | kStoredCrash | kStoredFile | kStoredKill | kStoredLocal);
  EXPECT_TRUE(Contains(attaches[0].text,
                       "New file for NODELIST\rPassword: BOBPW\rAbout: Nodelist day 23\r"))
      << attaches[0].text;
  EXPECT_EQ(attaches[1].to, "Sysop");
  EXPECT_EQ(attaches[1].subject, nodesDir + "NODELIST.123");
  EXPECT_EQ(attaches[1].destination, (NetAddress{2, 280, 9, 0}));
  EXPECT_EQ(attaches[1].attribute, kStoredPrivate | kStoredFile | kStoredKill | kStoredLocal);
  EXPECT_TRUE(Contains(attaches[1].text, "Password: Undefined\r")) << attaches[1].text;
  EXPECT_EQ(attaches[2].to, "Bob Node");
  EXPECT_EQ(attaches[2].subject, toolsDir + "WEEK12.ZIP");
  EXPECT_TRUE(Contains(attaches[2].text, "New file for TOOLS\rPassword: BOBPW\rAbout: Tool of the week\r"))
      << attaches[2].text;

  EXPECT_EQ(ReadBytes(nodesDir + "FILES.BBS"), "NODELIST.123 [00] Nodelist day 23\r\n");
  // KeepLatest 1: last week's tools went, with their line; the list file stays.
  EXPECT_EQ(ReadBytes(toolsDir + "FILES.BBS"), "WEEK12.ZIP   [00] Tool of the week\r\n");
  EXPECT_EQ(DirectoryNames(toolsDir), (std::vector<std::string>{"FILES.BBS", "WEEK12.ZIP"}));

  EXPECT_EQ(ReadBytes(tmp / "ALIAS.LST"), "NODELIST " + nodesDir + "NODELIST.123\r\nFOO BAR\r\n");
  EXPECT_EQ(ReadBytes(tmp / "ALIAS.BAK"), "nodelist /old/NODELIST.100\r\nfoo bar\r\n");

  const std::string log = ReadBytes(tmp / "olvex.log");
  EXPECT_TRUE(Contains(log, "Sending NODELIST.123 to Bob_Node at 2:280/5")) << log;
  EXPECT_TRUE(Contains(log, "Sending NODELIST.123 to Sysop  at 2:280/9")) << log;
  EXPECT_TRUE(Contains(log, toolsDir + "WEEK11.ZIP deleted")) << log;

  // The magic database was saved with this scan's time.
  MagicDatabase saved;
  ComposeRun reader;
  std::ostringstream quiet;
  reader.screen = &quiet;
  const std::string bytes = ReadBytes(tmp / "cfg/OLVEX.FLS");
  ParseMagicDatabase(reader, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, saved);
  ASSERT_EQ(saved.records.size(), 2u);
  EXPECT_EQ(saved.records[0].LastScan() >> 16, (44u << 9) | (3u << 5) | 15u);  // 15 March 2024

  // A second run finds nothing new: no message, exit code 1.
  const BinaryResult again = RunOlvexBinary(tmp / "work", {"-MGR", "-M=MAGIC.MSG"},
                                            {{"OLVEX", tmp / "cfg/"},
                                             {"OLVEX_CLOCK", "2024-03-15 12:05:00"},
                                             {"COMSPEC", ""}});
  EXPECT_EQ(again.code, 1) << again.output;
  EXPECT_EQ(ReadAttaches(tmp / "netmail").size(), 3u);
  EXPECT_TRUE(Contains(again.output, "\xFE 0 files; 0 sends; ")) << again.output;
}

}  // namespace
}  // namespace olvex::test
