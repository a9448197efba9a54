// Records of the BBS's area files made by hand, byte by byte: FILES.RA of RemoteAccess 1.x
// (126 bytes, name at 0, path at 32) and 2.00 (168 bytes, name at 4, path at 46), FILES.EZY
// (54 bytes, name at 0) and FILEPATH.EZY (79 bytes, path at 0). The bytes no reader may use
// are 0xAA.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "support/table_bytes.h"

namespace olvex::test {

inline std::string BbsRecord(size_t size, std::initializer_list<std::pair<size_t, std::string>> texts) {
  std::string r(size, '\xAA');
  for (const auto& [offset, text] : texts) PutCounted(r, offset, text);
  return r;
}
inline std::string Ra2(const std::string& name, const std::string& path) {
  return BbsRecord(168, {{4, name}, {46, path}});
}
inline std::string Ra1(const std::string& name, const std::string& path) {
  return BbsRecord(126, {{0, name}, {32, path}});
}
inline std::string EzyName(const std::string& name) { return BbsRecord(54, {{0, name}}); }
inline std::string EzyPath(const std::string& path) { return BbsRecord(79, {{0, path}}); }

}  // namespace olvex::test
