// CRC-32 of byte ranges (folding and table code) and of files, against zlib and a bitwise
// reference.
#include "platform/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::TempDir;
using test::WriteBytes;

std::vector<unsigned char> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> out(n);
  for (auto& c : out) c = static_cast<unsigned char>(gen());
  return out;
}

uint32_t Zlib(uint32_t crc, const unsigned char* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

// Bit by bit (reflected, polynomial 0xEDB88320), independent of zlib; running like crc32().
uint32_t Bitwise(uint32_t crc, const unsigned char* p, size_t n) {
  uint32_t reg = ~crc;
  for (size_t i = 0; i < n; ++i) {
    reg ^= p[i];
    for (int k = 0; k < 8; ++k) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  }
  return ~reg;
}

TEST(Crc32Bytes, CheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Bytes(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32BytesTable(0, check.data(), check.size()), 0xCBF43926u);
  // Nothing to add leaves the running value alone, even without a buffer.
  EXPECT_EQ(Crc32Bytes(0x12345678u, nullptr, 0), 0x12345678u);
  EXPECT_EQ(Crc32BytesTable(0x12345678u, nullptr, 0), 0x12345678u);
}

// Every length up to a few hundred blocks, at every offset from a 16-byte boundary, from
// the empty start and from a running value: short lengths (table), single-lane folding,
// the eight-lane loop with each count of leftover blocks, heads and tails of 0..15 bytes.
TEST(Crc32Bytes, EqualsZlibForEveryLengthAndAlignment) {
  const auto data = RandomBytes(1100 + 64, 1);
  alignas(64) unsigned char buf[1100 + 64];
  std::copy(data.begin(), data.end(), buf);
  SCOPED_TRACE(Crc32Folds() ? "folding code" : "table code only (no PCLMULQDQ/SSE4.1)");
  for (uint32_t start : {0u, 0xCBF43926u}) {
    for (size_t off = 0; off < 16; ++off) {
      for (size_t len = 0; len <= 1100; ++len) {
        ASSERT_EQ(Crc32Bytes(start, buf + off, len), Zlib(start, buf + off, len))
            << "start " << start << " offset " << off << " length " << len;
      }
    }
  }
}

TEST(Crc32Bytes, RunningUpdatesSplitAtRandomPoints) {
  const auto data = RandomBytes(200000, 2);
  const uint32_t whole = Zlib(0, data.data(), data.size());
  ASSERT_EQ(Crc32Bytes(0, data.data(), data.size()), whole);
  std::mt19937 gen(3);
  for (int round = 0; round < 50; ++round) {
    // Pieces of every size class: a few bytes, around the folding threshold, large.
    const size_t limit = round % 3 == 0 ? 32 : round % 3 == 1 ? 300 : 40000;
    uint32_t crc = 0;
    size_t pos = 0;
    while (pos < data.size()) {
      const size_t n = std::min(data.size() - pos, static_cast<size_t>(gen() % limit));
      crc = Crc32Bytes(crc, data.data() + pos, n);
      pos += n;
    }
    ASSERT_EQ(crc, whole) << "round " << round;
  }
}

TEST(Crc32Bytes, SeveralMebibytes) {
  const auto data = RandomBytes((size_t{5} << 20) + 13, 4);
  EXPECT_EQ(Crc32Bytes(0, data.data(), data.size()), Zlib(0, data.data(), data.size()));
  EXPECT_EQ(Crc32Bytes(0, data.data() + 3, data.size() - 3),
            Zlib(0, data.data() + 3, data.size() - 3));
}

// Uniform bytes against the bitwise reference, from both start values.
TEST(Crc32Bytes, UniformData) {
  for (unsigned char fill : {0x00, 0xFF, 0x80}) {
    const std::vector<unsigned char> data(70000, fill);
    for (size_t len : {size_t{64}, size_t{128}, size_t{129}, size_t{4096}, data.size()}) {
      EXPECT_EQ(Crc32Bytes(0, data.data(), len), Bitwise(0, data.data(), len))
          << "fill " << int(fill) << " length " << len;
      EXPECT_EQ(Crc32Bytes(0xFFFFFFFFu, data.data(), len), Bitwise(0xFFFFFFFFu, data.data(), len))
          << "fill " << int(fill) << " length " << len;
    }
  }
}

// The table code alone, as on processors without carry-less multiplication, against the
// bitwise reference rather than zlib itself.
TEST(Crc32BytesTable, EqualsBitwiseReference) {
  const auto data = RandomBytes(5000, 5);
  for (size_t len = 0; len <= 300; ++len)
    ASSERT_EQ(Crc32BytesTable(0, data.data() + 1, len), Bitwise(0, data.data() + 1, len))
        << "length " << len;
  const uint32_t whole = Bitwise(0, data.data(), data.size());
  EXPECT_EQ(Crc32BytesTable(0, data.data(), data.size()), whole);
  uint32_t crc = 0;
  for (size_t pos = 0, n = 1; pos < data.size(); pos += n, n = n * 3 % 701 + 1) {
    n = std::min(n, data.size() - pos);
    crc = Crc32BytesTable(crc, data.data() + pos, n);
  }
  EXPECT_EQ(crc, whole);
  // And the folding code agrees with the reference too, not only with zlib.
  EXPECT_EQ(Crc32Bytes(0, data.data(), data.size()), whole);
}

TEST(FileCrc32, EqualsZlibOverTheSameBytes) {
  TempDir t;
  // Around the size of one read, and several reads with a short last one.
  const size_t sizes[] = {0, 100, (size_t{1} << 20) - 1, size_t{1} << 20, (size_t{1} << 20) + 1,
                          (size_t{5} << 19) + 7};
  for (size_t size : sizes) {
    const auto data = RandomBytes(size, static_cast<uint32_t>(size));
    WriteBytes(t / "file", std::string(data.begin(), data.end()));
    EXPECT_EQ(FileCrc32(t / "file"), Zlib(0, data.data(), data.size())) << "size " << size;
  }
  EXPECT_EQ(FileCrc32(t / "missing"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace olvex
