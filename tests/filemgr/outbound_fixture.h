// A run that sends files: inbound tmp/in/, outbound tmp/out/, netmail folder tmp/netmail/,
// files to send in tmp/files/; addresses 2:280/1 (main), 1:100/5 and 2:280/1.7; a node
// database built in memory; the attaches read back from the netmail folder (support/attaches.h).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "databases/databases.h"
#include "filemgr/tic_out.h"
#include "filemgr_fixture.h"
#include "platform/files.h"
#include "support/attaches.h"

namespace olvex::test {

class OutboundTest : public FileManagerTest {
 protected:
  NodeDatabase nodes;

  void Configure(ConfigBuilder& b) override {
    for (const char* d : {"in", "out", "netmail", "files"}) std::filesystem::create_directories(tmp / d);
    b.InboundPath(Inbound()).OutboundPath(Outbound()).NetmailPath(Netmail());
  }
  void SetUp() override {
    FileManagerTest::SetUp();
    run.opts.senderName = "John Sysop";
    run.opts.runSet.Add(kMemNetmail);
  }

  std::string Inbound() const { return tmp / "in/"; }
  std::string Outbound() const { return tmp / "out/"; }
  std::string Netmail() const { return tmp / "netmail/"; }
  std::string Files() const { return tmp / "files/"; }

  // A node of the database, with its flags (kNode... bits).
  NodeRecord& AddNode(const NetAddress& a, const std::string& sysop, const std::string& password,
                      std::initializer_list<int> flags = {}) {
    NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName(sysop);
    n.SetPassword(password);
    for (int f : flags) n.SetFlag(f, true);
    nodes.records.push_back(n);
    return nodes.records.back();
  }
  // A file to send, with its contents.
  std::string AddFile(const std::string& name, const std::string& contents = "file contents\n") {
    WriteBytes(Files() + name, contents);
    return Files() + name;
  }
  // The outbound's names of one kind ("tic", "zic"), sorted.
  std::vector<std::string> OutboundNames(const std::string& extension) const {
    std::vector<std::string> names;
    for (const std::string& n : DirectoryNames(Outbound()))
      if (n.size() > 4 && n.substr(n.size() - 4) == "." + extension) names.push_back(n);
    return names;
  }
  std::vector<Attach> Attaches() const { return ReadAttaches(Netmail()); }
};

inline TicAreaRecord Area(const std::string& tag, std::vector<AreaNodeEntry> entries) {
  TicAreaRecord a;
  a.SetAreatag(tag);
  a.nodes = std::move(entries);
  return a;
}

}  // namespace olvex::test
