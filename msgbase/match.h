// One result of a scan of the message base or the netmail folder.
#pragma once
#include <cstdint>

namespace olvex {

// The own-address number or board, and the message or record number.
struct AddressMatch {
  uint16_t index = 0;
  uint32_t number = 0;
};

}  // namespace olvex
