// Shared types and byte codecs of the record formats.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/bytes.h"

namespace olvex {

// The place in a container of entry number n of a list numbered from 1 (menus, fields,
// boards, carbon copies, parameters); the caller has checked that 1 <= n <= its size.
constexpr size_t ZeroBased(int n) { return static_cast<size_t>(n - 1); }

// ---- little-endian fixed-width codecs -------------------------------------------------
// Field codecs at a place inside a record's own fixed-size array (the typed accessors);
// bytes from outside are read through ByteReader (config/bytes.h).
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
// do not touch are written back as they were found. The accessors read the record's own
// fixed array through the field codecs above; bytes from outside come in through Decode or
// Read, which never read past what they were given.
template <typename Derived, size_t N>
struct RawRecord {
  static constexpr size_t kSize = N;
  std::array<uint8_t, N> raw{};
  // The record in the first N bytes; nothing when fewer are given.
  static std::optional<Derived> Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < N) return std::nullopt;
    Derived r;
    std::copy_n(bytes.begin(), N, r.raw.begin());
    return r;
  }
  // The next record of the reader; an all-zero record (and a failed reader) when fewer than
  // N bytes are left.
  static Derived Read(ByteReader& in) {
    Derived r;
    const std::span<const uint8_t> b = in.Bytes(N);
    if (!b.empty()) std::copy_n(b.begin(), N, r.raw.begin());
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
// Zone, net, node and point as four signed 16-bit numbers.
inline NetAddress ReadAddress(ByteReader& in) {
  NetAddress a;
  a.zone = in.S16();
  a.net = in.S16();
  a.node = in.S16();
  a.point = in.S16();
  return a;
}
inline void EncodeAddress(uint8_t* p, const NetAddress& a) {
  EncodeFixed16(p, static_cast<uint16_t>(a.zone));
  EncodeFixed16(p + 2, static_cast<uint16_t>(a.net));
  EncodeFixed16(p + 4, static_cast<uint16_t>(a.node));
  EncodeFixed16(p + 6, static_cast<uint16_t>(a.point));
}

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

}  // namespace olvex
