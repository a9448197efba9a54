// Clock and DOS time stamps.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace olvex {

// A local calendar moment (month 1..12, day 1..31, weekday 0 = Sunday).
struct LocalTime {
  int year = 1980, month = 1, day = 1, weekday = 2, hour = 0, minute = 0, second = 0;
};

// Days of the months 1..12 (index month - 1) in a year that is no leap year, and the days
// of such a year before each month.
extern const int kMonthLength[12];
extern const int kDaysBeforeMonth[12];

// Packed DOS time: date in the high word (year-1980, month, day), time in the low word
// (hour, minute, second/2).
uint32_t PackDosTime(const LocalTime& t);
LocalTime UnpackDosTime(uint32_t packed);  // weekday computed from the date
LocalTime ToLocalTime(std::time_t t);      // local time zone of the host
std::time_t FromLocalTime(const LocalTime& t);
uint32_t PackedFromUnix(std::time_t t);    // local time of t, packed
// The calendar moment of a count of seconds since 1970-01-01 00:00, taken as it is (no time
// zone is applied).
LocalTime CalendarOf(int64_t seconds);

// The process's notion of "now". Normally the real time; with OLVEX_CLOCK set
// ("YYYY-MM-DD HH:MM:SS", local time) it is that moment plus the real seconds elapsed
// since the clock was made, so runs and tests are reproducible.
class SystemClock {
 public:
  SystemClock();                                  // reads OLVEX_CLOCK
  static SystemClock Fixed(const LocalTime& start);  // as if OLVEX_CLOCK named start
  std::time_t Now() const;
  LocalTime NowLocal() const { return ToLocalTime(Now()); }
  // Offset added to real time stamps (file mtimes) so they follow this clock.
  std::time_t Offset() const { return offset_; }

 private:
  std::time_t offset_ = 0;
};

// Parses "YYYY-MM-DD HH:MM:SS"; false when the text is not of that form.
bool ParseClockText(const std::string& text, LocalTime& out);

}  // namespace olvex
