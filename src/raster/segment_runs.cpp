// The vector form compares 32 neighbouring pairs at once: (levels[e], levels[e + 1]) for e in
// [end, end + 32), reading up to levels[end + 32], so it runs while end + 32 < x1; the pairs
// that stand in the run's relation give a mask, and its first clear bit is the run's end.
#include "raster/segment_runs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STAMP_RUNS_X86 1
#endif

namespace stamp {

int32_t RunEndPortable(const uint8_t* levels, int32_t start, int32_t x1) {
  const LevelRelation kind = RelationOf(levels[start], levels[start + 1]);
  int32_t end = start + 1;
  while (end + 1 < x1 && RelationOf(levels[end], levels[end + 1]) == kind) ++end;
  return end;
}

#ifdef STAMP_RUNS_X86
namespace {

__attribute__((target("avx2"))) int32_t RunEndAvx2(const uint8_t* levels, int32_t start,
                                                    int32_t x1) {
  const LevelRelation kind = RelationOf(levels[start], levels[start + 1]);
  int32_t end = start + 1;
  while (end + 32 < x1) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + end));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + end + 1));
    const __m256i equal = _mm256_cmpeq_epi8(a, b);
    __m256i same;
    if (kind == LevelRelation::Flat) {
      same = equal;
    } else {
      const __m256i bNotBelow = _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b);   // b >= a
      same = kind == LevelRelation::Rising
                 ? _mm256_andnot_si256(equal, bNotBelow)
                 : _mm256_xor_si256(bNotBelow, _mm256_set1_epi8(-1));   // b < a
    }
    const uint32_t mask = uint32_t(_mm256_movemask_epi8(same));
    if (mask != 0xFFFFFFFFu) return end + __builtin_ctz(~mask);
    end += 32;
  }
  while (end + 1 < x1 && RelationOf(levels[end], levels[end + 1]) == kind) ++end;
  return end;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace
#endif

int32_t RunEnd(const uint8_t* levels, int32_t start, int32_t x1) {
#ifdef STAMP_RUNS_X86
  if (HasAvx2()) return RunEndAvx2(levels, start, x1);
#endif
  return RunEndPortable(levels, start, x1);
}

}  // namespace stamp
