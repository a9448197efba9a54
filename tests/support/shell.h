// Starting other programs from tests: whether one is installed, and a command line run
// through the shell with its output kept.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace olvex::test {

// Whether a program can be started (found along PATH).
inline bool HaveProgram(const std::string& name) {
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a command line through the shell, output into out; its exit status.
inline int Shell(const std::string& command, std::string* out = nullptr) {
  const std::string file = std::filesystem::temp_directory_path().string() + "/olvex-shell-" +
                           std::to_string(getpid());
  const int status = std::system((command + " >" + file + " 2>&1").c_str());
  if (out) *out = ReadBytes(file);
  std::remove(file.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace olvex::test
