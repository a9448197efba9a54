// A run that receives and hatches files: the sending run of outbound_fixture.h plus an area
// database written beside the configuration, TIC files in the inbound, the log read back
// line by line, and the records of Olvex.TCI and OLVEX.DUP read at the offsets of their
// formats.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "databases/databases.h"
#include "outbound_fixture.h"
#include "platform/crc32.h"
#include "support/olvex_binary.h"

namespace olvex::test {

// The lines of a TIC, written with CR LF; Set replaces a keyword's line or adds it.
struct TicLines {
  std::vector<std::pair<std::string, std::string>> lines;
  TicLines& Set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : lines)
      if (k == key) {
        v = value;
        return *this;
      }
    lines.emplace_back(key, value);
    return *this;
  }
  TicLines& Remove(const std::string& key) {
    std::erase_if(lines, [&](const auto& l) { return l.first == key; });
    return *this;
  }
  std::string Text() const {
    std::string s;
    for (const auto& [k, v] : lines) s += k + " " + v + "\r\n";
    return s;
  }
};

inline std::string Hex8(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
inline uint32_t Crc(const std::string& bytes) { return Crc32Bytes(0, bytes.data(), bytes.size()); }
// The dupe key: the file's CRC register continued over the key text, not inverted again.
inline uint32_t AreaKey(const std::string& contents, const std::string& tag) {
  const std::string text = "TCK:" + tag;
  return ~Crc32Bytes(~Crc(contents), text.data(), text.size());
}

// One 303-byte record of Olvex.TCI.
struct Tick {
  std::string file, area, desc;
  std::string wholeName;  // of a long name: behind the description, between two 0 bytes
  int32_t size = 0;
  NetAddress origin;
  uint8_t group = 0;
};
inline std::vector<Tick> ReadTicks(const std::string& path) {
  const std::string b = ReadBytes(path);
  std::vector<Tick> ticks;
  for (size_t o = 0; o + 303 <= b.size(); o += 303) {
    auto counted = [&](size_t off) { return b.substr(o + off + 1, static_cast<uint8_t>(b[o + off])); };
    auto s16 = [&](size_t off) { return static_cast<int16_t>(Get16(b, o + off)); };
    Tick t;
    t.file = counted(0);
    t.size = static_cast<int32_t>(Get32(b, o + 13));
    t.area = counted(17);
    t.origin = {s16(38), s16(40), s16(42), s16(44)};
    t.group = static_cast<uint8_t>(b[o + 46]);
    t.desc = counted(47);
    const size_t tail = o + 48 + t.desc.size();
    if (t.file.size() == 12 && b[tail] == '\0') t.wholeName = b.substr(tail + 1, b.find('\0', tail + 1) - tail - 1);
    ticks.push_back(t);
  }
  return ticks;
}
inline std::vector<uint32_t> ReadDupeKeys(const std::string& path) {
  const std::string b = ReadBytes(path);
  std::vector<uint32_t> keys;
  for (size_t i = 0; i + 8 <= b.size(); i += 8) keys.push_back(Get32(b, i));
  return keys;
}

class TicInTest : public OutboundTest {
 protected:
  AreaDatabase areas;
  static constexpr NetAddress kUplink{2, 280, 2, 0};
  static constexpr NetAddress kDownlink{2, 280, 3, 0};
  const std::string kHello = "Hello from HTick!";  // 17 bytes

  void SetUp() override {
    OutboundTest::SetUp();
    run.swapReady = true;  // external programs run
    std::filesystem::create_directories(Dest());
    AddNode(kUplink, "Up Link", "SECRET");
    AddNode(kDownlink, "Down Link", "DOWNPW");
  }

  std::string Dest() const { return Files() + "test/"; }

  TicAreaRecord& AddArea(const std::string& tag, const std::string& dest,
                         std::vector<AreaNodeEntry> entries, std::initializer_list<int> options = {}) {
    TicAreaRecord a;
    a.SetAreatag(tag);
    a.SetDescription("Area " + tag);
    a.SetGroup('A');
    a.SetDestination(dest);
    for (int o : options) a.SetOption(o, true);
    a.nodes = std::move(entries);
    areas.records.push_back(std::move(a));
    return areas.records.back();
  }
  // TESTAREA: the uplink sends and receives, the downlink gets its files.
  TicAreaRecord& AddTestArea(std::initializer_list<int> options = {}) {
    return AddArea("TESTAREA", Dest(), {{kUplink, kAccessReceive | kAccessSend}, {kDownlink, kAccessSend}},
                   options);
  }

  // A TIC as HTick writes it, for kHello in hello.txt.
  TicLines HelloTic() const {
    TicLines t;
    t.Set("Created", "by HTick")
        .Set("File", "hello.txt")
        .Set("Area", "TESTAREA")
        .Set("Areadesc", "Test file area")
        .Set("Desc", "A test file")
        .Set("From", "2:280/2")
        .Set("To", "2:280/1")
        .Set("Origin", "2:280/2")
        .Set("Size", std::to_string(kHello.size()))
        .Set("Crc", Hex8(Crc(kHello)))
        .Set("Path", "2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC htick/lnx 1.9 2023-01-05")
        .Set("Seenby", "2:280/1")
        .Set("Pw", "SECRET");
    return t;
  }
  void PutInbound(const std::string& name, const std::string& bytes) { WriteBytes(Inbound() + name, bytes); }
  void PutHello(const TicLines& tic, const std::string& ticName = "abc.tic") {
    PutInbound("hello.txt", kHello);
    PutInbound(ticName, tic.Text());
  }

  // The databases as the function finds them beside the configuration.
  void WriteDatabases() {
    WriteBytes(Cfg("OLVEX.NDE"), EncodeNodeDatabase(nodes));
    WriteBytes(Cfg("OLVEX.ARE"), EncodeAreaDatabase(areas));
  }
  AreaDatabase LoadedAreas() {
    AreaDatabase db;
    EXPECT_EQ(LoadAreaDatabase(run, db), 0);
    return db;
  }
  void SetLogLevel(uint8_t level) {
    run.cfg.SetByte(cfg::kLogLevel, level);
    run.logFile = level > 0 ? LogName() : std::string();
  }
  // The texts of the log's lines ("+ HH:MM:SS  text"), from the first that begins with from.
  std::vector<std::string> LogTexts(const std::string& from = "") const {
    std::vector<std::string> texts;
    bool on = from.empty();
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      const size_t gap = line.find("  ");
      if (line.compare(0, 2, "+ ") != 0 || gap == std::string::npos) continue;
      std::string text = line.substr(gap + 2);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.compare(0, from.size(), from) == 0) on = true;
      if (on) texts.push_back(text);
    }
    return texts;
  }
  bool InInbound(const std::string& name) const { return std::filesystem::exists(Inbound() + name); }
};

}  // namespace olvex::test
