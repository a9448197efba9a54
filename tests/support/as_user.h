// Runs a check as an unprivileged user. File permissions do not stop root, so a test of what
// happens when a directory cannot be written or a file cannot be read runs its check in a
// child process as "nobody" when the tests run as root; otherwise it runs here.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace olvex::test {

inline constexpr uid_t kNobody = 65534;

// True when check returned true. The paths the check uses must be reachable by "nobody".
inline bool AsUnprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace olvex::test
