// DMEXTTEXTOUT: text in one-bit glyphs, with opaque and clip rectangles.
//
// y is the top of the character cell, as the graphics layer places text: the baseline lies the
// font's ascent below it (turned with the escapement). Each character's pen position is the sum
// of the advances before it, along the baseline:
//
//   (x, y) ┌──────────────────────┐  cell top
//          │  ▓▓   ▓▓▓   ▓▓▓      │
//          │  ▓▓▓  ▓  ▓  ▓        │  ascent
//   base ──┼──▓─▓──▓▓▓───▓▓▓──────┤  ← pen positions 0, a0, a0 + a1, ...
//          │                      │  descent
//          └──────────────────────┘
//
// An advance is the character's width from the caller when widths are given, else the face's
// hinted advance plus the draw mode's character extra (and break extra on spaces). Glyphs are
// FreeType's mono renderings (no grey levels), each drawn once at its pen position rounded to
// the pixel; ink takes the text colour, nothing else of the glyph's box is touched.
//
// Order: ETO_OPAQUE fills the opaque rectangle with the background colour; an OPAQUE background
// mode fills the text's cell box; then the glyphs, underline and strike-out. Everything is cut
// by the clip rectangle and, with ETO_CLIPPED, by the opaque rectangle too. The result is the
// extent (width low word, cell height high word); 0x80000000 when there is no font, no text or
// no bitmap to draw into.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

constexpr int32_t kNothing = int32_t(0x80000000u);

uint64_t LoadBigEndian(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

void StoreBigEndian(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// A band along the baseline from distance `from` to `to` below the origin (negative: above),
// over `length` pixels of the baseline, as a polygon turned with the text.
void FillAlongBaseline(const Surface& s, const Box& box, double ox, double oy, double c,
                       double sn, double length, double from, double to, int colour) {
  auto pt = [&](double along, double down) {
    return PathPoint{int32_t(std::lround(ox + along * c + down * sn)),
                     int32_t(std::lround(oy - along * sn + down * c))};
  };
  const PathPoint quad[4] = {pt(0, from), pt(length, from), pt(length, to), pt(0, to)};
  SpanList spans;
  PolygonSpans(quad, 4, FillRule::kAlternate, box, spans);
  PaintSpans(s, spans, MakeSolidPaint(colour, R2_COPYPEN));
}

}  // namespace

void InkGlyph(const Surface& s, const Box& box, int64_t top, int64_t left, const Glyph& glyph,
              int colour) {
  if (glyph.rows <= 0 || glyph.width <= 0 || glyph.pitch <= 0) return;
  const int32_t bytes = (glyph.width + 7) / 8;
  if (glyph.pitch < bytes || glyph.bits.size() < size_t(glyph.rows) * size_t(glyph.pitch)) return;
  // The glyph's rows and columns within the box.
  const int64_t r0 = std::max<int64_t>(0, box.top - top);
  const int64_t r1 = std::min<int64_t>(glyph.rows, box.bottom - top);
  const int64_t c0 = std::max<int64_t>(left, box.left);
  const int64_t c1 = std::min<int64_t>(left + glyph.width, box.right);
  if (r0 >= r1 || c0 >= c1) return;
  // Destination bytes b0 .. b1; byte b takes glyph byte b - at shifted right by `shift` and the
  // low bits of the byte before it.
  const int64_t at = FloorDiv(left, 8);
  const int shift = int(left - 8 * at);
  const int64_t b0 = FloorDiv(c0, 8), b1 = FloorDiv(c1 - 1, 8);
  const uint8_t firstMask = uint8_t(0xFF >> (c0 - 8 * b0));
  const uint8_t lastMask = uint8_t(0xFF << (7 - (c1 - 1 - 8 * b1)));
  const uint8_t tailMask = uint8_t(0xFF << ((8 - (glyph.width & 7)) & 7));
  // One glyph row with a white byte on either side and no bits past its width.
  uint8_t local[256];
  std::vector<uint8_t> large;
  if (size_t(bytes) + 2 > sizeof local) large.resize(size_t(bytes) + 2);
  uint8_t* const padded = large.empty() ? local : large.data();
  padded[0] = 0;
  padded[bytes + 1] = 0;
  const int64_t k0 = b0 - at, count = b1 - b0 + 1;   // 0 <= k0, k0 + count <= bytes + 1
  for (int64_t r = r0; r < r1; ++r) {
    std::memcpy(padded + 1, glyph.bits.data() + size_t(r) * size_t(glyph.pitch), size_t(bytes));
    padded[size_t(bytes)] &= tailMask;
    uint8_t* row = s.Row(int32_t(top + r)) + b0;
    const uint8_t* src = padded + k0;
    auto ink = [&](int64_t j) {
      return uint8_t((unsigned(src[j]) << (8 - shift)) | (unsigned(src[j + 1]) >> shift));
    };
    auto put = [&](int64_t j, uint8_t bits) {
      row[j] = colour ? uint8_t(row[j] | bits) : uint8_t(row[j] & ~bits);
    };
    if (count == 1) {
      put(0, uint8_t(ink(0) & firstMask & lastMask));
      continue;
    }
    put(0, uint8_t(ink(0) & firstMask));
    int64_t j = 1;
    // Eight bytes at a time between the two edge bytes, most significant byte first.
    for (; j + 8 < count; j += 8) {
      const uint64_t bits = (LoadBigEndian(src + j) << (8 - shift)) | (LoadBigEndian(src + j + 1) >> shift);
      const uint64_t d = LoadBigEndian(row + j);
      StoreBigEndian(row + j, colour ? d | bits : d & ~bits);
    }
    for (; j < count - 1; ++j) put(j, ink(j));
    put(count - 1, uint8_t(ink(count - 1) & lastMask));
  }
}

}  // namespace host::dib

namespace host {

int32_t DMEXTTEXTOUT(BITMAP* dest, int16_t x, int16_t y, const RECT* clip, const char* text,
                     int16_t count, const void* physFont, const DRAWMODE* drawMode,
                     const void* /*textXform*/, const int16_t* charWidths, const RECT* opaque,
                     uint16_t options) {
  using namespace dib;
  PhysFont fontCopy;
  const PhysFont* font = ReadFont(physFont, fontCopy) ? &fontCopy : nullptr;
  const bool measureOnly = count < 0;
  const int32_t n = std::abs(int32_t(count));
  if (font == nullptr || (n > 0 && text == nullptr)) return kNothing;
  Surface surface;
  const bool drawable = MakeSurface(dest, surface);
  if (!measureOnly && !drawable) return kNothing;
  const DrawState state = ReadDrawMode(drawMode);

  Box box = drawable ? ClipBox(surface, clip) : Box{};
  Box opaqueBox;
  if (opaque != nullptr) opaqueBox = Box{opaque->left, opaque->top, opaque->right, opaque->bottom};
  if (opaque != nullptr && (options & ETO_CLIPPED)) box = Intersect(box, opaqueBox);
  if (!measureOnly && opaque != nullptr && (options & ETO_OPAQUE)) {
    const Box area = Intersect(ClipBox(surface, clip), opaqueBox);
    const Paint bk = MakeSolidPaint(state.bkColour, R2_COPYPEN);
    for (int32_t row = area.top; row < area.bottom; ++row)
      PaintSpan(surface, bk, row, area.left, area.right);
  }

  int64_t width = 0;
  const bool ok = WithGlyphs(*font, [&](GlyphSource& glyphs) {
    std::vector<int32_t> advances(size_t(n), 0);
    int spaces = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t byte = uint8_t(text[i]);
      if (charWidths != nullptr) {
        advances[size_t(i)] = charWidths[i];
      } else {
        const Glyph* g = glyphs.Get(Cp1252ToUnicode(byte));
        int32_t a = g != nullptr ? g->advance : 0;
        if (drawMode != nullptr) {
          a += drawMode->CharacterExtra;
          if (byte == ' ' && drawMode->BreakCount > 0) {
            a += drawMode->BreakExtra;
            if (spaces < drawMode->BreakRem) ++a;
            ++spaces;
          }
        }
        advances[size_t(i)] = a;
      }
      width += advances[size_t(i)];
    }
    if (measureOnly || box.Empty()) return;

    const double c = glyphs.cosAngle, sn = glyphs.sinAngle;
    const double ox = x + font->ascent * sn, oy = y + font->ascent * c;
    if (state.bkMode == OPAQUE && n > 0)
      FillAlongBaseline(surface, box, ox, oy, c, sn, double(width), -font->ascent,
                        font->descent, state.bkColour);
    double along = 0;
    for (int32_t i = 0; i < n; ++i) {
      const Glyph* g = glyphs.Get(Cp1252ToUnicode(uint8_t(text[i])));
      if (g != nullptr && g->rows > 0) {
        const int64_t px = std::llround(ox + along * c), py = std::llround(oy - along * sn);
        InkGlyph(surface, box, py - g->top, px + g->left, *g, state.textColour);
      }
      along += advances[size_t(i)];
    }
    const double thick = std::fmax(1.0, std::floor(font->height / 20.0 + 0.5));
    if ((font->decorations & kUnderline) && n > 0) {
      const double at = std::floor(font->descent * 0.4 + 0.5);
      FillAlongBaseline(surface, box, ox, oy, c, sn, double(width), at, at + thick,
                        state.textColour);
    }
    if ((font->decorations & kStrikeOut) && n > 0) {
      const double at = -std::floor(font->ascent * 0.3 + 0.5);
      FillAlongBaseline(surface, box, ox, oy, c, sn, double(width), at - thick, at,
                        state.textColour);
    }
  });
  if (!ok) return kNothing;
  const uint32_t extent = (uint32_t(uint16_t(font->height)) << 16) | uint32_t(uint16_t(width));
  return int32_t(extent);
}

}  // namespace host
