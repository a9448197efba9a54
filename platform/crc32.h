// CRC-32 of a byte range: the standard reflected CRC (polynomial 0xEDB88320, register
// started at 0xFFFFFFFF, result inverted), as in ZIP archives, TIC files and zlib.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace olvex {

// Running CRC with the semantics of zlib's crc32(): start from 0, feed the result of one
// call into the next. Folds with carry-less multiplication where the processor has it.
// Crc32Bytes(0, "123456789", 9) == 0xCBF43926.
uint32_t Crc32Bytes(uint32_t crc, const void* data, size_t n);
// The bare CRC-32 register update, without the inversion on the way in and out.
inline uint32_t Crc32Update(uint32_t reg, const void* bytes, size_t count) {
  return ~Crc32Bytes(~reg, bytes, count);
}

// The ways Crc32Bytes can compute the sum, slowest first.
enum class Crc32Path {
  kTable,    // zlib's table code; needs nothing of the processor
  kFold128,  // PCLMULQDQ and SSE4.1: eight 128-bit lanes
  kFold512,  // AVX-512F and VPCLMULQDQ (and the above): four 512-bit lanes
};

// True when this processor (and the operating system, for the 512-bit registers) can run
// the path. The table path is always there.
bool Crc32HasPath(Crc32Path path);

// The fastest path available: the one Crc32Bytes takes for long pieces.
Crc32Path Crc32BestPath();

// Crc32Bytes through the given path (short pieces still go through the table code, as in
// Crc32Bytes). A path the processor lacks is not attempted: the table code runs instead.
uint32_t Crc32BytesWith(Crc32Path path, uint32_t crc, const void* data, size_t n);

// CRC-32 of a file (standard: start 0xFFFFFFFF, final inversion; see Crc32Bytes), read
// from start to end in one pass; 0xFFFFFFFF when the file cannot be opened or read.
uint32_t FileCrc32(const std::string& path);

}  // namespace olvex
