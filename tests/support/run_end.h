// The exit code of a numbered error: tests run a function that may end the run through
// ReportError and see the code without the test process ending.
#pragma once
#include "config/output.h"

namespace olvex::test {

// Runs f and returns the code of the RunEnd it throws (-1 when it returns).
template <class F>
int EndCode(F f) {
  try {
    f();
  } catch (const RunEnd& e) {
    return e.code;
  }
  return -1;
}

}  // namespace olvex::test
