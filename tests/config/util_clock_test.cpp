// The run clock, date texts, Ezycom dates and the file-system time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/clock.h"
#include "config/files.h"
#include "platform/files.h"
#include "support/as_user.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

LocalTime At(int y, int mo, int d, int h, int mi, int s, int wd = 0) {
  return LocalTime{y, mo, d, wd, h, mi, s};
}

TEST(ReadClock, SecondsCountAndDayStamp) {
  RunClock c = ClockFromLocal(At(1993, 1, 1, 0, 0, 0, 5));
  EXPECT_EQ(c.seconds, 725846400);
  EXPECT_EQ(c.dayStamp, (725846400 / 86400) % 61);
  EXPECT_EQ(c.packed, PackDosTime(At(1993, 1, 1, 0, 0, 0)));
  EXPECT_EQ(c.weekday, 5);
  // The leap day counts from March of a year divisible by 4.
  EXPECT_EQ(ClockFromLocal(At(1992, 3, 1, 0, 0, 0)).seconds - ClockFromLocal(At(1992, 2, 28, 0, 0, 0)).seconds,
            2 * 86400);
  EXPECT_EQ(ClockFromLocal(At(1970, 1, 1, 1, 2, 3)).seconds, 3723);
}

TEST(ReadClock, TakesTheSystemClock) {
  const SystemClock sys = SystemClock::Fixed(At(2001, 6, 15, 12, 30, 0));
  RunClock c = ReadClock(sys);
  EXPECT_EQ(c.year, 2001);
  EXPECT_EQ(c.month, 6);
  EXPECT_EQ(c.day, 15);
  EXPECT_EQ(c.weekday, 5);  // a Friday
  EXPECT_EQ(c.hour, 12);
  EXPECT_EQ(c.minute, 30);
  EXPECT_LE(c.second, 2);  // the real seconds since the clock was fixed
}

TEST(DateTexts, FollowTheSystemClock) {
  olvex::ConfigRun run;
  run.sysclock = SystemClock::Fixed(At(2007, 3, 4, 5, 6, 0));
  EXPECT_EQ(TimeText(run), "05:06");
  EXPECT_EQ(DateText(run), "03-04-07");
}

TEST(EzycomDate, ToAndFromPacked) {
  const uint16_t word = static_cast<uint16_t>((13 << 9) | (0 << 5) | 4);  // 5 January 1993
  const uint32_t packed = EzycomDateToPacked(word);
  const LocalTime t = UnpackDosTime(packed);
  EXPECT_EQ(t.year, 1993);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(packed & 0xFFFF, 0u);  // 00:00:00
  EXPECT_EQ(PackedToEzycomDate(packed), word);
  EXPECT_EQ(PackedToEzycomDate(PackDosTime(At(2010, 12, 31, 23, 59, 58))), (30 << 9) | (11 << 5) | 30);
}

// A packed time without a month or day (0 for "no date", or a damaged record) must not
// borrow from the fields above: the missing part counts as the first.
TEST(EzycomDate, MissingMonthOrDayCountsAsTheFirst) {
  struct Case {
    uint32_t packed;
    uint16_t word;
  } cases[] = {
      {0, 0},                                                   // 1 January 1980
      {(13u << 25) | (5u << 21) | (0u << 16), (13 << 9) | (4 << 5) | 0},   // 1993-05-00
      {(13u << 25) | (0u << 21) | (17u << 16), (13 << 9) | (0 << 5) | 16}, // 1993-00-17
      {(13u << 25) | 0x1234u, 13 << 9},                         // a time, no date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.packed);
    const uint16_t word = PackedToEzycomDate(c.packed);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(word >> 9, c.packed >> 25) << "the year stays";
  }
}

// Seconds between a packed time and a moment, through the local time zone.
long Distance(uint32_t packed, std::time_t t) {
  return static_cast<long>(FromLocalTime(UnpackDosTime(packed)) - t);
}

TEST(CurrentPackedTime, FileTimeFollowsTheRunsClock) {
  test::TempDir dir;
  test::ScopedCwd cwd(dir.path());
  olvex::ConfigRun run;
  run.sysclock = SystemClock::Fixed(At(2001, 6, 15, 12, 0, 0));
  const std::time_t want = FromLocalTime(At(2001, 6, 15, 12, 0, 0));
  const uint32_t now = CurrentPackedTime(run);
  // Two-second resolution of the packed form, plus the time the test takes.
  EXPECT_GE(Distance(now, want), -2);
  EXPECT_LE(Distance(now, want), 4);
  EXPECT_FALSE(std::filesystem::exists(dir / "OLVEXTMP.TIM"));
}

TEST(CurrentPackedTime, GoneDirectoryFallsBackToTheClock) {
  // A removed current directory cannot take the probe file, whoever runs the test.
  test::TempDir dir;
  std::filesystem::create_directory(dir / "gone");
  test::ScopedCwd cwd(dir / "gone");
  ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
  olvex::ConfigRun run;
  run.sysclock = SystemClock::Fixed(At(1999, 12, 31, 23, 0, 0));
  const uint32_t now = CurrentPackedTime(run);
  EXPECT_GE(Distance(now, FromLocalTime(At(1999, 12, 31, 23, 0, 0))), -2);
  EXPECT_LE(Distance(now, FromLocalTime(At(1999, 12, 31, 23, 0, 0))), 4);
}

TEST(CurrentPackedTime, ReadOnlyDirectoryFallsBackToTheClock) {
  test::TempDir dir;
  const std::string ro = dir / "ro";
  std::filesystem::create_directory(ro);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  // The probe file cannot be created here; the time comes from the clock instead.
  const bool ok = test::AsUnprivileged([&] {
    if (access(ro.c_str(), W_OK) == 0) return false;  // the check would prove nothing
    test::ScopedCwd cwd(ro);
    olvex::ConfigRun run;
    run.sysclock = SystemClock::Fixed(At(2020, 2, 2, 2, 2, 2));
    const int64_t d = Distance(CurrentPackedTime(run), FromLocalTime(At(2020, 2, 2, 2, 2, 2)));
    return d >= -2 && d <= 4;
  });
  EXPECT_TRUE(ok);
  chmod(ro.c_str(), 0700);
}

}  // namespace
}  // namespace olvex
