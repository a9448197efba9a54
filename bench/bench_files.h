// Files, trees and configurations the benchmarks lay out, and the median of their rounds.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/run.h"

namespace olvex::bench {

// The run of a configuration the bench writes: the defaults with a board name, a sysop and
// the main address 2:280/1 (netmail board 1), to be saved as root/name.
inline ConfigRun BenchConfiguration(const std::string& root, const std::string& name) {
  ConfigRun run;
  Configuration& c = run.cfg;
  DefaultConfiguration(c);
  c.SetText(cfg::kBoardName, 45, "Bench BBS");
  c.SetText(cfg::kSysopName, 36, "John Sysop");
  c.SetAddress(1, {{2, 280, 1, 0}, 1});
  run.configFileName = root + "/" + name;
  return run;
}

// A new directory base/olvex-NAME-XXXXXX for the tree of a bench; empty when it could not
// be made.
inline std::string MakeBenchRoot(const std::string& base, const std::string& name) {
  std::string tmpl = base + "/olvex-" + name + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The environment of olvex processes that see only host paths: the configuration
// directory root, no drive letters, the real clock.
inline void RunWithHostPaths(const std::string& root) {
  setenv("OLVEX", root.c_str(), 1);
  unsetenv("OLVEX_DRIVES");
  unsetenv("OLVEX_CLOCK");
}

// The environment of the olvex processes a bench starts: the configuration directory root,
// drive C: mapped to root, the real clock.
inline void RunInRoot(const std::string& root) {
  setenv("OLVEX", root.c_str(), 1);
  setenv("OLVEX_DRIVES", ("C=" + root).c_str(), 1);
  unsetenv("OLVEX_CLOCK");
}

// The entries of a directory.
inline size_t CountEntries(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of `bytes` pseudo-random bytes (whole MiB blocks, no two alike); false when it
// could not be written.
inline bool MakeRandomFile(const std::string& path, size_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<unsigned char> block(1 << 20);
  uint32_t x = 1;
  for (auto& c : block) {
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 24);
  }
  for (size_t done = 0; done < bytes; done += block.size()) {
    block[0] = static_cast<unsigned char>(done >> 20);
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      close(fd);
      return false;
    }
  }
  return close(fd) == 0;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace olvex::bench
