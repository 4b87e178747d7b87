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
#include <cmath>
#include <cstdlib>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

constexpr int32_t kNothing = int32_t(0x80000000u);

uint8_t ByteClipMask(int64_t byteIndex, const Box& box) {
  const int64_t x = byteIndex * 8;
  uint8_t m = 0xFF;
  if (x < box.left) m = (box.left - x >= 8) ? 0 : uint8_t(m & (0xFF >> (box.left - x)));
  if (x + 8 > box.right) m = (x + 8 - box.right >= 8) ? 0 : uint8_t(m & (0xFF << (x + 8 - box.right)));
  return m;
}

// Writes the set bits of one glyph row (width pixels from x) in the colour.
void InkRow(const Surface& s, const Box& box, int64_t y, int64_t x, const uint8_t* bits,
            int32_t width, int colour) {
  if (y < box.top || y >= box.bottom) return;
  if (x >= box.right || x + width <= box.left) return;
  uint8_t* row = s.Row(int32_t(y));
  const uint8_t fill = colour ? 0xFF : 0x00;
  const int32_t bytes = (width + 7) / 8;
  for (int32_t k = 0; k < bytes; ++k) {
    uint8_t ink = bits[k];
    if (k == bytes - 1 && (width & 7)) ink = uint8_t(ink & (0xFF << (8 - (width & 7))));
    if (ink == 0) continue;
    const int64_t px = x + 8 * int64_t(k);
    const int64_t bi = FloorDiv(px, 8);
    const int shift = int(px - bi * 8);
    const uint16_t wide = uint16_t(uint16_t(ink) << (8 - shift));
    const uint8_t parts[2] = {uint8_t(wide >> 8), uint8_t(wide & 0xFF)};
    for (int j = 0; j < 2; ++j) {
      const uint8_t m = uint8_t(parts[j] & ByteClipMask(bi + j, box));
      if (m == 0) continue;
      uint8_t& d = row[bi + j];
      d = uint8_t((d & ~m) | (fill & m));
    }
  }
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
        for (int32_t r = 0; r < g->rows; ++r)
          InkRow(surface, box, py - g->top + r, px + g->left,
                 g->bits.data() + size_t(r) * size_t(g->pitch), g->width, state.textColour);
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
