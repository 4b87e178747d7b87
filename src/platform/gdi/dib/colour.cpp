// Colours of a one-bit bitmap: every colour is black or white.
//
// The nearest of the two is decided by the same grey the driver computes, (5 R + 9 G + 2 B) / 16,
// so a colour the driver has turned into a grey keeps its mono value. Solid brushes of colours in
// between are not rounded: they become an 8 x 8 ordered dither of their grey (brushes.cpp), which
// keeps grey fills grey on the engraving; pens, text and single pixels take the nearest value.
#include <array>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

// Ordered-dither thresholds 0..63 for an 8 x 8 cell, built by the recursive doubling of the 2 x 2
// cell (0 2 / 3 1), so that each grey step adds one pixel as far from the others as it can be.
constexpr std::array<std::array<uint8_t, 8>, 8> MakeThresholds() {
  std::array<std::array<uint8_t, 8>, 8> m{};
  m[0][0] = 0;
  for (int size = 1; size < 8; size *= 2) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8_t v = uint8_t(m[y][x] * 4);
        m[y][x] = v;
        m[y][x + size] = uint8_t(v + 2);
        m[y + size][x] = uint8_t(v + 3);
        m[y + size][x + size] = uint8_t(v + 1);
      }
  }
  return m;
}
constexpr auto kThresholds = MakeThresholds();

}  // namespace

int GreyOf(COLORREF colour) {
  const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
  return (5 * r + 9 * g + 2 * b) / 16;
}

int NearestMono(COLORREF colour) { return GreyOf(colour) >= 128 ? 1 : 0; }

int MonoOfPhysical(PCOLOR colour) {
  if (colour & kColourMarked) return (colour & kColourWhite) ? 1 : 0;
  return NearestMono(colour & 0x00FFFFFF);
}

void DitherPattern(int grey, uint8_t out[8]) {
  if (grey < 0) grey = 0;
  if (grey > 255) grey = 255;
  // Number of white pixels per cell, 0 .. 64, rounded.
  const int level = (grey * 64 + 127) / 255;
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x)
      if (kThresholds[size_t(y)][size_t(x)] < level) row = uint8_t(row | (0x80 >> x));
    out[y] = row;
  }
}

}  // namespace host::dib

namespace host {

// With an output: fills the physical colour (the colour itself in bytes 0..2, the mark and the
// mono value in byte 3) and returns the nearest colour. Without one, the colour is read as a
// physical colour and the logical colour it stands for is returned.
uint32_t DMCOLORINFO(BITMAP* /*dest*/, COLORREF colour, PCOLOR* physColour) {
  using namespace dib;
  if (physColour == nullptr) return MonoOfPhysical(colour) ? 0x00FFFFFFu : 0u;
  const int mono = NearestMono(colour & 0x00FFFFFF);
  *physColour = (colour & 0x00FFFFFF) | kColourMarked | (mono ? kColourWhite : 0u);
  return mono ? 0x00FFFFFFu : 0u;
}

}  // namespace host
