// The statistics file "Olvex.His": reading, writing and the clearing of the week counters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/clock.h"
#include "config/output.h"
#include "platform/files.h"
#include "processor/statistics.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A record whose byte i holds i + 1, so that every offset is told apart.
std::string CountingRecord(size_t size) {
  std::string bytes;
  // Past 255 the value would wrap and offsets would repeat; the largest record built here is 46
  // bytes, so its values run from 1 to 46.
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(i + 1);
  return bytes;
}

class StatisticsTest : public ::testing::Test {
 protected:
  StatisticsTest() {
    // The file name is appended directly to configDir, so the trailing slash has to be part of it.
    run.configDir = tmp.path() + "/";
    // The body runs after every member is constructed, so the pointer is good although screen is
    // declared after run.
    run.screen = &screen;
  }
  TempDir tmp;
  olvex::Run run;
  std::ostringstream screen;
};

TEST_F(StatisticsTest, ReadsTheWholeRecord) {
  WriteBytes(tmp / "Olvex.His", CountingRecord(46));
  // Stale 0xEE bytes make any byte that the read leaves untouched show up in the checks.
  run.stats.raw.fill(0xEE);
  ReadStatistics(run);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kWelcome), 0x0201u);
  // Low byte first: offsets 18 to 21 hold 0x13 to 0x16, which read back as 0x16151413.
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kNewBytes), 0x16151413u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal + StatisticsRecord::kWeek), 0x2827u);
  EXPECT_EQ(run.stats.raw[StatisticsRecord::kTodayStamp], 45);
  EXPECT_EQ(run.stats.raw[StatisticsRecord::kWeekStamp], 46);
  EXPECT_EQ(screen.str(), "");
}

TEST_F(StatisticsTest, MissingFileGivesZerosSilently) {
  run.stats.raw.fill(0xEE);
  ReadStatistics(run);
  for (uint8_t b : run.stats.raw) EXPECT_EQ(b, 0);
  EXPECT_EQ(screen.str(), "");
}

TEST_F(StatisticsTest, ShortFileIsClearedWithAMessage) {
  // One byte too few, and an empty file, which unlike a missing one is reported.
  for (size_t size : {45u, 0u}) {
    WriteBytes(tmp / "Olvex.His", CountingRecord(size));
    run.stats.raw.fill(0xEE);
    // The stream gathers text across passes, so without this the second comparison would see the
    // message twice.
    screen.str("");
    ReadStatistics(run);
    for (uint8_t b : run.stats.raw) EXPECT_EQ(b, 0) << size;
    EXPECT_EQ(screen.str(), "\xFE Invalid statistics file: Statistics cleared.\n") << size;
  }
}

TEST_F(StatisticsTest, WriteReplacesTheFileWith46Bytes) {
  WriteBytes(tmp / "Olvex.His", std::string(100, 'x'));  // longer garbage is replaced whole
  run.stats.raw.fill(0);
  run.stats.Add(StatisticsRecord::kNewBytes, 70000);
  run.stats.Add(StatisticsRecord::kTotal, 3);
  WriteStatistics(run);
  const std::string bytes = ReadBytes(tmp / "Olvex.His");
  ASSERT_EQ(bytes.size(), 46u);
  // 70000 is 0x00011170, stored as 70 11 01 00 after the two-byte total of 3. The explicit length
  // 6 keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(bytes.substr(16, 6), std::string("\x03\x00\x70\x11\x01\x00", 6));
  // Each Add also counts in the week's copy, 22 bytes further on.
  EXPECT_EQ(bytes.substr(38, 6), std::string("\x03\x00\x70\x11\x01\x00", 6));
  olvex::Run again;
  again.configDir = run.configDir;
  ReadStatistics(again);
  EXPECT_EQ(again.stats.raw, run.stats.raw);
}

TEST_F(StatisticsTest, StatisticsFileInTheCurrentDirectoryWhenNoConfigDir) {
  olvex::Run plain;
  EXPECT_EQ(StatisticsFileName(plain), "Olvex.His");
  EXPECT_EQ(StatisticsFileName(run), tmp.path() + "/Olvex.His");
}

TEST_F(StatisticsTest, WeekCountersClearOnceOnTheirDay) {
  const RunClock monday = ClockFromLocal(LocalTime{2026, 12, 21, 1, 9, 0, 0});
  const RunClock tuesday = ClockFromLocal(LocalTime{2026, 12, 22, 2, 9, 0, 0});
  struct Case {
    const char* name;
    RunClock clock;
    uint8_t weekStamp;
    bool cleared;
  };
  // Clearing needs both the configured weekday and a week stamp other than today's. On Tuesday the
  // stamp differs too, so the weekday alone keeps the counters.
  const Case cases[] = {
      {"Monday, not yet cleared", monday, static_cast<uint8_t>(monday.dayStamp + 1), true},
      {"Monday, cleared today", monday, monday.dayStamp, false},
      {"Tuesday", tuesday, static_cast<uint8_t>(monday.dayStamp), false},
  };
  for (const Case& c : cases) {
    run.cfg.SetByte(cfg::kClearStatsOn, 1);
    run.clock = c.clock;
    for (size_t i = 0; i < 46; ++i) run.stats.raw[i] = 7;
    // Set after the fill, which would otherwise overwrite the stamp with 7.
    run.stats.raw[StatisticsRecord::kWeekStamp] = c.weekStamp;
    ClearWeekCounters(run);
    for (size_t i = 0; i < 22; ++i) EXPECT_EQ(run.stats.raw[i], 7) << c.name;  // today kept
    for (size_t i = 22; i < 44; ++i) EXPECT_EQ(run.stats.raw[i], c.cleared ? 0 : 7) << c.name;
    EXPECT_EQ(run.stats.raw[StatisticsRecord::kTodayStamp], 7) << c.name;
    // Clearing stores the day's stamp, and that is what makes a later call on the same Monday
    // leave the counters alone, as in the second case.
    EXPECT_EQ(run.stats.raw[StatisticsRecord::kWeekStamp], c.cleared ? c.clock.dayStamp : c.weekStamp)
        << c.name;
  }
}

}  // namespace
}  // namespace olvex
