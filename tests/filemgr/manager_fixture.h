// Manager requests and status reports: a netmail folder tmp/netmail/, three nodes, three
// magic files and five areas written to the configuration directory, requests laid out by
// hand as FTS-0001 stored messages, replies read back from the folder's bytes.
//
//   2:280/5 Bob_Node  SECRET   groups A B
//   2:280/6 Carol     CAROLPW  group A, Remote Maint
//   2:280/7 Dave      DAVEPW   group A
//
//   magic NODELIST (A, Bob connected, 10 KB today)   TOOLS (B)   PRIVATE (C)
//   area  NODEDIFF (A)   PUBLIC (B, Public Area)   FROMUP (A, Bob with Receive only)
//         Z2-DIFF (A, Bob with Send)   HIDDEN (C)
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "databases/databases.h"
#include "filemgr_fixture.h"
#include "outbound_fixture.h"

namespace olvex::test {

// A stored message as FTS-0001 lays it out: from, to, subject, date, then the words
// timesRead, destNode, origNode, cost, origNet, destNet, eight bytes of fill, replyTo,
// attribute, nextReply; the text ends with a NUL.
inline std::string StoredMessageBytes(const std::string& from, const std::string& to,
                                      const std::string& subject, int origNet, int origNode,
                                      int destNet, int destNode, const std::string& text,
                                      uint16_t attribute = 0x0101 /* private, local */) {
  std::string b(190, '\0');
  b.replace(0, from.size(), from);
  b.replace(36, to.size(), to);
  b.replace(72, subject.size(), subject);
  b.replace(144, 19, "15 Mar 24  11:00:00");
  Put16(b, 166, static_cast<unsigned>(destNode));
  Put16(b, 168, static_cast<unsigned>(origNode));
  Put16(b, 172, static_cast<unsigned>(origNet));
  Put16(b, 174, static_cast<unsigned>(destNet));
  Put16(b, 186, attribute);
  return b + text + std::string(1, '\0');
}

// The text lines of a stored message, kludge lines left out.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text.substr(0, text.find('\0'))) {
    if (c != '\r') {
      line += c;
      continue;
    }
    if (line.empty() || line[0] != '\x01') lines.push_back(line);
    line.clear();
  }
  if (!line.empty() && line[0] != '\x01') lines.push_back(line);
  return lines;
}

class ManagerTest : public FileManagerTest {
 protected:
  NodeDatabase nodes;
  MagicDatabase magics;
  AreaDatabase areas;

  void Configure(ConfigBuilder& b) override {
    std::filesystem::create_directories(tmp / "netmail");
    b.NetmailPath(Netmail()).GroupName('A', "Nodelists").GroupName('B', "Utilities");
  }
  void SetUp() override {
    FileManagerTest::SetUp();
    run.opts.senderName = "John Sysop";
    run.definitionList = std::string(1, '\xFE');  // the real command line
    AddNode({2, 280, 5, 0}, "Bob_Node", "SECRET", "AB");
    AddNode({2, 280, 6, 0}, "Carol", "CAROLPW", "A").SetFlag(kNodeRemoteMaint, true);
    AddNode({2, 280, 7, 0}, "Dave", "DAVEPW", "A");
    AddMagic("NODELIST", 'A', "Weekly nodelist", {{2, 280, 5, 0}}).SetFlowKBytes(10);
    AddMagic("TOOLS", 'B', "Tool of the week", {});
    AddMagic("PRIVATE", 'C', "Only for group C", {});
    AddArea("NODEDIFF", 'A', "Nodelist differences", {});
    AddArea("PUBLIC", 'B', "Everybody uploads here", {}).SetOption(kAreaPublic, true);
    AddArea("FROMUP", 'A', "Files from our uplink", {{{2, 280, 5, 0}, kAccessReceive}});
    AddArea("Z2-DIFF", 'A', "Zone 2 differences", {{{2, 280, 5, 0}, kAccessSend}});
    AddArea("HIDDEN", 'C', "Only for group C", {});
  }

  std::string Netmail() const { return tmp / "netmail/"; }

  NodeRecord& AddNode(const NetAddress& a, const std::string& sysop, const std::string& password,
                      const std::string& groups) {
    NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName(sysop);
    n.SetPassword(password);
    GroupSet g;
    for (char c : groups) g.Set(c, true);
    n.SetGroups(g);
    nodes.records.push_back(n);
    return nodes.records.back();
  }
  MagicRecord& AddMagic(const std::string& name, char group, const std::string& description,
                        std::vector<NetAddress> connected) {
    MagicRecord m;
    m.SetMagicName(name);
    m.SetGroup(group);
    m.SetDescription(description);
    m.SetFlowStart(static_cast<int32_t>(Today()));
    m.nodes = std::move(connected);
    magics.records.push_back(m);
    return magics.records.back();
  }
  TicAreaRecord& AddArea(const std::string& tag, char group, const std::string& description,
                         std::vector<AreaNodeEntry> connected) {
    TicAreaRecord a;
    a.SetAreatag(tag);
    a.SetGroup(group);
    a.SetDescription(description);
    a.SetFlowStart(static_cast<int32_t>(Today()));
    a.nodes = std::move(connected);
    areas.records.push_back(a);
    return areas.records.back();
  }

  // The databases as files of the configuration directory.
  void WriteDatabases() {
    WriteBytes(Cfg("OLVEX.NDE"), EncodeNodeDatabase(nodes));
    WriteBytes(Cfg("OLVEX.FLS"), EncodeMagicDatabase(magics));
    WriteBytes(Cfg("OLVEX.ARE"), EncodeAreaDatabase(areas));
  }
  // The databases as the run left them on disk.
  MagicDatabase MagicsOnDisk() {
    MagicDatabase db;
    ParseMagicDatabase(run, AsBytes(ReadBytes(Cfg("OLVEX.FLS"))), db);
    return db;
  }
  AreaDatabase AreasOnDisk() {
    AreaDatabase db;
    ParseAreaDatabase(run, AsBytes(ReadBytes(Cfg("OLVEX.ARE"))), db);
    return db;
  }
  static std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }

  // A request in message number n of the folder, to our 2:280/1 (net 280, node 1).
  std::string Request(uint32_t n, const std::string& subject, const std::string& text,
                      int origNode = 5, const std::string& to = "OlvexMgr") {
    const std::string path = Netmail() + std::to_string(n) + ".msg";
    WriteBytes(path, StoredMessageBytes("Bob Node", to, subject, 280, origNode, 280, 1, text));
    return path;
  }
  std::vector<Attach> Messages() const { return ReadAttaches(Netmail()); }
};

}  // namespace olvex::test
