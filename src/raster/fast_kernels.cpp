// Row kernels of the fast band consumer, portable and AVX2.
//
// The distances are bytes no larger than 73 (D + 1 at most), so saturation never occurs and the
// AVX2 forms compute exactly what the loops compute. The level lookup runs over a table of at
// most 80 entries, one shuffle of 16 entries for each block of the table, the results combined
// by their maximum. For block t the shuffle index is d - 16 t: below the block it is negative
// (bit 7 set), which gives 0; beyond it the shuffle takes its low four bits, some entry of block
// t, no larger than table[d] because the table is non-decreasing; in the block it is table[d].
#include "raster/fast_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STAMP_FAST_X86 1
#endif

namespace stamp::fast {
namespace {

inline uint8_t Min3(const uint8_t* p, int32_t x) {
  return std::min(std::min(p[x - 1], p[x]), p[x + 1]);
}

void Up3Portable(uint8_t* out, const uint8_t* prev, const uint8_t* h, int32_t n) {
  for (int32_t x = 0; x < n; ++x) out[x] = std::min<uint8_t>(h[x], uint8_t(Min3(prev, x) + 1));
}

void Up3MinPortable(uint8_t* h, const uint8_t* prev, uint8_t* c, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t v = std::min<uint8_t>(h[x], uint8_t(Min3(prev, x) + 1));
    h[x] = v;
    c[x] = std::min(c[x], v);
  }
}

void Up3EmptyPortable(uint8_t* out, const uint8_t* prev, uint8_t cap, int32_t n) {
  for (int32_t x = 0; x < n; ++x) out[x] = std::min<uint8_t>(cap, uint8_t(Min3(prev, x) + 1));
}

void LowerCappedPortable(uint8_t* a, const uint8_t* h, uint8_t floor, int32_t n) {
  for (int32_t x = 0; x < n; ++x) a[x] = std::min(a[x], std::max(h[x], floor));
}

void HalvePortable(uint8_t* out, const uint8_t* s, int32_t step, int32_t n) {
  for (int32_t y = 0; y < n; ++y) out[y] = std::min(s[y], s[y + step]);
}

void HalveTwicePortable(uint8_t* out, const uint8_t* s, int32_t step, int32_t n) {
  for (int32_t y = 0; y < n; ++y)
    out[y] = std::min(std::min(s[y], s[y + step]), std::min(s[y + 2 * step], s[y + 3 * step]));
}

void LevelsBelowPortable(uint8_t* out, const uint8_t* c, const uint8_t* s, int32_t k, int32_t p, uint8_t limit,
                         const uint8_t* table, int32_t /*blocks*/, int32_t n) {
  const uint8_t* left = s - k;
  const uint8_t* right = s + k - p + 1;
  for (int32_t x = 0; x < n; ++x)
    out[x] = table[std::min<int32_t>(c[x], k + std::min(limit, std::min(left[x], right[x])))];
}

void LevelsPortable(uint8_t* out, const uint8_t* c, const uint8_t* z, const uint8_t* table,
                    int32_t /*blocks*/, int32_t n) {
  if (z == nullptr) {
    for (int32_t x = 0; x < n; ++x) out[x] = table[c[x]];
  } else {
    for (int32_t x = 0; x < n; ++x) out[x] = table[std::min(c[x], z[x])];
  }
}

void ZeroBitsPortable(uint8_t* bits, const uint8_t* levels, int32_t n) {
  for (int32_t b = 0; 8 * b < n; ++b) {
    uint8_t byte = 0;
    for (int32_t j = 0; j < 8 && 8 * b + j < n; ++j) byte |= uint8_t((levels[8 * b + j] == 0) << j);
    bits[b] = byte;
  }
}

constexpr Kernels kPortable = {Up3Portable,         Up3MinPortable,      Up3EmptyPortable,
                               LowerCappedPortable, HalvePortable,       HalveTwicePortable,
                               LevelsBelowPortable, LevelsPortable,      ZeroBitsPortable};

#ifdef STAMP_FAST_X86
#define STAMP_AVX2 __attribute__((target("avx2")))

STAMP_AVX2 inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
STAMP_AVX2 inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
STAMP_AVX2 inline __m256i Up3Vec(const uint8_t* prev, int32_t x) {
  const __m256i m = _mm256_min_epu8(_mm256_min_epu8(Load(prev + x - 1), Load(prev + x)),
                                    Load(prev + x + 1));
  return _mm256_add_epi8(m, _mm256_set1_epi8(1));
}

STAMP_AVX2 void Up3Avx2(uint8_t* out, const uint8_t* prev, const uint8_t* h, int32_t n) {
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) Store(out + x, _mm256_min_epu8(Load(h + x), Up3Vec(prev, x)));
  Up3Portable(out + x, prev + x, h + x, n - x);
}

STAMP_AVX2 void Up3MinAvx2(uint8_t* h, const uint8_t* prev, uint8_t* c, int32_t n) {
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i v = _mm256_min_epu8(Load(h + x), Up3Vec(prev, x));
    Store(h + x, v);
    Store(c + x, _mm256_min_epu8(Load(c + x), v));
  }
  Up3MinPortable(h + x, prev + x, c + x, n - x);
}

STAMP_AVX2 void Up3EmptyAvx2(uint8_t* out, const uint8_t* prev, uint8_t cap, int32_t n) {
  const __m256i capV = _mm256_set1_epi8(char(cap));
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) Store(out + x, _mm256_min_epu8(capV, Up3Vec(prev, x)));
  Up3EmptyPortable(out + x, prev + x, cap, n - x);
}

STAMP_AVX2 void LowerCappedAvx2(uint8_t* a, const uint8_t* h, uint8_t floor, int32_t n) {
  const __m256i f = _mm256_set1_epi8(char(floor));
  int32_t x = 0;
  for (; x + 32 <= n; x += 32)
    Store(a + x, _mm256_min_epu8(Load(a + x), _mm256_max_epu8(Load(h + x), f)));
  LowerCappedPortable(a + x, h + x, floor, n - x);
}

STAMP_AVX2 void HalveAvx2(uint8_t* out, const uint8_t* s, int32_t step, int32_t n) {
  // In place, both loads still see values not yet written (step >= 1, stores go to
  // [y, y + 32) only), as in the ascending loop.
  int32_t y = 0;
  for (; y + 32 <= n; y += 32) Store(out + y, _mm256_min_epu8(Load(s + y), Load(s + y + step)));
  HalvePortable(out + y, s + y, step, n - y);
}

STAMP_AVX2 void HalveTwiceAvx2(uint8_t* out, const uint8_t* s, int32_t step, int32_t n) {
  // In place as HalveAvx2: the loads of a step read values not yet written.
  int32_t y = 0;
  for (; y + 32 <= n; y += 32) {
    const __m256i near = _mm256_min_epu8(Load(s + y), Load(s + y + step));
    const __m256i far = _mm256_min_epu8(Load(s + y + 2 * step), Load(s + y + 3 * step));
    Store(out + y, _mm256_min_epu8(near, far));
  }
  HalveTwicePortable(out + y, s + y, step, n - y);
}

STAMP_AVX2 inline __m256i LookUp(__m256i d, const __m256i blocks[5], int count) {
  __m256i result = _mm256_shuffle_epi8(blocks[0], d);
  for (int t = 1; t < count; ++t) {
    const __m256i index = _mm256_sub_epi8(d, _mm256_set1_epi8(char(16 * t)));
    result = _mm256_max_epu8(result, _mm256_shuffle_epi8(blocks[t], index));
  }
  return result;
}

// The table's blocks of 16 entries, each in both lanes of a vector.
STAMP_AVX2 inline int TableBlocks(const uint8_t* table, int32_t tableBlocks, __m256i blocks[5]) {
  const int count = std::clamp<int32_t>(tableBlocks, 1, 5);
  for (int t = 0; t < count; ++t)
    blocks[t] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * t)));
  return count;
}

STAMP_AVX2 void LevelsBelowAvx2(uint8_t* out, const uint8_t* c, const uint8_t* s, int32_t k, int32_t p,
                                uint8_t limit, const uint8_t* table, int32_t tableBlocks, int32_t n) {
  __m256i blocks[5];
  const int count = TableBlocks(table, tableBlocks, blocks);
  const uint8_t* left = s - k;
  const uint8_t* right = s + k - p + 1;
  const __m256i lim = _mm256_set1_epi8(char(limit));
  const __m256i kV = _mm256_set1_epi8(char(k));
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i m = _mm256_min_epu8(lim, _mm256_min_epu8(Load(left + x), Load(right + x)));
    const __m256i d = _mm256_min_epu8(Load(c + x), _mm256_add_epi8(m, kV));
    Store(out + x, LookUp(d, blocks, count));
  }
  LevelsBelowPortable(out + x, c + x, s + x, k, p, limit, table, tableBlocks, n - x);
}

STAMP_AVX2 void LevelsAvx2(uint8_t* out, const uint8_t* c, const uint8_t* z, const uint8_t* table,
                           int32_t tableBlocks, int32_t n) {
  __m256i blocks[5];
  const int count = TableBlocks(table, tableBlocks, blocks);
  int32_t x = 0;
  if (z == nullptr) {
    for (; x + 32 <= n; x += 32) Store(out + x, LookUp(Load(c + x), blocks, count));
  } else {
    for (; x + 32 <= n; x += 32)
      Store(out + x, LookUp(_mm256_min_epu8(Load(c + x), Load(z + x)), blocks, count));
  }
  LevelsPortable(out + x, c + x, z != nullptr ? z + x : nullptr, table, tableBlocks, n - x);
}

// 32 levels to 4 bytes of bits: the compare's mask, bit j for byte j.
STAMP_AVX2 void ZeroBitsAvx2(uint8_t* bits, const uint8_t* levels, int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Load(levels + x), zero)));
    std::memcpy(bits + x / 8, &mask, sizeof mask);
  }
  ZeroBitsPortable(bits + x / 8, levels + x, n - x);
}

constexpr Kernels kAvx2 = {Up3Avx2,         Up3MinAvx2, Up3EmptyAvx2,   LowerCappedAvx2, HalveAvx2,
                           HalveTwiceAvx2,  LevelsBelowAvx2, LevelsAvx2, ZeroBitsAvx2};

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

bool gPortable = false;

}  // namespace

const Kernels& ActiveKernels() {
#ifdef STAMP_FAST_X86
  if (!gPortable && HasAvx2()) return kAvx2;
#endif
  return kPortable;
}

void UsePortableKernels(bool portable) { gPortable = portable; }

bool VectorKernelsActive() { return &ActiveKernels() != &kPortable; }

}  // namespace stamp::fast
