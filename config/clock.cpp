// The run clock and the dates and times written into texts.
#include "config/clock.h"

#include <cstdio>

#include "config/text.h"
#include "platform/dostime.h"

namespace olvex {

// Builds the run clock from local time and converts between packed DOS dates, Ezycom dates and
// text. ReadClock samples the system clock through ClockFromLocal, and RefreshClock uses it to
// move a live run clock forward. TimeText and DateText ask the system clock directly, so they can
// be ahead of the run clock.
const char* const kDayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

RunClock ClockFromLocal(const LocalTime& t) {
  RunClock c;
  c.year = t.year;
  c.month = t.month;
  c.day = t.day;
  c.weekday = t.weekday;
  c.hour = t.hour;
  c.minute = t.minute;
  c.second = t.second;
  c.packed = PackDosTime(t);
  // Counts days since 1 January 1970 with a leap day every fourth year, which holds through 2099.
  // 1 March 1972 gives 730 + 59 + 1 + 0 = 790.
  int64_t days = static_cast<int64_t>(t.year - 1970) * 365;
  for (int y = 1970; y < t.year; ++y)
    if (y % 4 == 0) ++days;
  if (t.month >= 1 && t.month <= 12) days += kDaysBeforeMonth[t.month - 1];
  if (t.month > 2 && t.year % 4 == 0) ++days;
  days += t.day - 1;
  c.seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // The day number modulo 61, so day 790 gives 58. A date before 1970 leaves a negative remainder,
  // which is lifted back into 0..60.
  int64_t stamp = (c.seconds / 86400) % 61;
  if (stamp < 0) stamp += 61;
  c.dayStamp = static_cast<uint8_t>(stamp);
  return c;
}

RunClock ReadClock(const SystemClock& sys) {
  RunClock c = ClockFromLocal(sys.NowLocal());
  c.live = true;
  return c;
}

void RefreshClock(ConfigRun& run) {
  if (!run.clock.live) return;
  const RunClock now = ReadClock(run.sysclock);
  // The whole clock is replaced, not just the seconds, so weekday and day stamp change along with
  // it at midnight.
  if (now.seconds > run.clock.seconds) run.clock = now;
}

std::string TimeText(const ConfigRun& run) {
  LocalTime t = run.sysclock.NowLocal();
  return BlanksToZeros(IntToText(t.hour, 2)) + ":" + BlanksToZeros(IntToText(t.minute, 2));
}

std::string DateText(const ConfigRun& run) {
  LocalTime t = run.sysclock.NowLocal();
  return BlanksToZeros(IntToText(t.month, 2)) + "-" + BlanksToZeros(IntToText(t.day, 2)) + "-" +
         BlanksToZeros(IntToText(t.year % 100, 2));
}

std::string PackedDateText(uint32_t packed) {
  // Seven bits of years since 1980, four of month and five of day; the time in the low 16 bits is
  // ignored.
  const int year = static_cast<int>((packed >> 25) & 0x7F) + 1980;
  const int month = static_cast<int>((packed >> 21) & 0x0F);
  const int day = static_cast<int>((packed >> 16) & 0x1F);
  return BlanksToZeros(IntToText(month, 2)) + "-" + BlanksToZeros(IntToText(day, 2)) + "-" +
         std::to_string(year);
}

uint32_t EzycomDateToPacked(uint16_t word) {
  LocalTime t;
  // Month and day are stored counting from 0, so word 0 is 1 January 1980 and 7750 (15 * 512 + 2 *
  // 32 + 6) is 7 March 1995.
  t.year = (word >> 9) + 1980;
  t.month = ((word >> 5) & 15) + 1;
  t.day = (word & 31) + 1;
  t.hour = t.minute = t.second = 0;
  return PackDosTime(t);
}

uint16_t PackedToEzycomDate(uint32_t packed) {
  const uint32_t year = (packed >> 25) & 127;
  // A month or day of 0 (no date at all, or a damaged one) counts as the first, so that
  // month - 1 and day - 1 cannot borrow from the year.
  uint32_t month = (packed >> 21) & 15, day = (packed >> 16) & 31;
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  // The reverse of EzycomDateToPacked, with the time of day dropped.
  return static_cast<uint16_t>((year << 9) + ((month - 1) << 5) + (day - 1));
}

}  // namespace olvex
