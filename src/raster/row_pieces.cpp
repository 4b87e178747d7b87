// Segment rows put together in memory. A span's neighbouring levels are compared once, 32 pairs
// a step with AVX2 where the processor has it, into two bit masks over the pairs (e, e + 1) of
// the span: equal, and rising. A segment starting at s takes the kind of its first pair and ends
// at the first later pair not of that kind (or the span's last column): the same segments as
// RunEnd gives. The ends of all segments of 64 pairs come out of the masks at once (SegmentEnds),
// so a segment costs its command's bytes and no search.
//
//   pairs     e:  s   s+1  s+2  s+3 ...     kind of pair s: flat (equal), rising, falling
//   not kind:     0    0    0    1          -> the segment is [s, s + 3], the next starts at s + 4
//
// Counts and columns are written digit pair by digit pair from a table, without formatting; the
// commands are those of row_encode.cpp, byte for byte.
#include "raster/row_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/spool.h"
#include "raster/fence_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STAMP_PIECES_X86 1
#endif

namespace stamp {
namespace {

std::atomic<bool> gRowPieces{true};

constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal of v, leading zeros left out (the units digit always written).
inline uint8_t* PutDecimal(uint8_t* p, uint32_t v) {
  if (v < 10) {
    *p = uint8_t('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, kPairs + 2 * v, 2);
    return p + 2;
  }
  int digits = 3;
  for (uint32_t bound = 1000; digits < 10 && v >= bound; bound *= 10) ++digits;
  uint8_t* end = p + digits;
  uint8_t* q = end;
  while (v >= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * v, 2);
  } else {
    *--q = uint8_t('0' + v);
  }
  return end;
}

// "%d" of a 16-bit value, as FormatPrint writes it.
inline uint8_t* PutSigned16(uint8_t* p, int16_t v) {
  if (v < 0) {
    *p++ = '-';
    return PutDecimal(p, uint32_t(-int32_t(v)));
  }
  return PutDecimal(p, uint32_t(v));
}

// Pair bits of levels[0 .. n - 1]: bit e of equal / rising for levels[e + 1] == / > levels[e],
// e < n - 1; bits from n - 1 on are clear.
void PairMasksPortable(const uint8_t* levels, int32_t n, uint64_t* equal, uint64_t* rising,
                       int32_t from) {
  const int32_t pairs = n - 1;
  for (int32_t w = from / 64; w * 64 < pairs; ++w) {
    uint64_t eq = 0, up = 0;
    const int32_t last = std::min<int32_t>(64, pairs - w * 64);
    for (int32_t b = 0; b < last; ++b) {
      const uint8_t a = levels[w * 64 + b], c = levels[w * 64 + b + 1];
      eq |= uint64_t(c == a) << b;
      up |= uint64_t(c > a) << b;
    }
    equal[w] = eq;
    rising[w] = up;
  }
}

#ifdef STAMP_PIECES_X86
__attribute__((target("avx2"))) void PairMasksAvx2(const uint8_t* levels, int32_t n,
                                                   uint64_t* equal, uint64_t* rising) {
  // A word is done with vectors while its pairs read no level past n - 1.
  int32_t w = 0;
  for (; w * 64 + 64 < n; ++w) {
    uint64_t eq = 0, up = 0;
    for (int half = 0; half < 2; ++half) {
      const uint8_t* p = levels + w * 64 + half * 32;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i same = _mm256_cmpeq_epi8(a, b);
      const __m256i bNotBelow = _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b);
      const __m256i higher = _mm256_andnot_si256(same, bNotBelow);
      eq |= uint64_t(uint32_t(_mm256_movemask_epi8(same))) << (32 * half);
      up |= uint64_t(uint32_t(_mm256_movemask_epi8(higher))) << (32 * half);
    }
    equal[w] = eq;
    rising[w] = up;
  }
  PairMasksPortable(levels, n, equal, rising, w * 64);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void PairMasks(const uint8_t* levels, int32_t n, uint64_t* equal, uint64_t* rising) {
#ifdef STAMP_PIECES_X86
  if (HasAvx2()) {
    PairMasksAvx2(levels, n, equal, rising);
    return;
  }
#endif
  PairMasksPortable(levels, n, equal, rising, 0);
}

// One segment command: "\033*b<count>W" and its level bytes.
inline uint8_t* PutSegment(uint8_t* p, uint32_t count, uint8_t first, uint8_t last) {
  p[0] = 0x1B;
  p[1] = '*';
  p[2] = 'b';
  p = PutDecimal(p + 3, count < 10000000u ? count : count % 10000000u);
  p[0] = 'W';
  p[1] = first;
  if ((first & 0x80) == 0) return p + 2;
  p[2] = last;
  return p + 3;
}

// The ends of the segments of a span, from its pair masks. A segment that starts at s ends at the
// first change point c > s (a pair whose kind differs from the pair before it), and the next one
// starts at c + 1: so the ends are the change points taken greedily at least two apart. In a run
// of consecutive change points that is its first one, then every other one:
//
//   change points  . 1 1 1 1 . 1 . . 1 1 .       runs starting at columns 1, 6 and 9
//   ends           . 1 . 1 . . 1 . . 1 . .
//
// A run's points at even offsets from its start are those of its start's parity, found for all
// runs of a word at once: adding each even-start run's first bit to the change points clears
// exactly the even-start runs. A run that goes on from the word before continues that word's
// alternation.
struct SegmentEnds {
  uint64_t carryEqual = 0, carryRising = 0;   // top pair of the word before
  uint64_t carryChange = 0, carryEnd = 0;     // its change point and end bits

  // The ends in word w, whose pair masks are equal and rising; valid: the bits of pairs that
  // exist, without pair 0 in word 0 (no segment ends on a span's first column).
  uint64_t Next(uint64_t equal, uint64_t rising, uint64_t valid) {
    constexpr uint64_t kEven = 0x5555555555555555ull;
    const uint64_t change =
        ((equal ^ ((equal << 1) | carryEqual)) | (rising ^ ((rising << 1) | carryRising))) & valid;
    const uint64_t starts = change & ~((change << 1) | carryChange);
    // A run going on from the word before whose last point there was not an end starts anew at
    // bit 0 as an even run; one whose last point was an end goes on as an odd run.
    const uint64_t evenStarts = (starts & kEven) | (carryChange & ~carryEnd & change & 1);
    const uint64_t evenRuns = change & ~(change + evenStarts);
    const uint64_t ends = (evenRuns & kEven) | (change & ~evenRuns & ~kEven);
    carryEqual = equal >> 63;
    carryRising = rising >> 63;
    carryChange = change >> 63;
    carryEnd = ends >> 63;
    return ends;
  }
};

// One segment [s, end]: its kind is that of pair s (s < end) from the masks.
inline uint8_t* PutSegmentAt(uint8_t* p, const uint8_t* levels, int32_t s, int32_t end,
                             const uint64_t* equal) {
  const bool flat = s == end || ((equal[s >> 6] >> (s & 63)) & 1) != 0;
  if (flat) return PutSegment(p, uint32_t(end - s + 1), levels[s], 0);
  return PutSegment(p, uint32_t(end - s + 1), uint8_t(levels[s] | 0x80), levels[end]);
}

// The segments of levels[0 .. n - 1], n > 0. Returns the end of the bytes; adds their lengths.
uint8_t* PutSpanSegments(uint8_t* p, const uint8_t* levels, int32_t n, uint64_t* equal,
                         uint64_t* rising, uint32_t*& lengths) {
  const int32_t pairs = n - 1;
  const int32_t words = (pairs + 63) / 64;
  if (pairs > 0) PairMasks(levels, n, equal, rising);
  SegmentEnds ends;
  int32_t s = 0;
  for (int32_t w = 0; w < words; ++w) {
    uint64_t valid = pairs - w * 64 >= 64 ? ~uint64_t(0) : (uint64_t(1) << (pairs - w * 64)) - 1;
    if (w == 0) valid &= ~uint64_t(1);
    for (uint64_t bits = ends.Next(equal[w], rising[w], valid); bits != 0; bits &= bits - 1) {
      const int32_t end = w * 64 + __builtin_ctzll(bits);
      uint8_t* const start = p;
      p = PutSegmentAt(p, levels, s, end, equal);
      *lengths++ = uint32_t(p - start);
      s = end + 1;
    }
  }
  // The last segment runs to the span's last column (alone: a flat segment of one).
  uint8_t* const start = p;
  p = PutSegmentAt(p, levels, s, pairs, equal);
  *lengths++ = uint32_t(p - start);
  return p;
}

}  // namespace

bool UseRowPieces(bool on) { return gRowPieces.exchange(on); }
bool RowPiecesInUse() { return gRowPieces.load(std::memory_order_relaxed); }

int32_t SpansOfRow(const DeviceRecord* device, int32_t y, std::vector<RowSpan>& spans) {
  const int32_t width = uint16_t(device->bandWidth);
  if (device->Fenced == 0) {
    spans.resize(1);
    spans[0] = {0, width};
    return 1;
  }
  if (device->fenceBuilt == 0 || device->fence == nullptr) return -1;
  if (spans.size() < 32) spans.resize(32);
  int32_t count = FenceRowSpansInOrder(device, y, width, spans.data(), int32_t(spans.size()));
  if (count < 0) return -1;
  if (count > int32_t(spans.size())) {
    spans.resize(size_t(count));
    count = FenceRowSpansInOrder(device, y, width, spans.data(), count);
  }
  return count;
}

void EncodeSegmentRow(int32_t y, const uint8_t* levels, const RowSpan* spans, int32_t count,
                      EncodedRow& row) {
  // Room for the worst row: a segment is at least two columns but the span's last, and takes at
  // most 3 + 7 + 3 bytes, one of two columns 7.
  size_t bytes = 16, pieces = 1, widest = 0;
  for (int32_t k = 0; k < count; ++k) {
    const size_t n = spans[k].x1 > spans[k].x0 ? size_t(spans[k].x1 - spans[k].x0) : 0;
    bytes += 16 + 4 * n + 16;
    pieces += 2 + n;
    widest = std::max(widest, n);
  }
  if (row.capacity < bytes) {
    row.bytes.reset(new uint8_t[bytes]);
    row.capacity = bytes;
  }
  if (row.lengths.size() < pieces) row.lengths.resize(pieces);
  const size_t words = 2 * ((widest + 63) / 64 + 1);
  if (row.masks.size() < words) row.masks.resize(words);
  uint64_t* equal = row.masks.data();
  uint64_t* rising = equal + words / 2;

  uint8_t* p = row.bytes.get();
  uint32_t* lengths = row.lengths.data();
  uint8_t* start = p;
  p[0] = 0x1B;
  p[1] = '*';
  p[2] = 'p';
  p = PutSigned16(p + 3, int16_t(y));
  *p++ = 'Y';
  *lengths++ = uint32_t(p - start);
  for (int32_t k = 0; k < count; ++k) {
    start = p;
    p[0] = 0x1B;
    p[1] = '*';
    p[2] = 'p';
    p = PutSigned16(p + 3, int16_t(spans[k].x0));
    *p++ = 'X';
    *lengths++ = uint32_t(p - start);
    if (spans[k].x1 > spans[k].x0)
      p = PutSpanSegments(p, levels + spans[k].x0, spans[k].x1 - spans[k].x0, equal, rising,
                          lengths);
  }
  row.used = size_t(p - row.bytes.get());
  row.pieces = uint32_t(lengths - row.lengths.data());
}

int32_t WriteEncodedRow(const DeviceRecord* device, const EncodedRow& row) {
  return host::WriteSpoolPieces(device->spoolJob, row.bytes.get(), uint32_t(row.used), row.lengths.data(),
                                row.pieces);
}

}  // namespace stamp
