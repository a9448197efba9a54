// A run for the file-manager tests: configuration directory tmp/cfg/, current directory
// tmp/work, a log at level 2 in tmp/olvex.log, a fixed clock (Friday 15 March 2024, 12:00),
// screen output captured. Hand-made byte fixtures are laid out here from the file formats,
// independently of the codecs under test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "compose/run.h"
#include "config/clock.h"
#include "config/output.h"
#include "support/config_builder.h"
#include "support/file_size_limit.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {

class FileManagerTest : public ::testing::Test {
 protected:
  TempDir tmp;
  olvex::ComposeRun run;
  std::ostringstream screen;
  std::optional<ScopedCwd> cwd;

  static constexpr LocalTime kNow{2024, 3, 15, 5, 12, 0, 0};

  void SetUp() override {
    std::filesystem::create_directories(tmp / "cfg");
    std::filesystem::create_directories(tmp / "work");
    cwd.emplace(tmp / "work");
    ConfigBuilder b(tmp / "cfg");
    b.Basics().Address(2, {1, 100, 5, 0}).Address(3, {2, 280, 1, 7}).LogLevel(2).LogFile(LogName());
    b.FileBaseType(1);
    Configure(b);
    run.cfg = b.Config();
    run.logFile = LogName();
    run.screen = &screen;
    run.clock = ClockFromLocal(kNow);
    run.sysclock = SystemClock::Fixed(kNow);
    run.configDir = tmp / "cfg/";
  }
  virtual void Configure(ConfigBuilder&) {}

  std::string LogName() const { return tmp / "olvex.log"; }
  std::string Log() const { return ReadBytes(LogName()); }
  std::string Cfg(const std::string& name) const { return tmp / ("cfg/" + name); }
  // Today's day number and a packed time n days before now.
  int64_t Today() const { return ClockFromLocal(kNow).seconds / 86400; }
  static uint32_t DaysAgo(int n, int hour = 12) {
    std::time_t t = FromLocalTime(kNow) - static_cast<std::time_t>(n) * 86400;
    LocalTime l = ToLocalTime(t);
    l.hour = hour;
    return PackDosTime(l);
  }
};

// ---- byte builders from the file formats ----
inline std::string Address(int zone, int net, int node, int point = 0) {
  std::string s(8, '\0');
  Put16(s, 0, static_cast<unsigned>(zone));
  Put16(s, 2, static_cast<unsigned>(net));
  Put16(s, 4, static_cast<unsigned>(node));
  Put16(s, 6, static_cast<unsigned>(point));
  return s;
}
inline std::string Count(unsigned n) {
  std::string s(2, '\0');
  Put16(s, 0, n);
  return s;
}
// A counted string whose unused bytes hold junk that must be kept or ignored, never shown.
inline void PutJunkCounted(std::string& b, size_t off, size_t cap, const std::string& s) {
  b[off] = static_cast<char>(s.size());
  for (size_t i = 0; i < cap; ++i) b[off + 1 + i] = i < s.size() ? s[i] : '#';
}
// An AreaNodeEntry: address, access, two links (junk that the loader ignores).
inline std::string AreaNode(const std::string& address, uint8_t access, bool junkLinks = false) {
  std::string s = address + std::string(1, static_cast<char>(access)) + std::string(8, '\0');
  if (junkLinks) s.replace(9, 8, "\x11\x22\x33\x44\x55\x66\x77\x88");
  return s;
}
inline std::string Layout(uint8_t version) { return std::string(1, static_cast<char>(version)); }

}  // namespace olvex::test
