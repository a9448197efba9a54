// The statistics file "Olvex.His": read at start-up, written at the end of a complete run.
#pragma once
#include <string>

#include "processor/run.h"

namespace olvex {

constexpr const char* kStatisticsFileName = "Olvex.His";

// The configuration directory followed by "Olvex.His".
std::string StatisticsFileName(const Run& run);
// Reads the 46-byte record into run.stats. A missing file gives zeros silently; a short or
// unreadable one gives zeros and the status line "Invalid statistics file: Statistics
// cleared.".
void ReadStatistics(Run& run);
// Replaces the file whole with run.stats; failures are not reported.
void WriteStatistics(Run& run);
// On the configuration's ClearStatsOn day, once per day: clears the week counters and
// stores today's day stamp as the week stamp.
void ClearWeekCounters(Run& run);

}  // namespace olvex
