// The run of the processor `olvex`: the composition layer's run and what only the
// processor keeps (the parameter table of the command line being interpreted, the swap
// set-up of the run loop).
#pragma once
#include <array>
#include <string>

#include "compose/run.h"

namespace olvex {

// Up to 15 parameters of 40 characters.
struct ParameterTable {
  std::array<std::string, 15> entries;
  // The words as given of the entries that were cut to 40 characters (empty for the others).
  std::array<std::string, 15> cutFrom;
  int count = 0;
  const std::string& Param(int i) const { return entries[ZeroBased(i)]; }  // 1..count
};

struct Run : ComposeRun {
  ParameterTable params;
  bool swapTried = false;  // swapping is prepared once, for the first pass that needs it
};

}  // namespace olvex
