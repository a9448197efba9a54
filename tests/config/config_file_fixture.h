// Shared set-up of the configuration-file tests: a run whose configuration directory and
// current directory are separate folders of a temporary tree, with a fixed clock.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "config/config_file.h"
#include "config/output.h"
#include "platform/dostime.h"
#include "support/config_builder.h"
#include "support/temp_dir.h"

namespace olvex::test {

// The run clock of these tests; a few seconds pass while they run.
inline const LocalTime kTestNow{2026, 6, 15, 1, 12, 0, 0};

inline int32_t PackedAt(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<int32_t>(PackDosTime({year, month, day, 0, hour, minute, second}));
}

// Bitwise reference of the check value's CRC register (reflected 0xEDB88320, no final
// inversion), independent of the table code under test.
inline uint32_t ReferenceCrc(uint32_t reg, std::string_view bytes) {
  for (unsigned char b : bytes) {
    reg ^= b;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

// The BBS log patterns and display formats of a new or converted configuration, at their
// offsets in the 6907-byte record.
struct FormatAt {
  size_t offset;
  const char* text;
};
inline constexpr FormatAt kDefaultFormatsByHand[] = {
    {3853, "!12*' on-line at'"},
    {3914, "!12'User off-line'"},
    {3975, "!12'Upload\"@#;!19@'('$')'"},
    {4036, "!12'Completed new-user procedure'"},
    {4097, "%1 %2"},
    {4158, "%1 %2 %3"},
    {4219, "%1 %2 %3"},
    {4280, "%1 %2 %3"},
    {4341, "Area: %5, File: %1 (%2);Org: %4, Desc %3"},
    {4402, "%1 [00] %3"},
};

// Little byte-buffer helpers for hand-made fixtures.
struct ByteBuffer {
  std::string b;
  explicit ByteBuffer(size_t n, char fill = '\0') : b(n, fill) {}
  void Put8(size_t at, uint8_t v) { b.at(at) = static_cast<char>(v); }
  void Put16(size_t at, uint16_t v) {
    Put8(at, static_cast<uint8_t>(v));
    Put8(at + 1, static_cast<uint8_t>(v >> 8));
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Put8(at + i, static_cast<uint8_t>(v >> (8 * i)));
  }
  void PutCounted(size_t at, const std::string& s) {
    Put8(at, static_cast<uint8_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i) Put8(at + 1 + i, static_cast<uint8_t>(s[i]));
  }
  void Fill(size_t at, size_t n, uint8_t v) {
    for (size_t i = 0; i < n; ++i) Put8(at + i, v);
  }
};

inline std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "work");
    std::filesystem::create_directories(tmp / "cfg");
    cwd_ = std::make_unique<ScopedCwd>(tmp / "work");
    DefaultConfiguration(run.cfg);
    run.sysclock = SystemClock::Fixed(kTestNow);
    run.screen = &screen;
    run.configDir = tmp / "cfg/";
    run.configFileName = "OLVEX.CFG";
  }

  // Creates tmp/name and returns it with a trailing '/'.
  std::string Dir(const std::string& name) {
    std::filesystem::create_directories(tmp / name);
    return tmp / name + "/";
  }
  std::string CfgFile() const { return tmp / "cfg/OLVEX.CFG"; }
  std::string LockFile() const { return tmp / "cfg/Olvex.Lck"; }
  // A builder writing into the configuration directory, with a timestamp the load keeps.
  ConfigBuilder Builder() {
    ConfigBuilder b(tmp / "cfg");
    b.Basics().NewfileTimestamp(static_cast<uint32_t>(PackedAt(2026, 6, 10, 8, 30, 0)));
    return b;
  }
  // Loads; the error number that ended the load, or 0.
  int Load() {
    try {
      LoadConfiguration(run);
    } catch (const RunEnd& e) {
      return e.code;
    }
    return 0;
  }

  TempDir tmp;
  std::ostringstream screen;
  olvex::ConfigRun run;

 private:
  std::unique_ptr<ScopedCwd> cwd_;
};

}  // namespace olvex::test
