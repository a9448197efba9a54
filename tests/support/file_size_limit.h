// Runs a check under a file-size limit, so that a write beyond the limit fails as on a full
// disk (for root as well): SIGXFSZ is ignored and the write returns EFBIG.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <functional>

namespace olvex::test {

inline bool WithFileSizeLimit(rlim_t limit, const std::function<bool()>& check) {
  struct rlimit saved;
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = saved;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool result = check();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  return result;
}

}  // namespace olvex::test
