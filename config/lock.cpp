// The configuration lock "Olvex.Lck": one holder at a time, a second copy waits and stops.
#include <chrono>
#include <thread>

#include "config/config_file.h"
#include "config/output.h"
#include "platform/files.h"

namespace olvex {

std::string LockFileName(const ConfigRun& run) { return run.configDir + "Olvex.Lck"; }

void TakeLock(ConfigRun& run) {
  const std::string name = LockFileName(run);
  if (PathExists(name)) {
    ScreenBytes(run, "\n");
    StatusLine(run, "Configuration of Olvex is in use by another copy of Olvex.");
    StatusLine(run, "Waiting for " + std::to_string(run.lockWaitSeconds) + " seconds...");
    // Sleep, measured on the monotonic clock, so that neither a clock change nor a busy
    // loop on the file server is involved.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(run.lockWaitSeconds);
    for (auto now = Clock::now(); now < until; now = Clock::now())
      std::this_thread::sleep_for(until - now);
    if (PathExists(name)) ReportError(run, "", 30);
  }
  // Exclusive creation: of two copies starting at the same moment only one gets the lock;
  // the other finds it taken and stops like any copy that found the lock.
  if (CreateExclusive(name)) {
    run.lockHeld = true;
    return;
  }
  if (PathExists(name)) ReportError(run, "", 30);
  // The directory does not let us create the lock (read-only share): go on without it, as
  // a copy that could not write its lock always did, but say so.
  StatusLine(run, "Could not create lock file " + name);
}

void ReleaseLock(ConfigRun& run) {
  if (!run.lockHeld) return;
  RemoveFile(LockFileName(run));  // a lock that is already gone is not an error
  run.lockHeld = false;
}

}  // namespace olvex
