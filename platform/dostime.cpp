// Packed DOS time stamps and the process clock.
#include "platform/dostime.h"

#include <cstdlib>

namespace olvex {

// Converts between packed DOS stamps, calendar fields and Unix seconds, and keeps a clock that can
// be shifted against real time. LocalTime is the form in the middle: packing, unpacking, parsing
// and the conversions to and from seconds all go through it. The host's time zone enters only in
// ToLocalTime and FromLocalTime; the rest is plain calendar arithmetic. SystemClock stores just an
// offset in seconds, so a shifted clock still advances with the real one.
const int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * mp + 2) / 5 gives the days before month mp counted from March: 0 for March, 31 for
  // April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. 1970-01-01 gives era 4 and doe 135080, so 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + doe - 719468;
}

int WeekdayOf(int year, int month, int day) {
  // Packed stamps can carry month 0 or 13..15 and day 0, so they are clamped for the weekday only.
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  if (day < 1) day = 1;
  const int64_t days = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  // days % 7 may be as low as -6; adding 11 keeps the sum positive. Day 0 gives 4 (Thursday), day
  // -1 gives 3.
  return static_cast<int>(((days % 7) + 11) % 7);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) { return m == 2 && IsLeap(y) ? 29 : kMonthLength[m - 1]; }

// The caller guarantees that pos + len lies within text. Signs and blanks are refused, and out may
// hold a partial value on failure.
bool ReadNumber(const std::string& text, size_t pos, size_t len, int& out) {
  out = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

uint32_t PackDosTime(const LocalTime& t) {
  // The packed form holds 1980..2107; moments outside are pinned to its ends.
  if (t.year < 1980) return (1u << 21) | (1u << 16);
  if (t.year > 2107) return PackDosTime(LocalTime{2107, 12, 31, 0, 23, 59, 58});
  const uint32_t date = (static_cast<uint32_t>(t.year - 1980) << 9) |
                        ((static_cast<uint32_t>(t.month) & 15) << 5) |
                        (static_cast<uint32_t>(t.day) & 31);
  // Halving drops odd seconds: 59 is stored as 29 and unpacks as 58.
  const uint32_t time = ((static_cast<uint32_t>(t.hour) & 31) << 11) |
                        ((static_cast<uint32_t>(t.minute) & 63) << 5) |
                        ((static_cast<uint32_t>(t.second) / 2) & 31);
  return (date << 16) | time;
}

LocalTime UnpackDosTime(uint32_t packed) {
  LocalTime t;
  const uint32_t date = packed >> 16, time = packed & 0xFFFF;
  t.year = static_cast<int>(date >> 9) + 1980;
  t.month = static_cast<int>((date >> 5) & 15);
  t.day = static_cast<int>(date & 31);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 63);
  t.second = static_cast<int>(time & 31) * 2;
  t.weekday = WeekdayOf(t.year, t.month, t.day);
  return t;
}

LocalTime ToLocalTime(std::time_t t) {
  std::tm tm{};
  LocalTime out;
  // On failure the caller gets LocalTime's defaults, 1980-01-01 00:00:00.
  if (!localtime_r(&t, &tm)) return out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.weekday = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

std::time_t FromLocalTime(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;  // let the zone rules decide
  // mktime ignores the weekday, normalises fields out of range (month 0 becomes the previous
  // December) and returns -1 when it fails.
  return std::mktime(&tm);
}

uint32_t PackedFromUnix(std::time_t t) { return PackDosTime(ToLocalTime(t)); }

LocalTime CalendarOf(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division truncates toward zero, so -1 second becomes day -1 with rest 86399: 1969-12-31
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date of a day count (proleptic Gregorian calendar), the inverse of DaysFromCivil.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Taking out the leap days first keeps the last day of an era, doe 146096, in year 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

SystemClock::SystemClock() {
  LocalTime start;
  // An unset or malformed OLVEX_CLOCK leaves the offset at 0, which is real time.
  if (const char* text = std::getenv("OLVEX_CLOCK"); text && ParseClockText(text, start))
    offset_ = FromLocalTime(start) - std::time(nullptr);
}

SystemClock SystemClock::Fixed(const LocalTime& start) {
  SystemClock clock;
  // Replaces whatever offset the constructor took from the environment.
  clock.offset_ = FromLocalTime(start) - std::time(nullptr);
  return clock;
}

// start + (real now - real time of construction) == real now + offset.
std::time_t SystemClock::Now() const { return std::time(nullptr) + offset_; }

bool ParseClockText(const std::string& text, LocalTime& out) {
  // The exact length is tested first, as the indexing here and in ReadNumber depends on it.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':')
    return false;
  LocalTime t;
  if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) ||
      !ReadNumber(text, 8, 2, t.day) || !ReadNumber(text, 11, 2, t.hour) ||
      !ReadNumber(text, 14, 2, t.minute) || !ReadNumber(text, 17, 2, t.second))
    return false;
  // The month is checked before DaysInMonth uses it as an index.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  t.weekday = WeekdayOf(t.year, t.month, t.day);
  // out is written only once every check has passed.
  out = t;
  return true;
}

}  // namespace olvex
