// Running the olvex binary in a tree for end-to-end tests, and reading its screen output.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace olvex::test {

struct BinaryResult {
  int code = -1;
  std::string output;  // stdout and stderr
};

// Starts the olvex binary in dir with the given environment additions (an empty value
// unsets the variable), stdout and stderr into outFile (stderr into errFile when one is
// named), stdin from /dev/null; its pid. fileSizeLimit, when not negative, is the
// file-size limit (RLIMIT_FSIZE) of the run.
inline pid_t StartOlvexBinary(const std::string& dir, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              const std::string& outFile, int64_t fileSizeLimit = -1,
                              const std::string& errFile = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (fileSizeLimit >= 0) {
      struct rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    int err = errFile.empty() ? out : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || in < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("OLVEX");
    unsetenv("OLVEX_CLOCK");
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (const auto& [name, value] : env) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    std::string binary = OLVEX_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for a run started with StartOlvexBinary and takes its output from outFile; code -1
// when it was ended by a signal (signal holds it).
struct BinaryEnd {
  int code = -1;
  int signal = 0;
  std::string output;  // stdout and stderr
};
inline BinaryEnd WaitOlvexBinary(pid_t pid, const std::string& outFile) {
  BinaryEnd end;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  end.output = ReadBytes(outFile);
  std::remove(outFile.c_str());
  return end;
}

// Runs the olvex binary in dir (as StartOlvexBinary) and waits for it, output captured.
inline BinaryResult RunOlvexBinary(const std::string& dir, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env = {},
                                   int64_t fileSizeLimit = -1) {
  const std::string outFile = dir + "/.olvex-output";
  const BinaryEnd end = WaitOlvexBinary(StartOlvexBinary(dir, args, env, outFile, fileSizeLimit), outFile);
  return {end.code, end.output};
}

// A run whose stdout and stderr are kept apart.
struct SplitResult {
  int code = -1;
  std::string out, err;
};
inline SplitResult RunOlvexBinarySplit(const std::string& dir, const std::vector<std::string>& args,
                                       const std::map<std::string, std::string>& env = {}) {
  const std::string outFile = dir + "/.olvex-output", errFile = dir + "/.olvex-errors";
  const BinaryEnd end = WaitOlvexBinary(StartOlvexBinary(dir, args, env, outFile, -1, errFile), outFile);
  SplitResult r{end.code, end.output, ReadBytes(errFile)};
  std::remove(errFile.c_str());
  return r;
}

// The lines of a screen output.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace olvex::test
