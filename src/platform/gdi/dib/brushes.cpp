// Brushes: realisation from LOGBRUSH and the Paint a brush gives under a draw mode.
//
// All patterns are 8 x 8 and aligned to the bitmap's origin: row y uses pattern row y & 7 and
// pixel x pattern column x & 7, so two shapes filled with one brush meet without a seam.
//   solid    the ordered dither of the colour's grey (pure black and white stay pure)
//   hatched  the lines of the hatch style in the brush's nearest mono colour; between them the
//            background colour under OPAQUE, the destination unchanged under TRANSPARENT
//   pattern  the top-left 8 x 8 pixels of the brush's bitmap (a smaller bitmap repeats)
//   hollow   paints nothing
#include <cstring>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

// Hatch lines, one byte per row, most significant bit leftmost, 1 = line.
constexpr uint8_t kHatches[6][8] = {
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},   // HS_HORIZONTAL
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},   // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},   // HS_FDIAGONAL  (top-left to bottom-right)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // HS_BDIAGONAL  (bottom-left to top-right)
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},   // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},   // HS_DIAGCROSS
};

bool PatternFromBitmap(const BITMAP* bitmap, uint8_t out[8]) {
  Surface s;
  if (!MakeSurface(bitmap, s)) return false;
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = s.Row(y % s.height);
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      const int sx = x % s.width;
      if ((row[sx >> 3] >> (7 - (sx & 7))) & 1) bits = uint8_t(bits | (0x80 >> x));
    }
    out[y] = bits;
  }
  return true;
}

}  // namespace

bool RealizeBrush(const LOGBRUSH* logical, PhysBrush* out) {
  PhysBrush brush{};
  brush.magic = kBrushMagic;
  brush.style = BS_HOLLOW;
  bool ok = logical != nullptr;
  if (ok) {
    switch (logical->lbStyle) {
      case BS_SOLID:
        brush.style = BS_SOLID;
        DitherPattern(GreyOf(logical->lbColor & 0x00FFFFFF), brush.colour);
        break;
      case BS_HOLLOW:
        break;
      case BS_HATCHED:
        if (logical->lbHatch < HS_HORIZONTAL || logical->lbHatch > HS_DIAGCROSS) {
          ok = false;
          break;
        }
        brush.style = BS_HATCHED;
        brush.hatchStyle = logical->lbHatch;
        std::memcpy(brush.hatch, kHatches[logical->lbHatch], 8);
        std::memset(brush.colour, NearestMono(logical->lbColor & 0x00FFFFFF) ? 0xFF : 0x00, 8);
        break;
      case BS_PATTERN:
        ok = PatternFromBitmap(logical->lbPattern, brush.colour);
        if (ok) brush.style = BS_PATTERN;
        break;
      default:
        ok = false;
        break;
    }
  }
  // A refused brush is still written, as a hollow one, so that drawing with it paints nothing.
  if (!ok) brush = PhysBrush{kBrushMagic, BS_HOLLOW, 0, {}, {}};
  std::memcpy(out, &brush, sizeof brush);
  return ok;
}

bool ReadBrush(const void* object, PhysBrush& out) {
  if (object == nullptr) return false;
  std::memcpy(&out, object, sizeof out);
  return out.magic == kBrushMagic &&
         (out.style == BS_SOLID || out.style == BS_HATCHED || out.style == BS_PATTERN);
}

void BrushPatternBits(const PhysBrush* brush, const DrawState& state, uint8_t out[8]) {
  for (int r = 0; r < 8; ++r) {
    if (brush == nullptr) {
      out[r] = 0x00;
    } else if (brush->style == BS_HATCHED) {
      const uint8_t bg = state.bkColour ? 0xFF : 0x00;
      out[r] = uint8_t((brush->colour[r] & brush->hatch[r]) | (bg & ~brush->hatch[r]));
    } else {
      out[r] = brush->colour[r];
    }
  }
}

bool BrushPaint(const PhysBrush& brush, const DrawState& state, Paint& out) {
  uint8_t colour[8], mask[8];
  bool any = false;
  for (int r = 0; r < 8; ++r) {
    if (brush.style == BS_HATCHED) {
      const uint8_t bg = state.bkColour ? 0xFF : 0x00;
      colour[r] = uint8_t((brush.colour[r] & brush.hatch[r]) | (bg & ~brush.hatch[r]));
      mask[r] = state.bkMode == OPAQUE ? 0xFF : brush.hatch[r];
    } else {
      colour[r] = brush.colour[r];
      mask[r] = 0xFF;
    }
    any = any || mask[r] != 0;
  }
  if (!any || !ValidRop2(state.rop2)) return false;
  out = MakePaint(colour, mask, state.rop2);
  return true;
}

}  // namespace host::dib
