// Bounds-checked reading of little-endian records. Every record decoder reads through a
// ByteReader over the bytes it was given: a read past the end yields zeros and marks the
// reader failed, so a short input is an answer, never a read outside the buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace olvex {

// The bytes of a text (file contents read into a std::string) as the span a reader takes.
inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  // False once any read asked for more bytes than were left.
  bool Ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }

  // The next n bytes, or an empty span (and failure) when fewer are left.
  std::span<const uint8_t> Bytes(size_t n) {
    if (n > Remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return {};
    }
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  bool Skip(size_t n) { return Bytes(n).size() == n; }
  // Moves to byte pos of the data (for records read field by field at their offsets); a
  // place beyond the end fails the reader, and a failed reader stays at the end.
  bool Seek(size_t pos) {
    if (!ok_ || pos > data_.size()) {
      ok_ = false;
      pos_ = data_.size();
      return false;
    }
    pos_ = pos;
    return true;
  }

  uint8_t U8() {
    auto b = Bytes(1);
    return b.empty() ? 0 : b[0];
  }
  uint16_t U16() {
    auto b = Bytes(2);
    return b.empty() ? 0 : static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    auto b = Bytes(4);
    if (b.empty()) return 0;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  int32_t S32() { return static_cast<int32_t>(U32()); }

  // Counted string of capacity cap (cap + 1 bytes); the length byte is clamped to cap.
  std::string Counted(size_t cap) {
    auto b = Bytes(cap + 1);
    if (b.empty()) return {};
    size_t n = b[0] < cap ? b[0] : cap;
    return std::string(reinterpret_cast<const char*>(b.data() + 1), n);
  }
  // NUL-padded field of n bytes, ended at its first NUL.
  std::string Field(size_t n) {
    auto b = Bytes(n);
    size_t len = 0;
    while (len < b.size() && b[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(b.data()), len);
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace olvex
