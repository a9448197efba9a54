// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), after the method of Gopal
// et al., "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ Instruction"
// (Intel, 2009): eight 128-bit lanes are folded forward over the data, joined into one,
// and reduced to the 32-bit remainder by Barrett reduction. Where AVX-512 has VPCLMULQDQ,
// four 512-bit lanes (sixteen 128-bit blocks) are folded at a time instead and joined
// down to one block for the same reduction. Short pieces, and processors without the
// instructions, go through zlib's table code.
#include "platform/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace olvex {

namespace {

uint32_t Table(uint32_t crc, const void* data, size_t n) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  while (n > 0) {  // zlib counts in uInt
    const uInt step = n > (size_t{1} << 30) ? (1u << 30) : static_cast<uInt>(n);
    c = crc32(c, p, step);
    p += step;
    n -= step;
  }
  return static_cast<uint32_t>(c);
}

#if defined(__x86_64__)

bool HasFold128() {
  __builtin_cpu_init();  // harmless when done already; needed before main
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// The operating system saves the whole AVX-512 state on a task switch: XMM, YMM upper
// halves, opmask registers, ZMM0-15 upper halves and ZMM16-31 (XCR0 bits 1, 2, 5, 6, 7).
// The processor's feature bits alone do not say so.
bool OsSavesZmm() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0xE6u) == 0xE6u;
}

bool HasFold512() {
  __builtin_cpu_init();
  return HasFold128() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("vpclmulqdq") && OsSavesZmm();
}

// Polynomial arithmetic over GF(2) for the constants, done at compile time.
// P = x^32 + 0x04C11DB7 in normal bit order (bit d is the coefficient of x^d).
constexpr uint32_t kPolyLow = 0x04C11DB7u;
constexpr uint64_t kPoly = (uint64_t{1} << 32) | kPolyLow;

// x^n mod P, normal bit order.
constexpr uint32_t XPowModP(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPolyLow : r << 1;
  return r;
}

// floor(x^64 / P) by long division: 33 bits, normal bit order.
constexpr uint64_t BarrettQuotient() {
  uint64_t window = uint64_t{1} << 32;  // coefficients d+32 .. d of the running remainder
  uint64_t q = 0;
  for (int d = 32; d >= 0; --d) {
    if (window & (uint64_t{1} << 32)) {
      q |= uint64_t{1} << d;
      window ^= kPoly;
    }
    window <<= 1;  // the next lower coefficient of x^64 is 0
  }
  return q;
}

// The low `bits` bits of v in reverse order.
constexpr uint64_t Reflect(uint64_t v, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i)
    if ((v >> i) & 1) r |= uint64_t{1} << (bits - 1 - i);
  return r;
}

// The data is reflected: in 16 bytes loaded little-endian, bit k holds the coefficient of
// x^(127-k) of those bytes as a polynomial (first bit highest), a 64-bit half bit i that
// of x^(63-i). PCLMULQDQ of two such halves gives their product times x, in the same
// 128-bit form. The constant that multiplies a half by x^n modulo P is thus
// x^(n-1) mod P, reflected into the upper 32 bits of its half; products stay below x^96.
constexpr uint64_t TimesXPow(unsigned n) { return Reflect(XPowModP(n - 1), 32) << 32; }

// Constants that move a 16-byte block `blocks` blocks further on: its first half
// (x^(64..127)) is multiplied by x^(128*blocks+64), its second by x^(128*blocks).
struct FoldConstants {
  uint64_t first, second;
};
constexpr FoldConstants Distance(unsigned blocks) {
  return {TimesXPow(128 * blocks + 64), TimesXPow(128 * blocks)};
}
constexpr FoldConstants kFold[9] = {{0, 0},      Distance(1), Distance(2), Distance(3),
                                    Distance(4), Distance(5), Distance(6), Distance(7),
                                    Distance(8)};
// For the 512-bit lanes: a step of four lanes, and the joins of lanes 0..2 onto lane 3.
constexpr FoldConstants kFold12 = Distance(12), kFold16 = Distance(16);

// Barrett reduction: floor(x^64 / P) and P itself, 33 bits each, reflected.
constexpr uint64_t kBarrettQuotient = Reflect(BarrettQuotient(), 33);
constexpr uint64_t kBarrettPoly = Reflect(kPoly, 33);
static_assert(kBarrettPoly == ((uint64_t{0xEDB88320u} << 1) | 1), "P reflected");

#define OLVEX_CLMUL __attribute__((target("pclmul,sse4.1")))

OLVEX_CLMUL inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OLVEX_CLMUL inline __m128i Constants(const FoldConstants& k) {
  return _mm_set_epi64x(static_cast<long long>(k.second), static_cast<long long>(k.first));
}

// x moved forward by the distance of k (a 128-bit value congruent to x times x^distance).
OLVEX_CLMUL inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// A(x) * x^32 mod P for the last block A, as a zlib CRC (inverted register).
OLVEX_CLMUL uint32_t Reduce(__m128i a) {
  // 128 to 96 bits: the first half times x^96, plus the second half times x^32.
  const __m128i y = _mm_xor_si128(
      _mm_clmulepi64_si128(a, _mm_set_epi64x(0, static_cast<long long>(TimesXPow(96))), 0x00),
      _mm_slli_si128(_mm_srli_si128(a, 8), 4));
  // 96 to 64 bits: the top 32 bits (bits 32..63 of y) times x^64; the rest stays.
  const __m128i z = _mm_xor_si128(
      _mm_clmulepi64_si128(y, _mm_set_epi64x(0, static_cast<long long>(TimesXPow(64))), 0x00), y);
  const __m128i w = _mm_srli_si128(z, 8);  // W, degree below 64, in the lower half
  // W mod P = W - floor(W / P) * P with floor(W / P) = floor(floor(W / x^32) * mu / x^32).
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettPoly),
                                         static_cast<long long>(kBarrettQuotient));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i q = _mm_clmulepi64_si128(_mm_and_si128(w, low32), barrett, 0x00);
  const __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x10);
  return ~static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(qp, w), 1));
}

// x, the running remainder up to p, folded over `left` more whole blocks and reduced.
// Inlined, so that after the 512-bit code it is VEX-encoded and the compiler clears the
// upper register halves on return (a tail call left them dirty for the SSE code after).
OLVEX_CLMUL inline __attribute__((always_inline)) uint32_t FoldTail(__m128i x, const unsigned char* p, size_t left) {
  const __m128i k1 = Constants(kFold[1]);
  for (; left > 0; --left, p += 16) x = _mm_xor_si128(Fold(x, k1), Load(p));
  return Reduce(x);
}

// Running CRC over `blocks` (at least one) whole 16-byte blocks at p.
OLVEX_CLMUL uint32_t FoldBlocks(uint32_t crc, const unsigned char* p, size_t blocks) {
  // The register enters as the first four bytes XORed with it.
  __m128i x = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  p += 16;
  size_t left = blocks - 1;
  if (left >= 7) {
    // Eight lanes, 128 bytes apart, each folded 1024 bits forward onto the next stretch.
    __m128i x0 = x, x1 = Load(p), x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48),
            x5 = Load(p + 64), x6 = Load(p + 80), x7 = Load(p + 96);
    p += 112;
    left -= 7;
    const __m128i k8 = Constants(kFold[8]);
    while (left >= 8) {
      x0 = _mm_xor_si128(Fold(x0, k8), Load(p));
      x1 = _mm_xor_si128(Fold(x1, k8), Load(p + 16));
      x2 = _mm_xor_si128(Fold(x2, k8), Load(p + 32));
      x3 = _mm_xor_si128(Fold(x3, k8), Load(p + 48));
      x4 = _mm_xor_si128(Fold(x4, k8), Load(p + 64));
      x5 = _mm_xor_si128(Fold(x5, k8), Load(p + 80));
      x6 = _mm_xor_si128(Fold(x6, k8), Load(p + 96));
      x7 = _mm_xor_si128(Fold(x7, k8), Load(p + 112));
      p += 128;
      left -= 8;
    }
    // Lane i lies 7 - i blocks before lane 7: all move onto it at once.
    x = _mm_xor_si128(
        _mm_xor_si128(_mm_xor_si128(Fold(x0, Constants(kFold[7])), Fold(x1, Constants(kFold[6]))),
                      _mm_xor_si128(Fold(x2, Constants(kFold[5])), Fold(x3, Constants(kFold[4])))),
        _mm_xor_si128(_mm_xor_si128(Fold(x4, Constants(kFold[3])), Fold(x5, Constants(kFold[2]))),
                      _mm_xor_si128(Fold(x6, Constants(kFold[1])), x7)));
  }
  return FoldTail(x, p, left);
}

#define OLVEX_CLMUL512 __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

OLVEX_CLMUL512 inline __m512i Load512(const unsigned char* p) { return _mm512_loadu_si512(p); }

// The same constants in each of the four 128-bit slots.
OLVEX_CLMUL512 inline __m512i Constants512(const FoldConstants& k) {
  const auto first = static_cast<long long>(k.first), second = static_cast<long long>(k.second);
  return _mm512_set4_epi64(second, first, second, first);
}

// 128-bit slot i of z. (The unmasked extract and broadcast intrinsics of GCC 12 warn
// about their own undefined filler.)
#define OLVEX_SLOT(z, i) _mm512_maskz_extracti32x4_epi32(0xF, (z), (i))

// Each 128-bit slot of x moved forward by the distance of k, plus `next`.
OLVEX_CLMUL512 inline __m512i Fold512(__m512i x, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// Running CRC over `blocks` (at least 16) whole 16-byte blocks at p.
OLVEX_CLMUL512 uint32_t FoldBlocks512(uint32_t crc, const unsigned char* p, size_t blocks) {
  // Four lanes of four blocks, 64 bytes apart, each folded 2048 bits forward per step.
  __m512i z0 = _mm512_xor_si512(Load512(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  __m512i z1 = Load512(p + 64), z2 = Load512(p + 128), z3 = Load512(p + 192);
  p += 256;
  size_t left = blocks - 16;
  const __m512i k16 = Constants512(kFold16);
  while (left >= 16) {
    z0 = Fold512(z0, k16, Load512(p));
    z1 = Fold512(z1, k16, Load512(p + 64));
    z2 = Fold512(z2, k16, Load512(p + 128));
    z3 = Fold512(z3, k16, Load512(p + 192));
    p += 256;
    left -= 16;
  }
  // Each slot of lanes 0, 1, 2 lies 12, 8, 4 blocks before the same slot of lane 3.
  const __m512i k4 = Constants512(kFold[4]);
  __m512i z = Fold512(z0, Constants512(kFold12),
                      Fold512(z1, Constants512(kFold[8]), Fold512(z2, k4, z3)));
  for (; left >= 4; left -= 4, p += 64) z = Fold512(z, k4, Load512(p));
  // Slots 0, 1, 2 lie 3, 2, 1 blocks before slot 3; slot 3 is multiplied by nothing (0)
  // and added as it is.
  const __m512i k = _mm512_set_epi64(
      0, 0, static_cast<long long>(kFold[1].second), static_cast<long long>(kFold[1].first),
      static_cast<long long>(kFold[2].second), static_cast<long long>(kFold[2].first),
      static_cast<long long>(kFold[3].second), static_cast<long long>(kFold[3].first));
  const __m512i moved =
      _mm512_xor_si512(_mm512_clmulepi64_epi128(z, k, 0x00), _mm512_clmulepi64_epi128(z, k, 0x11));
  const __m128i x =
      _mm_xor_si128(_mm_xor_si128(OLVEX_SLOT(moved, 0), OLVEX_SLOT(moved, 1)),
                    _mm_xor_si128(OLVEX_SLOT(moved, 2), OLVEX_SLOT(z, 3)));
  return FoldTail(x, p, left);
}

#undef OLVEX_SLOT
#undef OLVEX_CLMUL512
#undef OLVEX_CLMUL

// Below this length the table code is as quick as setting up the folding.
constexpr size_t kFoldFrom = 64;
// From this length on the wide lanes run; shorter pieces take the 128-bit lanes. It leaves
// room for 16 blocks after up to 63 bytes that bring the 512-bit loads to a cache line
// boundary.
constexpr size_t kFold512From = 512;
static_assert(kFold512From >= 63 + 16 * 16, "room for the first four lanes");

#endif  // __x86_64__

uint32_t Run(Crc32Path path, uint32_t crc, const void* data, size_t n) {
#if defined(__x86_64__)
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (path == Crc32Path::kFold512 && n >= kFold512From) {
    // Bytes up to a 64-byte boundary and the tail short of a whole block go through the
    // table; whole cache lines keep the 512-bit loads from straddling two.
    const size_t head = (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64;
    crc = Table(crc, p, head);
    p += head;
    n -= head;
    const size_t blocks = n / 16;
    crc = FoldBlocks512(crc, p, blocks);
    return Table(crc, p + blocks * 16, n % 16);
  }
  if (path != Crc32Path::kTable && n >= kFoldFrom) {
    // The same with a 16-byte boundary.
    const size_t head = (16 - reinterpret_cast<uintptr_t>(p) % 16) % 16;
    crc = Table(crc, p, head);
    p += head;
    n -= head;
    const size_t blocks = n / 16;
    crc = FoldBlocks(crc, p, blocks);
    return Table(crc, p + blocks * 16, n % 16);
  }
#else
  (void)path;
#endif
  return Table(crc, data, n);
}

}  // namespace

bool Crc32HasPath(Crc32Path path) {
#if defined(__x86_64__)
  static const bool fold128 = HasFold128();
  static const bool fold512 = HasFold512();
  switch (path) {
    case Crc32Path::kTable:
      return true;
    case Crc32Path::kFold128:
      return fold128;
    case Crc32Path::kFold512:
      return fold512;
  }
  return false;
#else
  return path == Crc32Path::kTable;
#endif
}

Crc32Path Crc32BestPath() {
  if (Crc32HasPath(Crc32Path::kFold512)) return Crc32Path::kFold512;
  if (Crc32HasPath(Crc32Path::kFold128)) return Crc32Path::kFold128;
  return Crc32Path::kTable;
}

uint32_t Crc32BytesWith(Crc32Path path, uint32_t crc, const void* data, size_t n) {
  return Run(Crc32HasPath(path) ? path : Crc32Path::kTable, crc, data, n);
}

uint32_t Crc32Bytes(uint32_t crc, const void* data, size_t n) {
  static const Crc32Path best = Crc32BestPath();
  return Run(best, crc, data, n);
}

}  // namespace olvex
