// Pattern span filler: for each pixel of each span, Rop2(pattern bit, bitmap bit).
//
// One call fills spans of one bitmap row, so the pattern row is one 16-bit word p, aligned with
// the bitmap's 16-pixel words (pixel x takes pattern column x mod 16). The operation is reduced
// once per call:
//
//   R2_BLACK, R2_WHITE, R2_NOT     pattern ignored: clear, set, invert
//   2, 4, 10, 12, 14               pattern inverted once, the operation becomes 5, 13, 7, 15, 8
//   then                           result = (D and A) xor X, with A and X words worked out from p
//                                  A = 0: clear (X = 0), set (X = ~0) or copy X
//                                  A = ~0: no-op (X = 0), invert (X = ~0) or xor X
//
// A span is cut into a partial first word, whole middle words and a partial last word, each with
// its mask; whole words of a clear, a set or a copy are written in one fill. Spans are clipped to
// the bitmap's width: nothing is written outside the row's pixels.
#include <algorithm>
#include <cstring>

#include "raster/raster.h"

namespace stamp {
namespace {

enum class FillKind { Nop, Clear, Set, Invert, Copy, AndXor };

struct ReducedRop {
  FillKind kind;
  uint16_t andMask;
  uint16_t xorMask;
};

// Counterpart of an operation on the inverted pattern: op(P, D) == counterpart(~P, D).
int16_t InvertedPatternCounterpart(int16_t rop2) {
  switch (rop2) {
    case host::R2_NOTMERGEPEN: return host::R2_MASKPENNOT;
    case host::R2_NOTCOPYPEN: return host::R2_COPYPEN;
    case host::R2_NOTXORPEN: return host::R2_XORPEN;
    case host::R2_MERGENOTPEN: return host::R2_MERGEPEN;
    case host::R2_MERGEPENNOT: return host::R2_NOTMASKPEN;
    default: return 0;
  }
}

ReducedRop Reduce(int16_t rop2, uint16_t p) {
  switch (rop2) {
    case host::R2_BLACK: return {FillKind::Clear, 0, 0};
    case host::R2_WHITE: return {FillKind::Set, 0, 0xFFFF};
    case host::R2_NOT: return {FillKind::Invert, 0xFFFF, 0xFFFF};
    case host::R2_NOP: return {FillKind::Nop, 0xFFFF, 0};
    default: break;
  }
  if (const int16_t counterpart = InvertedPatternCounterpart(rop2); counterpart != 0) {
    p = uint16_t(~p);
    rop2 = counterpart;
  }
  // Rop2 - 1 is the truth table: bit 3 for (P 1, D 1), bit 2 (1, 0), bit 1 (0, 1), bit 0 (0, 0).
  // As a function of D for a fixed P: f(D) = (D and (f(1) xor f(0))) xor f(0).
  const unsigned t = unsigned(rop2 - 1);
  auto all = [](unsigned bit) { return bit != 0 ? uint16_t(0xFFFF) : uint16_t(0); };
  const uint16_t onSet0 = all(t & 4), onSet1 = all(t & 8);     // P = 1: f(0), f(1)
  const uint16_t onClear0 = all(t & 1), onClear1 = all(t & 2); // P = 0: f(0), f(1)
  const uint16_t xorMask = uint16_t((p & onSet0) | (~p & onClear0));
  const uint16_t andMask =
      uint16_t((p & uint16_t(onSet1 ^ onSet0)) | (~p & uint16_t(onClear1 ^ onClear0)));
  if (andMask == 0) {
    if (xorMask == 0) return {FillKind::Clear, 0, 0};
    if (xorMask == 0xFFFF) return {FillKind::Set, 0, 0xFFFF};
    return {FillKind::Copy, 0, xorMask};
  }
  if (andMask == 0xFFFF) {
    if (xorMask == 0) return {FillKind::Nop, 0xFFFF, 0};
    if (xorMask == 0xFFFF) return {FillKind::Invert, 0xFFFF, 0xFFFF};
  }
  return {FillKind::AndXor, andMask, xorMask};
}

// Applies the operation to the pixels of one word that mask selects. The word's second byte is
// touched only when the mask reaches into it, so a row of an odd byte width is never overrun.
inline void ApplyMasked(uint8_t* word, uint16_t mask, const ReducedRop& rop) {
  const uint8_t hiMask = uint8_t(mask >> 8), loMask = uint8_t(mask);
  const uint8_t hiAnd = uint8_t(rop.andMask >> 8), loAnd = uint8_t(rop.andMask);
  const uint8_t hiXor = uint8_t(rop.xorMask >> 8), loXor = uint8_t(rop.xorMask);
  if (hiMask != 0) {
    const uint8_t d = word[0];
    word[0] = uint8_t((d & ~hiMask) | (((d & hiAnd) ^ hiXor) & hiMask));
  }
  if (loMask != 0) {
    const uint8_t d = word[1];
    word[1] = uint8_t((d & ~loMask) | (((d & loAnd) ^ loXor) & loMask));
  }
}

void FillWholeWords(uint8_t* first, int32_t words, const ReducedRop& rop) {
  const uint8_t hi = uint8_t(rop.xorMask >> 8), lo = uint8_t(rop.xorMask);
  switch (rop.kind) {
    case FillKind::Nop: return;
    case FillKind::Clear:
    case FillKind::Set:
      std::memset(first, hi, size_t(words) * 2);
      return;
    case FillKind::Copy:
      if (hi == lo) {
        std::memset(first, hi, size_t(words) * 2);
      } else {
        for (int32_t w = 0; w < words; ++w) {
          first[2 * w] = hi;
          first[2 * w + 1] = lo;
        }
      }
      return;
    case FillKind::Invert:
    case FillKind::AndXor: {
      const uint8_t hiAnd = uint8_t(rop.andMask >> 8), loAnd = uint8_t(rop.andMask);
      for (int32_t w = 0; w < words; ++w) {
        first[2 * w] = uint8_t((first[2 * w] & hiAnd) ^ hi);
        first[2 * w + 1] = uint8_t((first[2 * w + 1] & loAnd) ^ lo);
      }
      return;
    }
  }
}

void FillSpan(uint8_t* row, int32_t x0, int32_t x1, const ReducedRop& rop) {
  const int32_t firstWord = x0 / 16, lastWord = (x1 - 1) / 16;
  const uint16_t firstMask = uint16_t(0xFFFFu >> (x0 % 16));
  const uint16_t lastMask = uint16_t(0xFFFFu << (15 - (x1 - 1) % 16));
  if (firstWord == lastWord) {
    ApplyMasked(row + 2 * firstWord, uint16_t(firstMask & lastMask), rop);
    return;
  }
  ApplyMasked(row + 2 * firstWord, firstMask, rop);
  FillWholeWords(row + 2 * (firstWord + 1), lastWord - firstWord - 1, rop);
  ApplyMasked(row + 2 * lastWord, lastMask, rop);
}

}  // namespace

void FillSpans(const host::BITMAP* bitmap, int16_t count, const host::POINT* points,
               const uint8_t pattern[32], const host::DRAWMODE* drawMode) {
  if (count < 2 || bitmap == nullptr || points == nullptr || drawMode == nullptr) return;
  if (bitmap->bmBits == nullptr) return;
  const int16_t rop2 = drawMode->Rop2;
  if (rop2 == host::R2_NOP || rop2 < host::R2_BLACK || rop2 > host::R2_WHITE) return;
  const bool patternFree =
      rop2 == host::R2_BLACK || rop2 == host::R2_WHITE || rop2 == host::R2_NOT;
  if (pattern == nullptr && !patternFree) return;

  const int32_t row = points[0].y;
  if (row < 0 || row >= int32_t(uint16_t(bitmap->bmHeight))) return;
  uint8_t* rowBits = bitmap->bmBits + host::BitmapRowOffset(*bitmap, uint32_t(row));
  const int32_t width =
      std::min<int32_t>(bitmap->bmWidth, int32_t(uint16_t(bitmap->bmWidthBytes)) * 8);
  if (width <= 0) return;

  uint16_t p = 0;
  if (pattern != nullptr) {
    const int r = row % 16;
    p = uint16_t((pattern[2 * r] << 8) | pattern[2 * r + 1]);
  }
  const ReducedRop rop = Reduce(rop2, p);
  if (rop.kind == FillKind::Nop) return;

  for (int16_t k = 1; k < count; ++k) {
    const int32_t x0 = std::max<int32_t>(points[k].x, 0);
    const int32_t x1 = std::min<int32_t>(points[k].y, width);
    if (x1 <= x0) continue;
    FillSpan(rowBits, x0, x1, rop);
  }
}

int16_t FillBandSpans(DeviceRecord* device, int16_t /*style*/, int16_t count,
                      const host::POINT* points, const uint8_t pattern[32],
                      const host::DRAWMODE* drawMode) {
  if (device == nullptr || device->bandMemory == 0) return 0;
  FillSpans(&device->band, count, points, pattern, drawMode);
  return 0;
}

}  // namespace stamp
