// Band rows as image bits and horizontal distances.
//
// A row is read 64 pixels a word (bytes swapped so that the leftmost pixel is the top bit, the
// bits inverted so that image is 1); runs are then found with count-leading-zeros, so a stretch of
// background words costs one test a word. Each background run between image runs gets its
// distances in at most two stretches, written 32 bytes a store from tables:
//
//   image ]  1 2 3 ... c c c ... 3 2 1  [ image      (c = cap)
//            ramp up    fill    ramp down
//
// A run with no image on one side (the page edge) only ramps toward the image it has.
#include "raster/fast_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace stamp::fast {
namespace {

inline uint64_t BigEndianWord(const uint8_t* p, int32_t available) {
  uint64_t w = 0;
  if (available >= 8) {
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
  }
  // Missing bytes are background (set bits in the band).
  for (int32_t b = 0; b < 8; ++b) w = (w << 8) | (b < available ? p[b] : 0xFFu);
  return w;
}

// Stores of 32 bytes that may run on up to 31 bytes past the stretch they fill: stretches are
// written left to right, so whatever runs on is written again by the next stretch, and past the
// row's end the margin is put back afterwards.
inline void Put32(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 32); }

// Fills [0, n) with value.
inline void FillRun(uint8_t* h, int32_t n, const uint8_t* same) {
  for (int32_t t = 0; t < n; t += 32) Put32(h + t, same);
}

// Distances rising from the image at the left: 1, 2, ... capped (rise has 128 entries, then
// the cap).
inline void RampUp(uint8_t* h, int32_t n, const uint8_t* rise, const uint8_t* cap) {
  for (int32_t t = 0; t < n; t += 32) Put32(h + t, t < 128 ? rise + t : cap);
}

// Distances falling to the image at the right: ..., 2, 1. fall[i] = clamp(kFallTop - i, 0, cap).
inline void RampDown(uint8_t* h, int32_t n, const uint8_t* fall, const uint8_t* cap) {
  for (int32_t t = 0; t < n; t += 32) {
    const int32_t remaining = n - t;   // the distance at h + t
    Put32(h + t, remaining > kFallTop ? cap : fall + (kFallTop - remaining));
  }
}

inline int32_t Scan(const uint64_t* words, int32_t count, int32_t width, int32_t from,
                    uint64_t invert) {
  int32_t w = from >> 6;
  uint64_t bits = (words[w] ^ invert) & (~uint64_t(0) >> (from & 63));
  while (bits == 0) {
    if (++w >= count) return width;
    bits = words[w] ^ invert;
  }
  return std::min<int32_t>(width, 64 * w + std::countl_zero(bits));
}

}  // namespace

bool LoadImageBits(const uint8_t* row, int32_t rowBytes, int32_t width, uint64_t* words) {
  const int32_t count = (width + 63) / 64;
  uint64_t any = 0;
  for (int32_t w = 0; w < count; ++w) {
    uint64_t bits = ~BigEndianWord(row + 8 * w, rowBytes - 8 * w);
    const int32_t firstPixel = 64 * w;
    if (firstPixel + 64 > width) bits &= ~(~uint64_t(0) >> (width - firstPixel));
    words[w] = bits;
    any |= bits;
  }
  return any != 0;
}

int32_t NextImage(const uint64_t* words, int32_t width, int32_t from) {
  if (from >= width) return width;
  return Scan(words, (width + 63) / 64, width, from, 0);
}

int32_t NextBackground(const uint64_t* words, int32_t width, int32_t from) {
  if (from >= width) return width;
  return Scan(words, (width + 63) / 64, width, from, ~uint64_t(0));
}

RowTables::RowTables(uint8_t cap) {
  for (int32_t t = 0; t < 160; ++t) rise[t] = uint8_t(std::min<int32_t>(t + 1, cap));
  for (int32_t i = 0; i < kFallTop + 32; ++i)
    fall[i] = uint8_t(std::clamp<int32_t>(kFallTop - i, 0, cap));
  std::memset(capRow, cap, sizeof capRow);
  std::memset(zeroRow, 0, sizeof zeroRow);
}

void RowDistances(const uint64_t* words, int32_t width, const RowTables& tables, uint8_t* h) {
  const int32_t count = (width + 63) / 64;
  int32_t x = 0;
  bool imageLeft = false;
  while (x < width) {
    const int32_t image = Scan(words, count, width, x, 0);
    const int32_t n = image - x;
    if (n > 0) {
      const bool imageRight = image < width;
      if (imageLeft && imageRight) {
        const int32_t left = (n + 1) / 2;
        RampUp(h + x, left, tables.rise, tables.capRow);
        RampDown(h + x + left, n - left, tables.fall, tables.capRow);
      } else if (imageLeft) {
        RampUp(h + x, n, tables.rise, tables.capRow);
      } else if (imageRight) {
        RampDown(h + x, n, tables.fall, tables.capRow);
      } else {
        FillRun(h + x, n, tables.capRow);
      }
    }
    if (image >= width) break;
    const int32_t end = Scan(words, count, width, image, ~uint64_t(0));
    FillRun(h + image, end - image, tables.zeroRow);
    imageLeft = true;
    x = end;
  }
  Put32(h + width, tables.capRow);   // the margin, where the last stretch ran on
}

}  // namespace stamp::fast
