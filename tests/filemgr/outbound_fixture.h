// A run that sends files: inbound tmp/in/, outbound tmp/out/, netmail folder tmp/netmail/,
// files to send in tmp/files/; addresses 2:280/1 (main), 1:100/5 and 2:280/1.7; a node
// database built in memory; the attaches read back from the netmail folder at the offsets of
// the stored-message header, apart from the system's own decoder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "filemgr/databases.h"
#include "filemgr/tic_out.h"
#include "filemgr_fixture.h"
#include "platform/files.h"

namespace olvex::test {

struct Attach {
  uint32_t number = 0;
  std::string from, to, subject;
  NetAddress destination, origin;
  uint16_t attribute = 0;
  std::string text;
};

// Every stored message of a folder, in number order.
inline std::vector<Attach> ReadAttaches(const std::string& folder) {
  std::vector<Attach> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const std::string bytes = ReadBytes(e.path().string());
    if (bytes.size() < 190) continue;
    auto field = [&](size_t off, size_t n) {
      std::string s = bytes.substr(off, n);
      return s.substr(0, s.find('\0'));
    };
    auto word = [&](size_t off) { return static_cast<int16_t>(Get16(bytes, off)); };
    Attach a;
    a.number = static_cast<uint32_t>(std::stoul(name));
    a.from = field(0, 36);
    a.to = field(36, 36);
    a.subject = field(72, 72);
    a.destination = {word(176), word(174), word(166), word(180)};
    a.origin = {word(178), word(172), word(168), word(182)};
    a.attribute = Get16(bytes, 186);
    a.text = bytes.substr(190);
    out.push_back(a);
  }
  std::sort(out.begin(), out.end(), [](const Attach& x, const Attach& y) { return x.number < y.number; });
  return out;
}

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
