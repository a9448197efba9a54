// A TIC file from another system and the names it carries. Every field is cut to its
// capacity, the upper-case fields hold no lower-case letter, and a name found safe is a
// plain name.
#include <cstdint>
#include <string>

#include "filemgr/tic.h"

namespace {

bool HasLower(const std::string& s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  TicInfo tic;
  ParseTic({data, size}, tic);
  if (tic.area.size() > kTicAreaCapacity || tic.file.size() > kTicFileCapacity ||
      tic.crc.size() > kTicCrcCapacity || tic.desc.size() > kTicDescCapacity ||
      tic.release.size() > kTicReleaseCapacity || tic.replaces.size() > kTicFileCapacity ||
      tic.date.size() > kTicDateCapacity || tic.pw.size() > kTicPwCapacity)
    __builtin_trap();
  if (HasLower(tic.area) || HasLower(tic.file) || HasLower(tic.crc) || HasLower(tic.pw)) __builtin_trap();
  for (const std::string* name : {&tic.file, &tic.replaces}) {
    if (!IsSafeTicName(*name)) continue;
    if (name->find_first_of("/\\") != std::string::npos || name->find("..") != std::string::npos ||
        (name->size() >= 2 && (*name)[1] == ':' && (((*name)[0] | 0x20) >= 'a' && ((*name)[0] | 0x20) <= 'z')))
      __builtin_trap();
  }
  return 0;
}
