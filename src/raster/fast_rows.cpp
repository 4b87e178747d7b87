// Band rows as image bits and horizontal distances.
//
// A row is read 64 pixels a word (bytes swapped so that the leftmost pixel is the top bit, the
// bits inverted so that image is 1); runs are then found with count-leading-zeros, so a stretch of
// background words costs one test a word. Each background run between image runs gets its
// distances in at most two stretches:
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

// Pixels before w ascending from the image at their left: 1, 2, ... capped.
inline void RampUp(uint8_t* h, int32_t n, uint8_t cap, const uint8_t* ramp) {
  const int32_t m = std::min<int32_t>(n, cap);
  std::memcpy(h, ramp, size_t(m));
  if (n > m) std::memset(h + m, cap, size_t(n - m));
}

// Pixels descending toward the image at their right: ..., 2, 1 (fall holds cap, ..., 2, 1).
inline void RampDown(uint8_t* h, int32_t n, uint8_t cap, const uint8_t* fall) {
  const int32_t m = std::min<int32_t>(n, cap);
  if (n > m) std::memset(h, cap, size_t(n - m));
  std::memcpy(h + (n - m), fall + (cap - m), size_t(m));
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
  int32_t w = from >> 6;
  uint64_t bits = words[w] & (~uint64_t(0) >> (from & 63));
  const int32_t count = (width + 63) / 64;
  while (bits == 0) {
    if (++w >= count) return width;
    bits = words[w];
  }
  return std::min<int32_t>(width, 64 * w + std::countl_zero(bits));
}

int32_t NextBackground(const uint64_t* words, int32_t width, int32_t from) {
  if (from >= width) return width;
  int32_t w = from >> 6;
  uint64_t bits = ~words[w] & (~uint64_t(0) >> (from & 63));
  const int32_t count = (width + 63) / 64;
  while (bits == 0) {
    if (++w >= count) return width;
    bits = ~words[w];
  }
  return std::min<int32_t>(width, 64 * w + std::countl_zero(bits));
}

void RowDistances(const uint64_t* words, int32_t width, uint8_t cap, const uint8_t* rise,
                  const uint8_t* fall, uint8_t* h) {
  int32_t x = 0;
  bool imageLeft = false;
  while (x < width) {
    const int32_t image = NextImage(words, width, x);
    const int32_t n = image - x;
    if (n > 0) {
      const bool imageRight = image < width;
      if (imageLeft && imageRight) {
        const int32_t left = (n + 1) / 2;
        RampUp(h + x, left, cap, rise);
        RampDown(h + x + left, n - left, cap, fall);
      } else if (imageLeft) {
        RampUp(h + x, n, cap, rise);
      } else if (imageRight) {
        RampDown(h + x, n, cap, fall);
      } else {
        std::memset(h + x, cap, size_t(n));
      }
    }
    if (image >= width) break;
    const int32_t end = NextBackground(words, width, image);
    std::memset(h + image, 0, size_t(end - image));
    imageLeft = true;
    x = end;
  }
}

}  // namespace stamp::fast
