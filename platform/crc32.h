// CRC-32 of a byte range: the standard reflected CRC (polynomial 0xEDB88320, register
// started at 0xFFFFFFFF, result inverted), as in ZIP archives, TIC files and zlib.
#pragma once
#include <cstddef>
#include <cstdint>

namespace olvex {

// Running CRC with the semantics of zlib's crc32(): start from 0, feed the result of one
// call into the next. Folds with carry-less multiplication where the processor has it.
// Crc32Bytes(0, "123456789", 9) == 0xCBF43926.
uint32_t Crc32Bytes(uint32_t crc, const void* data, size_t n);

// The same through zlib's table code alone: what runs where carry-less multiplication is
// missing, and the reference the folding code must agree with.
uint32_t Crc32BytesTable(uint32_t crc, const void* data, size_t n);

// True when Crc32Bytes folds with carry-less multiplication on this processor.
bool Crc32Folds();

}  // namespace olvex
