// External programs: swapping prepared, programs run with an argument vector.
#include "config/external.h"

#include "config/files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {

bool InitSwapping(ConfigRun& run, int64_t size, const std::string& swapFileName) {
  // Nothing is swapped on this system; the swap file is created so that its presence
  // still shows the state, and external programs simply run.
  if (run.swapReady || size <= 0 || swapFileName.empty()) return false;
  const std::string full = FullPath(swapFileName);
  std::string dir = DirectoryPart(full);
  if (dir.empty()) dir = CurrentDirectory();
  const int64_t free = FreeSpaceOf(dir);
  if (free <= size) return false;
  if (!CreateEmptyFile(full)) return false;
  run.swapReady = true;
  run.swapFile = full;
  return true;
}

void EndSwapping(ConfigRun& run) {
  if (!run.swapReady) return;
  RemoveFile(run.swapFile);
  run.swapReady = false;
  run.swapFile.clear();
}

int RunExternal(ConfigRun& run, const std::string& program, const std::vector<std::string>& args) {
  if (!run.swapReady) return 1;
  int exitCode = 0;
  const int rc = RunProgram(program, args, exitCode);
  if (rc == 0) run.lastExitCode = exitCode;
  return rc;
}

}  // namespace olvex
