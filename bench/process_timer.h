// Timing a whole process from spawn to exit, for the benchmarks that measure what a batch
// job meets.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace olvex::bench {

using Clock = std::chrono::steady_clock;

// The olvex binary the bench starts: OLVEX_BENCH_BINARY when set (another build, to set
// beside this one), else the one built with the bench.
inline std::string OlvexBinary() {
  const char* other = std::getenv("OLVEX_BENCH_BINARY");
  return other && *other ? other : OLVEX_BINARY;
}

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ProcessTime {
  double seconds = -1;
  double cpuSeconds = -1;  // user and system time of the process
  int exitCode = -1;
};

// Runs args (found along PATH) in a process of its own, stdout (and stderr with both)
// into out when given; the seconds from spawn to exit and the exit code.
inline ProcessTime TimeProcess(const std::vector<std::string>& args, const char* out = nullptr,
                               bool both = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (both) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  ProcessTime t;
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    t.seconds = Seconds(start);
    t.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

inline double RunProcess(const std::vector<std::string>& args, const char* out = nullptr) {
  return TimeProcess(args, out).seconds;
}

}  // namespace olvex::bench
