// Byte helpers for hand-made fixtures and independent readers: little-endian words and
// counted strings at the offsets of the record layouts, kept apart from Olvex's own codecs so
// that a writer and a reader cannot agree on the same mistake.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace olvex::test {

inline uint16_t Get16(const std::string& s, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[off]) |
                               (static_cast<uint8_t>(s[off + 1]) << 8));
}
inline uint32_t Get32(const std::string& s, size_t off) {
  return Get16(s, off) | (static_cast<uint32_t>(Get16(s, off + 2)) << 16);
}
inline std::string GetCounted(const std::string& s, size_t off) {
  return s.substr(off + 1, static_cast<uint8_t>(s[off]));
}
inline void Put16(std::string& s, size_t off, unsigned v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, size_t off, uint32_t v) {
  Put16(s, off, v & 0xFFFF);
  Put16(s, off + 2, v >> 16);
}
inline void PutCounted(std::string& s, size_t off, const std::string& text) {
  s[off] = static_cast<char>(text.size());
  s.replace(off + 1, text.size(), text);
}

}  // namespace olvex::test
