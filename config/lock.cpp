// The configuration lock "Olvex.Lck": one holder at a time, a second copy waits and stops.
// The file holds one line, the host name, process id and program name of its holder (older
// locks have no program name); a lock of a process on this host that no longer runs is
// removed, so a killed run does not block later ones.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

// How often a waiting run looks at the stop signals; the wait itself sleeps.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);
// Rounds of looking at the lock before a run gives up as if it were held (each round means
// that another copy took or dropped the lock meanwhile).
constexpr int kLockRounds = 100;

enum class LockState { kFree, kHeld, kStale };

struct LockHolder {
  std::string bytes;  // the file as read
  std::string host;
  int pid = 0;
  std::string program;  // empty in a lock of an older version
  int64_t written = 0;  // the lock file's mtime: since when it is held
};

// What the lock file says: missing, held (by a live process, another host, or another
// program, whose lock is empty), or left by a process of this host that no longer runs.
LockState InspectLock(const std::string& name, LockHolder& holder) {
  if (!GetModifiedTime(name, holder.written)) return LockState::kFree;
  if (!ReadWholeFile(name, holder.bytes)) return PathExists(name) ? LockState::kHeld : LockState::kFree;
  std::string line = holder.bytes.substr(0, holder.bytes.find_first_of("\r\n"));
  holder.host = ExtractWord(line);
  const std::string pid = ExtractWord(line);
  if (holder.host.empty() || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
      pid.size() > 9)
    return LockState::kHeld;
  holder.pid = std::stoi(pid);
  holder.program = Trim(line);
  if (UpperCase(holder.host) != UpperCase(HostName())) return LockState::kHeld;
  // A process of that number that started after the lock was written is not its holder.
  return ProcessRunning(holder.pid, holder.written) ? LockState::kHeld : LockState::kStale;
}

// Who holds the lock, as error 30 names it: program, process, host and since when.
std::string HolderText(const std::string& name, const LockHolder& holder) {
  std::string who;
  if (holder.pid == 0) {
    who = holder.bytes.empty() ? "another program (the lock is empty)" : "an unknown holder";
  } else {
    who = (holder.program.empty() ? std::string("process ") : holder.program + ", process ") +
          std::to_string(holder.pid) + " on " + holder.host;
  }
  std::string text = FullPath(name) + " is held by " + who;
  if (holder.written != 0) {
    const LocalTime t = ToLocalTime(static_cast<std::time_t>(holder.written));
    char since[32];
    std::snprintf(since, sizeof since, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    text += std::string(" since ") + since;
  }
  return text;
}

// Sleeps the lock wait; a stop signal ends the run at once (the lock is not ours).
void WaitForLock(ConfigRun& run) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(run.lockWaitSeconds);
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kWaitSlice));
    StopIfSignalled(run);
  }
}

}  // namespace

std::string LockFileName(const ConfigRun& run) { return run.configDir + "Olvex.Lck"; }

std::string LockHolderLine(std::string_view program) {
  return HostName() + " " + std::to_string(ProcessId()) + " " + std::string(program) + "\n";
}

void TakeLock(ConfigRun& run) {
  const std::string holder = TryTakeLock(run);
  if (!holder.empty()) ReportError(run, "", kErrConfigLocked, holder);
}

std::string TryTakeLock(ConfigRun& run) {
  const std::string name = LockFileName(run);
  bool waited = false;
  LockHolder holder;
  for (int round = 0; round < kLockRounds; ++round) {
    holder = LockHolder{};
    switch (InspectLock(name, holder)) {
      case LockState::kFree: {
        // The lock appears whole with its holder line, and only one of two copies that
        // start at the same moment gets it; the other finds it taken and looks again.
        StagedFile lock;
        if (lock.Stage(run.configDir, LockHolderLine(run.programName))) {
          const NewFileResult r = lock.Place("Olvex.Lck");
          if (r == NewFileResult::kCreated) {
            run.lockHeld = true;
            return {};
          }
          if (r == NewFileResult::kExists) continue;
        }
        // The directory does not let us create the lock (read-only share): go on without
        // it, as a copy that could not write its lock always did, but say so.
        StatusLine(run, "Could not create lock file " + name);
        return {};
      }
      case LockState::kStale:
        if (RemoveIfUnchanged(name, holder.bytes)) {
          const std::string text = "Removed lock file " + name + " of process " +
                                   std::to_string(holder.pid) + " on " + holder.host +
                                   ", which no longer runs";
          StatusLine(run, text);
          Log(run, 1, text);
        } else if (errno != ESTALE && errno != ENOENT) {
          break;  // cannot be removed: honoured like any held lock
        }
        continue;
      case LockState::kHeld:
        break;
    }
    if (waited) break;
    ScreenBytes(run, "\n");
    StatusLine(run, "Configuration of Olvex is in use by another copy of Olvex.");
    StatusLine(run, "Waiting for " + std::to_string(run.lockWaitSeconds) + " seconds...");
    WaitForLock(run);
    waited = true;
  }
  return HolderText(name, holder);
}

void RemoveTemporariesOfStoppedRuns(ConfigRun& run) {
  const std::string& cfgFile = run.configFileName;
  const std::string cfgDir = cfgFile.substr(0, cfgFile.size() - NameAfterLastSeparator(cfgFile).size());
  std::vector<std::string> dirs = {run.configDir, cfgDir,
                                   run.cfg.Path(cfg::kNetmailPath), run.cfg.Path(cfg::kOutboundPath),
                                   run.cfg.Path(cfg::kInboundPath)};
  for (auto at = dirs.begin(); at != dirs.end(); ++at) {
    const std::string& dir = *at;
    if ((dir.empty() && at != dirs.begin()) || std::find(dirs.begin(), at, dir) != at)
      continue;  // a path that is not set, or one already looked at
    for (const std::string& name : RemoveDeadTemporaries(dir))
      Log(run, 1, "Removed temporary file " + AddBackslash(dir) + name + " of a stopped run");
  }
}

void ReleaseLock(ConfigRun& run) {
  if (!run.lockHeld) return;
  RemoveFile(LockFileName(run));  // a lock that is already gone is not an error
  run.lockHeld = false;
}

}  // namespace olvex
