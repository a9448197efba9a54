// Hand-made "OLVEX.CC" bytes for tests: each definition laid out at the offsets of the
// record layout (302 bytes, twenty of them, no header), independent of Olvex's own codec.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "config/types.h"
#include "support/table_bytes.h"

namespace olvex::test {

struct CcDefinition {
  std::string toName;        // cs 36 at 0
  std::string subject;       // cs 50 at 37
  uint16_t board = 0;        // at 98
  NetAddress address;        // at 100
  uint8_t originLine = 0;    // at 108
  uint8_t originAddress = 0;  // at 109
  std::string banner;        // cs 60 at 110
  uint16_t attributes = 0;   // at 171: 1 crash, 2 hold, 3 pvt, 4 direct, 5 imm, 11 kill
  uint8_t type = 0;          // at 173: 0 local, 1 echomail, 2 netmail
};

inline std::string CcRecordBytes(const CcDefinition& d) {
  std::string r(302, '\0');
  PutCounted(r, 0, d.toName);
  PutCounted(r, 37, d.subject);
  Put16(r, 98, d.board);
  Put16(r, 100, static_cast<uint16_t>(d.address.zone));
  Put16(r, 102, static_cast<uint16_t>(d.address.net));
  Put16(r, 104, static_cast<uint16_t>(d.address.node));
  Put16(r, 106, static_cast<uint16_t>(d.address.point));
  r[108] = static_cast<char>(d.originLine);
  r[109] = static_cast<char>(d.originAddress);
  PutCounted(r, 110, d.banner);
  Put16(r, 171, d.attributes);
  r[173] = static_cast<char>(d.type);
  return r;
}

// A whole file of twenty records; the definitions not given are all zero (empty).
inline std::string CcFileBytes(const std::map<int, CcDefinition>& definitions) {
  std::string file(20 * 302, '\0');
  for (const auto& [number, d] : definitions) file.replace((number - 1) * 302, 302, CcRecordBytes(d));
  return file;
}

}  // namespace olvex::test
