// Shared parts of the libFuzzer targets: a private directory per fuzzing process in which
// the input becomes the files that the real readers open, and a run whose configuration
// points there and whose screen output goes nowhere.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "config/clock.h"
#include "config/configuration.h"
#include "config/files.h"
#include "config/output.h"
#include "config/run.h"

namespace olvex::fuzz {

// The directory of this process, created at the first call (with a trailing '/') in
// OLVEX_FUZZ_DIR (fuzz/run makes one and removes it afterwards: libFuzzer may end the process
// without running destructors), else in memory (/dev/shm) where there is one, because every
// input is written and read as files. Each input starts from an emptied directory.
struct WorkDirectoryHolder {
  std::string path;
  WorkDirectoryHolder() {
    std::error_code ec;
    const char* given = std::getenv("OLVEX_FUZZ_DIR");
    const std::filesystem::path root = given && *given ? std::filesystem::path(given)
                                       : std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    // Short: paths below it go into the configuration's 50-character path fields.
    std::string tmpl = (root / "ofz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl + "/";
  }
  ~WorkDirectoryHolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
inline const std::string& WorkDirectory() {
  static const WorkDirectoryHolder dir;
  return dir.path;
}

inline const std::string& FreshDirectory() {
  const std::string& dir = WorkDirectory();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(e.path(), ec);
  return dir;
}

inline void PutFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stream that drops everything: the targets look for crashes, not for screen lines.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
inline std::ostream& NullScreen() {
  static NullBuffer buffer;
  static std::ostream screen(&buffer);
  return screen;
}

// Gives a run of any layer the directory as configuration directory, message base path and
// netmail folder, a log file there, full logging, screen output on (into nothing) and a
// fixed clock.
template <typename RunType>
void Prepare(RunType& run, const std::string& dir) {
  run.screen = &NullScreen();
  run.configDir = dir;
  run.cfg.SetSwitch(kSwScreenOutput, true);
  run.cfg.SetPath(cfg::kMessageBasePath, dir + "mb/");
  run.cfg.SetPath(cfg::kNetmailPath, dir + "netmail/");
  run.cfg.SetPath(cfg::kLogFile, dir + "olvex.log");
  run.cfg.SetByte(cfg::kLogLevel, 2);
  run.cfg.SetText(cfg::kBoardName, 45, "Fuzz BBS");
  run.cfg.SetText(cfg::kSysopName, 36, "John Sysop");
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 1});
  run.cfg.SetAddress(2, {{1, 100, 5, 3}, 2});
  run.logFile = dir + "olvex.log";
  run.clock = ClockFromLocal({1993, 5, 17, 1, 12, 0, 0});
}

// Configures area as the run's one file area ("Games", number 1, listed in its FILES.BBS).
inline void AddGamesArea(ConfigRun& run, const std::string& area) {
  FileAreaRecord record;
  record.SetPath(area);
  record.SetDescription("Games");
  record.SetListFile(area + "FILES.BBS");
  record.SetFlags(1);
  record.SetAreaNumber(1);
  run.cfg.areas.push_back(record);
}

// Calls f; a numbered error that ends the run is an answer, not a fault.
template <typename F>
void Guarded(F f) {
  try {
    f();
  } catch (const RunEnd&) {
  }
}

}  // namespace olvex::fuzz
