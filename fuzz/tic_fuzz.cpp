// A TIC file from another system and the names it carries.
#include <cstdint>

#include "filemgr/tic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  TicInfo tic;
  ParseTic({data, size}, tic);
  IsSafeTicName(tic.file);
  IsSafeTicName(tic.replaces);
  return 0;
}
