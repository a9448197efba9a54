// Loading, upgrading, checking and saving the configuration file; the configuration lock.
#pragma once
#include <cstdint>
#include <string>

#include "config/run.h"

namespace olvex {

// The record's values before anything is loaded (defaults of both programs).
void DefaultConfiguration(Configuration& cfg);
// Loads run.configFileName (resolved against run.configDir), upgrades older forms, checks
// the system paths, takes the lock and sets run.checkValue. Ends the run through
// ReportError on failure.
void LoadConfiguration(ConfigRun& run);
// Writes the configuration atomically to run.configFileName; false when it failed (the old
// file is then untouched).
bool SaveConfiguration(ConfigRun& run);
// The config check value over the record and every list record (links and run-time fields
// zero), CRC-32 table update without final inversion, starting at 0xFFFFFFFF.
uint32_t ComputeCheckValue(const Configuration& cfg);
// Bytes of the whole file as SaveConfiguration writes them.
std::string EncodeConfiguration(const Configuration& cfg);

// "Olvex.Lck" in the configuration directory.
std::string LockFileName(const ConfigRun& run);
// The line the lock holds: host name, process id and program name, blanks between, LF.
std::string LockHolderLine(std::string_view program);
// Takes the lock. A lock held by a live process, by another host or by another program
// (an empty lock) is waited for (15 s), then error 30 naming the holder; one left on this
// host by a process that no longer runs is removed with a status and log line.
void TakeLock(ConfigRun& run);
// TakeLock without the error: empty when the lock is ours (or cannot be created at all),
// else the text that names the holder ("Olvex.Lck is held by olvexcfg, process 4711 on
// bbs since 2026-12-21 04:30:00").
std::string TryTakeLock(ConfigRun& run);
void ReleaseLock(ConfigRun& run);
// Removes the temporary files that killed runs of ours left in the configuration
// directory, the netmail folder and the outbound (a log line for each); called with the
// lock held.
void RemoveTemporariesOfStoppedRuns(ConfigRun& run);  // deletes the lock file when this run holds it

}  // namespace olvex
