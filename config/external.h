// External programs: swapping prepared, programs run with an argument vector.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/run.h"

namespace olvex {

// The swap file in the swap path, and the memory handed to InitSwapping for the archivers
// and the command interpreter.
constexpr const char* kSwapFileName = "Olvexswp.$$$";
constexpr int64_t kSwapSize = 655360;
bool InitSwapping(ConfigRun& run, int64_t size, const std::string& swapFileName);
void EndSwapping(ConfigRun& run);  // removes the swap file
// Runs a program (found along PATH) with an argument vector; 0 when it ran, 1 when
// swapping is not prepared, else the failure number of the start. Exit code in
// run.lastExitCode.
int RunExternal(ConfigRun& run, const std::string& program, const std::vector<std::string>& args);

}  // namespace olvex
