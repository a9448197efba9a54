// The statistics file "Olvex.His".
#include "processor/statistics.h"

#include <array>

#include "config/output.h"
#include "platform/files.h"

namespace olvex {

static_assert(std::tuple_size<decltype(StatisticsRecord::raw)>::value == 46,
              "Olvex.His holds one 46-byte record");

std::string StatisticsFileName(const Run& run) { return run.configDir + kStatisticsFileName; }

void ReadStatistics(Run& run) {
  run.stats.raw.fill(0);
  File file;
  if (!file.Open(StatisticsFileName(run), File::kRead)) return;  // missing: zeros, silently
  std::array<uint8_t, 46> bytes{};
  bool ok = file.ReadExact(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.Close();
  if (!ok) {
    const char* text = "Invalid statistics file: Statistics cleared.";
    StatusLine(run, text);
    if (run.cfg.LogLevel() > 0) Log(run, 1, text);
    return;
  }
  run.stats.raw = bytes;
}

void WriteStatistics(Run& run) {
  const auto& raw = run.stats.raw;
  std::string bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
  // Nothing waits for the new counters to be on the disk: the replacement need only be
  // atomic, and its directory is left to the file system's next flush.
  (void)WriteFileAtomic(StatisticsFileName(run), bytes, false, Replace::kAtomic);  // failures are not reported
}

void ClearWeekCounters(Run& run) {
  StatisticsRecord& s = run.stats;
  if (run.cfg.ClearStatsOn() != run.clock.weekday) return;
  if (s.raw[StatisticsRecord::kWeekStamp] == run.clock.dayStamp) return;
  for (size_t i = StatisticsRecord::kWeek; i < StatisticsRecord::kTodayStamp; ++i) s.raw[i] = 0;
  s.raw[StatisticsRecord::kWeekStamp] = run.clock.dayStamp;
}

}  // namespace olvex
