// Shared types and byte codecs of the record formats.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace olvex {

// ---- little-endian fixed-width codecs -------------------------------------------------
inline uint16_t DecodeFixed16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t DecodeSigned16(const uint8_t* p) { return static_cast<int16_t>(DecodeFixed16(p)); }
inline int32_t DecodeSigned32(const uint8_t* p) { return static_cast<int32_t>(DecodeFixed32(p)); }
inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Counted string of capacity cap at p (cap + 1 bytes): the length byte is clamped to cap
// when read; a longer text is cut when written. Bytes beyond the length are left alone.
inline std::string DecodeCounted(const uint8_t* p, size_t cap) {
  size_t n = p[0] < cap ? p[0] : cap;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}
inline void EncodeCounted(uint8_t* p, size_t cap, std::string_view s) {
  size_t n = s.size() < cap ? s.size() : cap;
  p[0] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<uint8_t>(s[i]);
}
// Fixed NUL-padded field of n bytes as text, ended at the first NUL.
inline std::string FieldToText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}
// Writes text cut to n bytes, the rest NUL.
inline void TextToField(uint8_t* p, size_t n, std::string_view s) {
  for (size_t i = 0; i < n; ++i) p[i] = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}
// Cuts a text to at most n characters.
inline std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

// A record kept as its raw bytes, so that bytes the typed accessors of the derived record
// do not touch are written back as they were found.
template <typename Derived, size_t N>
struct RawRecord {
  std::array<uint8_t, N> raw{};
  static Derived Decode(const uint8_t* p) {
    Derived r;
    std::copy_n(p, N, r.raw.begin());
    return r;
  }
  void Encode(uint8_t* p) const { std::copy_n(raw.begin(), N, p); }
};

// ---- FidoNet address ------------------------------------------------------------------
struct NetAddress {
  int16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const NetAddress&) const = default;
};
inline NetAddress DecodeAddress(const uint8_t* p) {
  return {DecodeSigned16(p), DecodeSigned16(p + 2), DecodeSigned16(p + 4), DecodeSigned16(p + 6)};
}
inline void EncodeAddress(uint8_t* p, const NetAddress& a) {
  EncodeFixed16(p, static_cast<uint16_t>(a.zone));
  EncodeFixed16(p + 2, static_cast<uint16_t>(a.net));
  EncodeFixed16(p + 4, static_cast<uint16_t>(a.node));
  EncodeFixed16(p + 6, static_cast<uint16_t>(a.point));
}

// ---- message text lines -----------------------------------------------------------------
// One line of a message text: at most 100 characters (bytes, code page 437), a hard-return
// flag (a CR follows when written) and an expand flag (macros are substituted).
struct MessageLine {
  std::string text;
  bool hardReturn = true;
  bool expand = true;
};
// A line list owns its lines; the vector plays the singly linked list (head = front).
using LineList = std::vector<MessageLine>;

// ---- file entries -----------------------------------------------------------------------
// One file of an area: name (8.3, at most 20), description (at most 255), size, packed date,
// CRC-32 when the caller knows it.
struct FileEntry {
  std::string name;
  std::string description;
  int32_t size = 0;
  uint32_t date = 0;
  uint32_t crc = 0;
};

// One scan result: the own-address number or board, and the message or record number.
struct AddressMatch {
  uint16_t index = 0;
  uint32_t number = 0;
};

}  // namespace olvex
