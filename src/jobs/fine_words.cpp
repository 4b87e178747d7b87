// Mask rows as words, and the word cover of the fine-feature finder (see fine_words.h).
#include "jobs/fine_words.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STAMP_FINE_X86 1
#endif

namespace stamp::jobs::fine {
namespace {

// m's bit i to bit at + i; m holds no bit past the array's last column.
inline void Deposit(uint64_t* bits, int32_t at, uint64_t m) {
  const size_t w = static_cast<size_t>(at) >> 6;
  const int b = at & 63;
  bits[w] |= m << b;
  if (b != 0 && (m >> (64 - b)) != 0) bits[w + 1] |= m >> (64 - b);
}

// Bit i of the result for byte i of v that is 0: 0x80 in each zero byte (no borrow between
// bytes, as the low seven bits are added apart from the eighth), gathered by a multiplication
// that puts byte i's bit 0 at bit 56 + i with no two products meeting.
inline uint64_t ZeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t high = ~(((v & kLow7) + kLow7) | v | kLow7);
  return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

#ifdef STAMP_FINE_X86
__attribute__((target("avx512bw"))) void MarkZeroLevelsAvx512(const uint8_t* levels, int32_t count,
                                                               uint64_t* bits, int32_t at) {
  const __m512i zero = _mm512_setzero_si512();
  int32_t i = 0;
  for (; i + 64 <= count; i += 64)
    Deposit(bits, at + i, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(levels + i), zero));
  if (i < count) {
    // The bytes past the end are neither read nor counted.
    const __mmask64 live = ~uint64_t{0} >> (64 - (count - i));
    Deposit(bits, at + i, _mm512_mask_cmpeq_epi8_mask(live, _mm512_maskz_loadu_epi8(live, levels + i), zero));
  }
}

__attribute__((target("avx2"))) void MarkZeroLevelsAvx2(const uint8_t* levels, int32_t count, uint64_t* bits,
                                                         int32_t at) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + i + 32));
    const uint64_t lo = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
    const uint64_t hi = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
    Deposit(bits, at + i, lo | hi << 32);
  }
  MarkZeroLevelsPortable(levels + i, count - i, bits, at + i);
}

enum class Kind { Portable, Avx2, Avx512 };
Kind Best() {
  static const Kind kind = __builtin_cpu_supports("avx512bw") ? Kind::Avx512
                           : __builtin_cpu_supports("avx2")   ? Kind::Avx2
                                                              : Kind::Portable;
  return kind;
}
#endif

// The shifts across words, count words (a multiple of 8) from src, which has zero words either
// side for the shift to read:
//   erode:  dst = src & src >> n   (towards lower columns)
//   dilate: dst = src | src << n   (towards higher columns)
using ShiftFn = void (*)(uint64_t* dst, const uint64_t* src, size_t count, int32_t n);

void ErodePortable(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const int b = n % 64;
  for (size_t w = 0; w < count; ++w) {
    const uint64_t lo = src[static_cast<ptrdiff_t>(w) + q], hi = src[static_cast<ptrdiff_t>(w) + q + 1];
    dst[w] = src[w] & (b == 0 ? lo : (lo >> b) | (hi << (64 - b)));
  }
}

void DilatePortable(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const int b = n % 64;
  for (size_t w = 0; w < count; ++w) {
    const uint64_t hi = src[static_cast<ptrdiff_t>(w) - q], lo = src[static_cast<ptrdiff_t>(w) - q - 1];
    dst[w] = src[w] | (b == 0 ? hi : (hi << b) | (lo >> (64 - b)));
  }
}

#ifdef STAMP_FINE_X86
// An AVX2 shift by 64 or more gives 0, so a shift by a whole number of words needs no case of
// its own there.
// Eight words, as the compiler's vector type (its shifts take one count for every lane).
using Words8 = uint64_t __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) inline Words8 Load8(const uint64_t* p) {
  Words8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

__attribute__((target("avx512f"))) void ErodeAvx512(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const int b = n % 64;
  for (size_t w = 0; w < count; w += 8) {
    const Words8 lo = Load8(src + w + q), hi = Load8(src + w + q + 1);
    const Words8 out = Load8(src + w) & (b == 0 ? lo : (lo >> b) | (hi << (64 - b)));
    std::memcpy(dst + w, &out, sizeof out);
  }
}

__attribute__((target("avx512f"))) void DilateAvx512(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const int b = n % 64;
  for (size_t w = 0; w < count; w += 8) {
    const Words8 hi = Load8(src + static_cast<ptrdiff_t>(w) - q), lo = Load8(src + static_cast<ptrdiff_t>(w) - q - 1);
    const Words8 out = Load8(src + w) | (b == 0 ? hi : (hi << b) | (lo >> (64 - b)));
    std::memcpy(dst + w, &out, sizeof out);
  }
}

__attribute__((target("avx2"))) inline __m256i Load4(const uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void ErodeAvx2(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const __m128i right = _mm_cvtsi32_si128(n % 64), left = _mm_cvtsi32_si128(64 - n % 64);
  for (size_t w = 0; w < count; w += 4) {
    const __m256i shifted =
        _mm256_or_si256(_mm256_srl_epi64(Load4(src + w + q), right), _mm256_sll_epi64(Load4(src + w + q + 1), left));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w), _mm256_and_si256(Load4(src + w), shifted));
  }
}

__attribute__((target("avx2"))) void DilateAvx2(uint64_t* dst, const uint64_t* src, size_t count, int32_t n) {
  const ptrdiff_t q = n / 64;
  const __m128i left = _mm_cvtsi32_si128(n % 64), right = _mm_cvtsi32_si128(64 - n % 64);
  for (size_t w = 0; w < count; w += 4) {
    const __m256i shifted = _mm256_or_si256(_mm256_sll_epi64(Load4(src + static_cast<ptrdiff_t>(w) - q), left),
                                            _mm256_srl_epi64(Load4(src + static_cast<ptrdiff_t>(w) - q - 1), right));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w), _mm256_or_si256(Load4(src + w), shifted));
  }
}
#endif

// Word by word, count words (a multiple of 8): dst = a & b, dst = a | b, and dst = a & ~b, which
// tells whether any bit of dst is set. dst may be a.
using CombineFn = void (*)(uint64_t* dst, const uint64_t* a, const uint64_t* b, size_t count);
using AndNotFn = bool (*)(uint64_t* dst, const uint64_t* a, const uint64_t* b, size_t count);

void AndPortable(uint64_t* dst, const uint64_t* a, const uint64_t* b, size_t count) {
  for (size_t w = 0; w < count; ++w) dst[w] = a[w] & b[w];
}
void OrPortable(uint64_t* dst, const uint64_t* a, const uint64_t* b, size_t count) {
  for (size_t w = 0; w < count; ++w) dst[w] = a[w] | b[w];
}
bool AndNotPortable(uint64_t* dst, const uint64_t* a, const uint64_t* b, size_t count) {
  uint64_t any = 0;
  for (size_t w = 0; w < count; ++w) any |= dst[w] = a[w] & ~b[w];
  return any != 0;
}

#ifdef STAMP_FINE_X86
__attribute__((target("avx512f"))) void AndAvx512(uint64_t* dst, const uint64_t* a, const uint64_t* b,
                                                   size_t count) {
  for (size_t w = 0; w < count; w += 8) {
    const Words8 v = Load8(a + w) & Load8(b + w);
    std::memcpy(dst + w, &v, sizeof v);
  }
}
__attribute__((target("avx512f"))) void OrAvx512(uint64_t* dst, const uint64_t* a, const uint64_t* b,
                                                  size_t count) {
  for (size_t w = 0; w < count; w += 8) {
    const Words8 v = Load8(a + w) | Load8(b + w);
    std::memcpy(dst + w, &v, sizeof v);
  }
}
__attribute__((target("avx512f"))) bool AndNotAvx512(uint64_t* dst, const uint64_t* a, const uint64_t* b,
                                                      size_t count) {
  Words8 any = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t w = 0; w < count; w += 8) {
    const Words8 v = Load8(a + w) & ~Load8(b + w);
    any |= v;
    std::memcpy(dst + w, &v, sizeof v);
  }
  uint64_t all = 0;
  for (int i = 0; i < 8; ++i) all |= any[i];
  return all != 0;
}
#endif

struct Kernels {
  ShiftFn erode, dilate;
  CombineFn both, either;
  AndNotFn without;
};

Kernels BestKernels() {
#ifdef STAMP_FINE_X86
  if (__builtin_cpu_supports("avx512f")) return {ErodeAvx512, DilateAvx512, AndAvx512, OrAvx512, AndNotAvx512};
  if (__builtin_cpu_supports("avx2")) return {ErodeAvx2, DilateAvx2, AndPortable, OrPortable, AndNotPortable};
#endif
  return {ErodePortable, DilatePortable, AndPortable, OrPortable, AndNotPortable};
}

const Kernels& TheKernels() {
  static const Kernels kernels = BestKernels();
  return kernels;
}

// Whole vectors of words.
size_t Span(size_t words) { return (words + 7) / 8 * 8; }

}  // namespace

void MarkZeroLevelsPortable(const uint8_t* levels, int32_t count, uint64_t* bits, int32_t at) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, levels + i, 8);
    if (const uint64_t m = ZeroBytes(eight); m != 0) Deposit(bits, at + i, m);
  }
  for (; i < count; ++i)
    if (levels[i] == 0) Deposit(bits, at + i, 1);
}

void MarkZeroLevels(const uint8_t* levels, int32_t count, uint64_t* bits, int32_t at) {
  if (count <= 0) return;
#ifdef STAMP_FINE_X86
  switch (Best()) {
    case Kind::Avx512:
      return MarkZeroLevelsAvx512(levels, count, bits, at);
    case Kind::Avx2:
      return MarkZeroLevelsAvx2(levels, count, bits, at);
    case Kind::Portable:
      break;
  }
#endif
  MarkZeroLevelsPortable(levels, count, bits, at);
}

void RowPacker::Span(const uint8_t* levels, int32_t from, int32_t to) {
  if (from >= to) return;
  // Words not reached yet, up to the span's last, are cleared: the gap before the span and the
  // span's own (its first word may be the last span's last, which keeps that span's bits).
  const size_t last = static_cast<size_t>(to - 1) >> 6;
  if (ready_ <= last) {
    std::fill(bits_ + ready_, bits_ + last + 1, 0);
    ready_ = last + 1;
  }
  MarkZeroLevels(levels, to - from, bits_, from);
}

void RowPacker::SpanBits(const uint64_t* standing, int32_t from, int32_t to) {
  if (from >= to) return;
  const size_t first = static_cast<size_t>(from) >> 6, last = static_cast<size_t>(to - 1) >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - ((to - 1) & 63));
  // The gap before the span; a first word the last span reached keeps that span's bits.
  if (ready_ < first) std::fill(bits_ + ready_, bits_ + first, 0);
  const uint64_t own = first == last ? head & tail : head;
  if (ready_ > first)
    bits_[first] |= standing[first] & own;
  else
    bits_[first] = standing[first] & own;
  if (last > first) {
    std::copy(standing + first + 1, standing + last, bits_ + first + 1);
    bits_[last] = standing[last] & tail;
  }
  ready_ = std::max(ready_, last + 1);
}

void RowPacker::Finish() {
  if (ready_ < words_) std::fill(bits_ + ready_, bits_ + words_, 0);
  ready_ = words_;
}

void SetBitRange(uint64_t* bits, int32_t from, int32_t to) {
  if (from >= to) return;
  const size_t first = static_cast<size_t>(from) >> 6, last = static_cast<size_t>(to - 1) >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - ((to - 1) & 63));
  if (first == last) {
    bits[first] |= head & tail;
    return;
  }
  bits[first] |= head;
  std::fill(bits + first + 1, bits + last, ~uint64_t{0});
  bits[last] |= tail;
}

// ---- WindowAggregate ----

WindowAggregate::WindowAggregate(int32_t k, size_t words, bool isAnd)
    : k_(k), words_(words), and_(isAnd), ring_(static_cast<size_t>(k) * words), running_(words) {}

void WindowAggregate::Commit() {
  const CombineFn op = and_ ? TheKernels().both : TheKernels().either;
  const int32_t j = static_cast<int32_t>(n_ % k_);
  const uint64_t* row = Slot();
  uint64_t* run = running_.data();
  if (j == 0)
    std::copy(row, row + words_, run);
  else
    op(run, run, row, words_);
  if (j == k_ - 1) {
    // The block is full: each row becomes the aggregate of itself and the rows after it.
    for (int32_t i = k_ - 2; i >= 0; --i) {
      uint64_t* a = ring_.data() + static_cast<size_t>(i) * words_;
      op(a, a, a + words_, words_);
    }
  }
  ++n_;
}

void WindowAggregate::Query(uint64_t* out) const {
  const int32_t j = static_cast<int32_t>(n_ % k_);
  const uint64_t* run = running_.data();
  if (j == 0 || n_ < k_) {
    // A block just filled is the window itself; before the first block is full, the window
    // holds every row pushed.
    std::copy(run, run + words_, out);
    return;
  }
  // The oldest row of the window is row j of the block before, which now holds its tail.
  (and_ ? TheKernels().both : TheKernels().either)(out, ring_.data() + static_cast<size_t>(j) * words_, run, words_);
}

// ---- WordCover ----

WordCover::WordCover(int32_t k, size_t words)
    : k_(k), words_(words), span_(Span(words)), h_(k, Span(words), true), c_(k, Span(words), false),
      cover_(Span(words)), fine_(Span(words)) {
  // Shifts reach K - 1 columns: that many words and one more either side.
  const size_t pad = static_cast<size_t>(k - 1) / 64 + 1;
  for (int32_t i = 0; i < k; ++i) masks_.emplace_back(span_, pad);
  a_ = PaddedRow(span_, pad);
  b_ = PaddedRow(span_, pad);
  q_ = PaddedRow(span_, pad);
  int32_t have = 1;
  while (2 * have <= k_) {
    shifts_.push_back(have);
    have *= 2;
  }
  if (have < k_) shifts_.push_back(k_ - have);
}

void WordCover::Reset() {
  pushed_ = 0;
  h_.Reset();
  c_.Reset();
}

void WordCover::Widen(uint64_t* dst, const uint64_t* src, bool erode) {
  const ShiftFn shift = erode ? TheKernels().erode : TheKernels().dilate;
  uint64_t* steps[2] = {a_.data(), b_.data()};
  for (size_t i = 0; i < shifts_.size(); ++i) {
    uint64_t* out = i + 1 == shifts_.size() ? dst : steps[i % 2];
    shift(out, src, span_, shifts_[i]);
    src = out;
  }
}

bool WordCover::Push(const uint64_t* mask) {
  const int64_t r = pushed_++;
  uint64_t* m = masks_[static_cast<size_t>(r % k_)].data();
  std::copy(mask, mask + words_, m);
  // H of row r into the window of H.
  Widen(h_.Slot(), m, true);
  h_.Commit();
  const int64_t top = r - k_ + 1;
  if (top < 0) return false;
  // Q of the squares whose top row is `top`, widened into C.
  h_.Query(q_.data());
  Widen(c_.Slot(), q_.data(), false);
  c_.Commit();
  // Row `top` is covered by the squares whose top rows are top-K+1 .. top.
  c_.Query(cover_.data());
  any_ = TheKernels().without(fine_.data(), masks_[static_cast<size_t>(top % k_)].data(), cover_.data(), span_);
  return true;
}

}  // namespace stamp::jobs::fine
