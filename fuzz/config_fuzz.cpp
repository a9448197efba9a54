// The configuration loader over any file: all three forms, the lists, the repairs.
#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string& dir = fuzz::FreshDirectory();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The loader writes log lines to the log file the configuration names: that name is
  // emptied (in the current form and in the version-225 form), so the target writes only
  // inside its own directory.
  if (bytes.size() > cfg::kLogFile) bytes[cfg::kLogFile] = 0;
  if (bytes.size() > 488 && static_cast<uint8_t>(bytes[1]) == 225) bytes[488] = 0;
  fuzz::PutFile(dir + "OLVEX.CFG", bytes);
  ConfigRun run;
  DefaultConfiguration(run.cfg);
  run.screen = &fuzz::NullScreen();
  run.configDir = dir;
  run.configFileName = dir + "OLVEX.CFG";
  run.lockWaitSeconds = 0;
  fuzz::Guarded([&] {
    LoadConfiguration(run);
    ComputeCheckValue(run.cfg);
    EncodeConfiguration(run.cfg);
  });
  ReleaseLock(run);
  return 0;
}
