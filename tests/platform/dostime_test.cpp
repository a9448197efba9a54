// Packed DOS time stamps, local time conversion and the process clock.
#include "platform/dostime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::ScopedEnv;

// Runs a test body in a fixed time zone.
class ScopedZone {
 public:
  // Members are initialised before the constructor body runs, so TZ already holds the new zone
  // when tzset() reads it.
  explicit ScopedZone(const char* tz) : env_("TZ", tz) { tzset(); }
  ~ScopedZone() { tzset(); }

 private:
  ScopedEnv env_;
};

// Compares field by field with EXPECT, so one failing run reports each field that differs, the
// weekday included.
void ExpectSame(const LocalTime& a, const LocalTime& b) {
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.weekday, b.weekday);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.second, b.second);
}

TEST(PackedTime, KnownValuesAndRoundTrip) {
  // 1993-01-05 13:45:30: date (13 << 9 | 1 << 5 | 5), time (13 << 11 | 45 << 5 | 15).
  const LocalTime t{1993, 1, 5, 2, 13, 45, 30};
  // The date half is 6656 + 32 + 5 = 0x1A25 and the time half 26624 + 1440 + 15 = 0x6DAF; seconds
  // are stored halved, so 30 becomes 15.
  EXPECT_EQ(PackDosTime(t), 0x1A256DAFu);
  ExpectSame(UnpackDosTime(0x1A256DAFu), t);  // 5 January 1993 was a Tuesday
  EXPECT_EQ(PackDosTime({1980, 1, 1, 2, 0, 0, 0}), 0x00210000u);
  // Ties the default LocalTime to the earliest packed moment, Tuesday 1 January 1980 at midnight.
  ExpectSame(UnpackDosTime(0x00210000u), LocalTime{});
  // Odd seconds lose their last bit.
  EXPECT_EQ(PackDosTime({2000, 2, 29, 2, 23, 59, 59}) & 31, 29u);
  // Seven year bits reach 1980 + 127 = 2107. The stamp has no room for a weekday, so unpacking has
  // to derive the 6 from the date.
  ExpectSame(UnpackDosTime(PackDosTime({2107, 12, 31, 6, 23, 59, 58})),
             LocalTime{2107, 12, 31, 6, 23, 59, 58});
  // Moments the packed form cannot hold are pinned to its ends.
  EXPECT_EQ(PackDosTime({1970, 1, 1, 4, 0, 0, 0}), 0x00210000u);
  EXPECT_EQ(PackDosTime({2200, 1, 1, 0, 0, 0, 0}), PackDosTime({2107, 12, 31, 0, 23, 59, 58}));
  // Garbage dates from foreign records unpack without trouble.
  const LocalTime junk = UnpackDosTime(0xFFFFFFFFu);
  // Four set bits give month 15, passed through as it is, yet the weekday must still land in 0 to
  // 6.
  EXPECT_EQ(junk.month, 15);
  EXPECT_GE(junk.weekday, 0);
  EXPECT_LE(junk.weekday, 6);
}

TEST(PackedTime, LocalTimeOfUnixSeconds) {
  ScopedZone zone("UTC0");
  ExpectSame(ToLocalTime(725846400), LocalTime{1993, 1, 1, 5, 0, 0, 0});
  EXPECT_EQ(FromLocalTime({1993, 1, 1, 5, 0, 0, 0}), 725846400);
  // Four days after 1 January plus 13:45:30 is the moment of the first test, hence the same stamp.
  EXPECT_EQ(PackedFromUnix(725846400 + 13 * 3600 + 45 * 60 + 30 + 4 * 86400), 0x1A256DAFu);
}

TEST(PackedTime, FollowsTheLocalZone) {
  // In this notation -1 means one hour ahead of UTC; summer time, two hours ahead, runs from the
  // last Sunday of March to that of October.
  ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Noon UTC in summer is 14:00 local time.
  const std::time_t summerNoon = 1593000000 - (1593000000 % 86400) + 12 * 3600;  // 2020-06-24
  const LocalTime local = ToLocalTime(summerNoon);
  EXPECT_EQ(local.hour, 14);
  // The way back has to notice that summer time applies: taking off just the standard hour would
  // give 13:00 UTC, not noon.
  EXPECT_EQ(FromLocalTime(local), summerNoon);
  EXPECT_EQ(UnpackDosTime(PackedFromUnix(summerNoon)).hour, 14);
}

TEST(ClockText, ParsesOnlyTheExactForm) {
  LocalTime t;
  ASSERT_TRUE(ParseClockText("1993-01-05 13:45:30", t));
  ExpectSame(t, LocalTime{1993, 1, 5, 2, 13, 45, 30});
  EXPECT_TRUE(ParseClockText("2024-02-29 00:00:00", t));
  const char* bad[] = {
      "",
      "1993-01-05",
      "1993-01-05 13:45",
      "1993-01-05T13:45:30",
      "1993-1-05 13:45:30",
      "1993-01-05 13:45:30 ",
      "1993-13-05 13:45:30",
      "1993-00-05 13:45:30",
      "1993-02-29 13:45:30",
      "1993-04-31 13:45:30",
      "1993-01-05 24:00:00",
      "1993-01-05 13:60:00",
      "1993-01-05 13:45:60",
      "199x-01-05 13:45:30",
  };
  for (const char* text : bad) {
    // The year 2000 occurs in none of the bad texts, so a parser that stored the year before
    // rejecting the rest would be caught.
    LocalTime out{2000, 1, 1, 6, 1, 1, 1};
    EXPECT_FALSE(ParseClockText(text, out)) << text;
    EXPECT_EQ(out.year, 2000) << text;  // left alone
  }
}

TEST(SystemClock, FollowsOlvexClock) {
  ScopedZone zone("UTC0");
  {
    ScopedEnv clock("OLVEX_CLOCK", "1993-01-01 00:00:00");
    SystemClock c;
    const std::time_t now = c.Now();
    EXPECT_GE(now, 725846400);
    EXPECT_LE(now, 725846400 + 2);
    // The offset is set time minus real time; the two seconds allow for the real clock moving on
    // between the readings.
    EXPECT_NEAR(static_cast<double>(c.Offset()), static_cast<double>(725846400 - std::time(nullptr)), 2);
    EXPECT_EQ(c.NowLocal().year, 1993);
  }
  {
    ScopedEnv clock("OLVEX_CLOCK", std::nullopt);
    SystemClock c;
    EXPECT_EQ(c.Offset(), 0);
    EXPECT_NEAR(static_cast<double>(c.Now()), static_cast<double>(std::time(nullptr)), 2);
  }
  {
    ScopedEnv clock("OLVEX_CLOCK", "yesterday");
    EXPECT_EQ(SystemClock().Offset(), 0);  // not of the form: the real clock
  }
  const SystemClock fixed = SystemClock::Fixed({2030, 6, 1, 6, 12, 0, 0});
  EXPECT_NEAR(static_cast<double>(fixed.Now()), static_cast<double>(FromLocalTime({2030, 6, 1, 6, 12, 0, 0})), 2);
}

TEST(CalendarOf, SecondsAsTheyAre) {
  struct Case {
    // The cases in 2100 lie beyond the range of a signed 32-bit count.
    int64_t seconds;
    LocalTime want;
  };
  // No zone is set here, so results must not depend on the local one. Second -1 needs division
  // that rounds down: it belongs to day -1 at 23:59:59, not to day 0.
  const Case cases[] = {
      {0, {1970, 1, 1, 4, 0, 0, 0}},
      {-1, {1969, 12, 31, 3, 23, 59, 59}},
      {951782400, {2000, 2, 29, 2, 0, 0, 0}},
      {1710504000, {2024, 3, 15, 5, 12, 0, 0}},
      {4107456000, {2100, 2, 28, 0, 0, 0, 0}},
      {4107542400, {2100, 3, 1, 1, 0, 0, 0}},  // 2100 is no leap year
  };
  for (const Case& c : cases) {
    const LocalTime t = CalendarOf(c.seconds);
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second),
              std::tie(c.want.year, c.want.month, c.want.day, c.want.weekday, c.want.hour,
                       c.want.minute, c.want.second))
        << c.seconds;
  }
}

}  // namespace
}  // namespace olvex
