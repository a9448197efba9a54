// The check of a property in a target: when it does not hold, the line of the check is
// printed and the process aborts, so that libFuzzer keeps the input as a crash.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "config/output.h"

namespace olvex::fuzz {

inline void Check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check on line %d failed\n", line);
  std::abort();
}

}  // namespace olvex::fuzz
