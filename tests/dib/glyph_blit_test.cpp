// The glyph blit against a pixel-by-pixel model of it: random glyphs (stray bits past their
// width, rows wider than their bytes), random positions half off the bitmap, random clip boxes,
// both colours, one block and 64 KiB segments. Every byte of the bitmap must come out the same.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/gdi/dib/dib_engine.h"

namespace dibtest {
namespace {

using host::dib::Box;
using host::dib::Glyph;
using host::dib::Surface;

// The model: every set bit of the glyph within its width, one pixel at a time, if the pixel lies
// in the box.
void InkModel(const Surface& s, const Box& box, int64_t top, int64_t left, const Glyph& g,
              int colour) {
  for (int32_t r = 0; r < g.rows; ++r) {
    const int64_t y = top + r;
    if (y < box.top || y >= box.bottom) continue;
    for (int32_t c = 0; c < g.width; ++c) {
      const int64_t x = left + c;
      if (x < box.left || x >= box.right) continue;
      if (((g.bits[size_t(r) * size_t(g.pitch) + size_t(c / 8)] >> (7 - c % 8)) & 1) == 0) continue;
      uint8_t& byte = s.Row(int32_t(y))[x / 8];
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      byte = colour ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }
  }
}

struct Bitmap {
  std::vector<uint8_t> bytes;
  Surface surface;
};

Bitmap RandomBitmap(std::mt19937& random, bool segmented) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Bitmap b;
  b.surface.width = pick(1, 300);
  b.surface.height = pick(1, segmented ? 24 : 60);
  b.surface.rowBytes = uint32_t((b.surface.width + 15) / 16 * 2 + pick(0, 1) * 2);
  size_t size = size_t(b.surface.rowBytes) * size_t(b.surface.height);
  if (segmented) {
    // Few rows to a segment, so that glyphs cross segment ends; the fill between is never drawn.
    b.surface.rowsPerSegment = uint32_t(pick(3, 7));
    const uint32_t segments = (uint32_t(b.surface.height) + b.surface.rowsPerSegment - 1) /
                              b.surface.rowsPerSegment;
    size = size_t(segments) * host::kSegmentBytes;
  }
  b.bytes.resize(size);
  for (uint8_t& v : b.bytes) v = uint8_t(random());
  b.surface.bits = b.bytes.data();
  return b;
}

Glyph RandomGlyph(std::mt19937& random) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Glyph g;
  g.width = pick(1, pick(0, 3) == 0 ? 2100 : 90);   // now and then wider than the small buffer
  g.rows = pick(1, 40);
  g.pitch = (g.width + 7) / 8 + pick(0, 3);
  g.bits.resize(size_t(g.rows) * size_t(g.pitch));
  const int density = pick(0, 3);
  for (uint8_t& v : g.bits) {
    v = uint8_t(random());
    if (density == 0) v = 0xFF;
    if (density == 1) v &= uint8_t(random());
  }
  return g;
}

TEST(GlyphBlit, SameBytesAsThePixelModel) {
  std::mt19937 random(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int inked = 0;   // cases that changed the bitmap at all
  for (int n = 0; n < 4000; ++n) {
    const bool segmented = n % 6 == 5;
    Bitmap expected = RandomBitmap(random, segmented);
    Bitmap actual = expected;
    actual.surface.bits = actual.bytes.data();
    const Surface& s = expected.surface;
    Box box{pick(0, s.width), pick(0, s.height), 0, 0};
    box.right = pick(box.left, s.width);
    box.bottom = pick(box.top, s.height);
    if (n % 5 == 0) box = Box{0, 0, s.width, s.height};
    const Glyph g = RandomGlyph(random);
    const int64_t left = pick(-g.width - 20, s.width + 20);
    const int64_t top = pick(-g.rows - 5, s.height + 5);
    const int colour = pick(0, 1);
    const std::vector<uint8_t> before = expected.bytes;
    InkModel(expected.surface, box, top, left, g, colour);
    host::dib::InkGlyph(actual.surface, box, top, left, g, colour);
    if (expected.bytes != before) ++inked;
    ASSERT_TRUE(expected.bytes == actual.bytes)
        << "case " << n << ": glyph " << g.width << "x" << g.rows << " pitch " << g.pitch << " at ("
        << left << ", " << top << "), box " << box.left << "," << box.top << "-" << box.right << ","
        << box.bottom << " on " << s.width << "x" << s.height << (segmented ? " in segments" : "")
        << ", colour " << colour;
  }
  EXPECT_GT(inked, 800) << "a good part of the cases put ink on the bitmap";
}

// A glyph whose stored rows are shorter than its pitch says is left alone, not read past.
TEST(GlyphBlit, ShortGlyphBitsDrawNothing) {
  std::vector<uint8_t> bytes(40, 0xFF);
  Surface s;
  s.bits = bytes.data();
  s.width = 32;
  s.height = 10;
  s.rowBytes = 4;
  Glyph g;
  g.width = 16;
  g.rows = 5;
  g.pitch = 2;
  g.bits.assign(6, 0xFF);   // 3 rows' worth
  host::dib::InkGlyph(s, Box{0, 0, 32, 10}, 0, 0, g, 0);
  EXPECT_EQ(bytes, std::vector<uint8_t>(40, 0xFF));
}

}  // namespace
}  // namespace dibtest
