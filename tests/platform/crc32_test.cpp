// CRC-32 of byte ranges (each folding path and the table code) and of files, against zlib
// and a bitwise reference.
#include "platform/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::ScopedEnv;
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

// Each path on its own, and Crc32Bytes choosing for itself. A path the processor lacks is
// skipped.
struct Way {
  const char* name;
  bool chosen;     // Crc32Bytes, whatever path it takes
  Crc32Path path;  // otherwise this one through Crc32BytesWith
};

// Named in gtest's messages, not dumped as bytes.
void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

const Way kWays[] = {
    {"Chosen", true, Crc32Path::kTable},
    {"Table", false, Crc32Path::kTable},
    {"Fold128", false, Crc32Path::kFold128},
    {"Fold512", false, Crc32Path::kFold512},
};

class Crc32Ways : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    if (!GetParam().chosen && !Crc32HasPath(GetParam().path))
      GTEST_SKIP() << GetParam().name << " is not available on this processor";
  }
  uint32_t Sum(uint32_t crc, const void* data, size_t n) const {
    return GetParam().chosen ? Crc32Bytes(crc, data, n)
                             : Crc32BytesWith(GetParam().path, crc, data, n);
  }
};

TEST_P(Crc32Ways, CheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Sum(0, check.data(), check.size()), 0xCBF43926u);
  // Nothing to add leaves the running value alone, even without a buffer.
  EXPECT_EQ(Sum(0x12345678u, nullptr, 0), 0x12345678u);
}

// Every length up to a thousand bytes and more, at every offset from a 64-byte boundary,
// from the empty start and from a running value: short lengths (table), single-lane
// folding, the eight-lane loop and the four wide lanes with each count of leftover blocks,
// heads and tails of every size.
TEST_P(Crc32Ways, EqualsZlibForEveryLengthAndAlignment) {
  const auto data = RandomBytes(1100 + 64, 1);
  alignas(64) unsigned char buf[1100 + 64];
  std::copy(data.begin(), data.end(), buf);
  for (uint32_t start : {0u, 0xCBF43926u}) {
    for (size_t off = 0; off < 64; ++off) {
      for (size_t len = 0; len <= 1100; ++len) {
        ASSERT_EQ(Sum(start, buf + off, len), Zlib(start, buf + off, len))
            << "start " << start << " offset " << off << " length " << len;
      }
    }
  }
}

TEST_P(Crc32Ways, RunningUpdatesSplitAtRandomPoints) {
  const auto data = RandomBytes(200000, 2);
  const uint32_t whole = Zlib(0, data.data(), data.size());
  ASSERT_EQ(Sum(0, data.data(), data.size()), whole);
  std::mt19937 gen(3);
  for (int round = 0; round < 50; ++round) {
    // Pieces of every size class: a few bytes, around the folding thresholds, large.
    const size_t limit = round % 3 == 0 ? 32 : round % 3 == 1 ? 1000 : 40000;
    uint32_t crc = 0;
    size_t pos = 0;
    while (pos < data.size()) {
      const size_t n = std::min(data.size() - pos, static_cast<size_t>(gen() % limit));
      crc = Sum(crc, data.data() + pos, n);
      pos += n;
    }
    ASSERT_EQ(crc, whole) << "round " << round;
  }
}

TEST_P(Crc32Ways, SeveralMebibytes) {
  const auto data = RandomBytes((size_t{5} << 20) + 13, 4);
  EXPECT_EQ(Sum(0, data.data(), data.size()), Zlib(0, data.data(), data.size()));
  EXPECT_EQ(Sum(0, data.data() + 3, data.size() - 3), Zlib(0, data.data() + 3, data.size() - 3));
}

// Uniform bytes and a mixed buffer against the bitwise reference rather than zlib itself,
// from both start values and in running pieces.
TEST_P(Crc32Ways, EqualsBitwiseReference) {
  for (unsigned char fill : {0x00, 0xFF, 0x80}) {
    const std::vector<unsigned char> data(70000, fill);
    for (size_t len : {size_t{64}, size_t{128}, size_t{129}, size_t{4096}, data.size()}) {
      EXPECT_EQ(Sum(0, data.data(), len), Bitwise(0, data.data(), len))
          << "fill " << int(fill) << " length " << len;
      EXPECT_EQ(Sum(0xFFFFFFFFu, data.data(), len), Bitwise(0xFFFFFFFFu, data.data(), len))
          << "fill " << int(fill) << " length " << len;
    }
  }
  const auto data = RandomBytes(5000, 5);
  for (size_t len = 0; len <= 300; ++len)
    ASSERT_EQ(Sum(0, data.data() + 1, len), Bitwise(0, data.data() + 1, len)) << "length " << len;
  const uint32_t whole = Bitwise(0, data.data(), data.size());
  EXPECT_EQ(Sum(0, data.data(), data.size()), whole);
  uint32_t crc = 0;
  for (size_t pos = 0, n = 1; pos < data.size(); pos += n, n = n * 3 % 701 + 1) {
    n = std::min(n, data.size() - pos);
    crc = Sum(crc, data.data() + pos, n);
  }
  EXPECT_EQ(crc, whole);
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Ways, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.name);
                         });

// The processor's choice: the best path it has, and the table path always there.
TEST(Crc32Path, BestIsAvailable) {
  EXPECT_TRUE(Crc32HasPath(Crc32Path::kTable));
  EXPECT_TRUE(Crc32HasPath(Crc32BestPath()));
  // The wide path builds on the 128-bit one, which it uses for its last steps.
  if (Crc32HasPath(Crc32Path::kFold512)) {
    EXPECT_TRUE(Crc32HasPath(Crc32Path::kFold128));
  }
  for (Crc32Path path : {Crc32Path::kFold128, Crc32Path::kFold512}) {
    if (Crc32HasPath(path)) {
      EXPECT_GE(static_cast<int>(Crc32BestPath()), static_cast<int>(path));
    }
  }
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

// Bitwise CRC-32 (reflected, polynomial 0xEDB88320), independent of zlib.
uint32_t ReferenceCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(FileCrc32, StandardCrcOfFiles) {
  TempDir t;
  WriteBytes(t / "check", "123456789");
  EXPECT_EQ(FileCrc32(t / "check"), 0xCBF43926u);
  WriteBytes(t / "empty", "");
  EXPECT_EQ(FileCrc32(t / "empty"), 0u);
  EXPECT_EQ(FileCrc32(t / "missing"), 0xFFFFFFFFu);
  EXPECT_EQ(FileCrc32(t.path()), 0xFFFFFFFFu);

  // Larger than one read block, not a multiple of it.
  std::string big(3 * (1 << 20) + 17, '\0');
  uint32_t x = 12345;
  for (auto& c : big) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  WriteBytes(t / "Big.Zip", big);
  EXPECT_EQ(FileCrc32(t / "BIG.ZIP"), ReferenceCrc32(big));

  // A big file, read in many pieces: a sparse 100 MiB file with marks scattered through
  // it (start, quarters, end) against zlib over the same bytes in one piece.
  {
    const int64_t size = (int64_t{100} << 20) + 3;
    std::string bytes(static_cast<size_t>(size), '\0');
    const int64_t marks[] = {0, size / 4 - 1, size / 4, size / 2, 3 * (size / 4) + 1, size - 1};
    File sparse;
    ASSERT_TRUE(sparse.Open(t / "sparse", File::kCreate));
    for (int64_t m : marks) {
      bytes[static_cast<size_t>(m)] = static_cast<char>(0x5A ^ m);
      ASSERT_TRUE(sparse.Seek(m));
      ASSERT_TRUE(sparse.Write(&bytes[static_cast<size_t>(m)], 1));
    }
    sparse.Close();
    const uLong whole = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                              static_cast<uInt>(bytes.size()));
    EXPECT_EQ(FileCrc32(t / "sparse"), static_cast<uint32_t>(whole));
  }

  ScopedEnv drives("OLVEX_DRIVES", "F=" + t.path());
  EXPECT_EQ(FileCrc32("F:\\CHECK"), 0xCBF43926u);
  EXPECT_EQ(FileCrc32("G:\\CHECK"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace olvex
