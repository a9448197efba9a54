// The run clock and the dates and times written into texts.
#pragma once
#include <cstdint>
#include <string>

#include "config/run.h"

namespace olvex {

RunClock ReadClock(const SystemClock& sys);
RunClock ClockFromLocal(const LocalTime& t);
// Moves the run clock to the system clock's "now" (real time; OLVEX_CLOCK plus the real
// seconds elapsed). Never backwards: a system clock set back leaves the run clock where it
// was, so the times of one run's log lines and messages never decrease.
void RefreshClock(ConfigRun& run);
std::string TimeText(const ConfigRun& run);  // "HH:MM" of the current system time
std::string DateText(const ConfigRun& run);  // "MM-DD-YY"
// The date of a packed DOS time as MM-DD-YYYY (date 0 gives 00-00-1980).
std::string PackedDateText(uint32_t packed);
uint32_t EzycomDateToPacked(uint16_t word);
uint16_t PackedToEzycomDate(uint32_t packed);
extern const char* const kDayAbbrev[7];
extern const char* const kMonthAbbrev[12];
// The month tables (kMonthLength: February always 28) are in platform/dostime.h.

}  // namespace olvex
