// Drawing by simpler means: a primitive the driver does not take is drawn with the host's DIB
// engine into one-bit memory bitmaps of the area it touches, and the result is handed to the
// driver with BITBLT.
//
// Two drawings of the same primitive tell, pixel by pixel, whether it touched the pixel and with
// which value:
//   cover = drawn with R2_BLACK on white     (black: touched)
//   ink   = drawn with R2_COPYPEN on white   (the value the pen, brush or text put there)
// Under a binary raster operation a touched pixel becomes rop2(ink, D), which for a given ink is
// one of: clear, set, keep or invert D. Three masks carry those to the device, each a BITBLT with a
// raster operation that changes only what its mask marks:
//   SRCAND    source 0 where the pixel is cleared (black drawing darkens)
//   SRCPAINT  source 1 where the pixel is set     (white drawing lightens)
//   SRCINVERT source 1 where the pixel is inverted
// Pixels the drawing did not touch are in no mask and stay as they are, so the transfer is exact
// for every binary operation. Under a ternary operation the ink stands for the source and the
// brush for one colour (a pattern brush is taken as its average): that much is approximated.
#include <algorithm>
#include <cstring>

#include "driver/entry.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

enum class Op : uint8_t { Clear, Set, Keep, Invert };

Op OpOf(int f0, int f1) {
  if (f0 == 0 && f1 == 0) return Op::Clear;
  if (f0 == 1 && f1 == 1) return Op::Set;
  if (f0 == 0 && f1 == 1) return Op::Keep;
  return Op::Invert;
}

int Rop2Bit(int rop2, int p, int d) { return ((rop2 - 1) >> ((p << 1) | d)) & 1; }

int Rop3Bit(uint8_t index, int p, int s, int d) { return (index >> ((p << 2) | (s << 1) | d)) & 1; }

// ops[v]: what a touched pixel of ink value v does to the device.
void Transfer(BandContext& ctx, const Offscreen& off, const Op ops[2], const Box& clip) {
  const Box area = Intersect(Intersect(off.area, clip), ctx.band);
  if (area.Empty()) return;
  const int32_t w = off.area.right - off.area.left, h = off.area.bottom - off.area.top;
  BitmapRef clearMask = Bitmap::Create(w, h, true);   // SRCAND source: 0 clears
  BitmapRef setMask = Bitmap::Create(w, h, false);
  BitmapRef invertMask = Bitmap::Create(w, h, false);
  if (!clearMask || !setMask || !invertMask) {
    ctx.failed = true;
    return;
  }
  bool anyClear = false, anySet = false, anyInvert = false;
  const int32_t x0 = area.left - off.area.left, x1 = area.right - off.area.left;
  for (int32_t y = area.top - off.area.top; y < area.bottom - off.area.top; ++y) {
    const uint8_t* cover = off.cover->Row(y);
    const uint8_t* ink = off.ink->Row(y);
    uint8_t* c = clearMask->Row(y);
    uint8_t* s = setMask->Row(y);
    uint8_t* v = invertMask->Row(y);
    for (int32_t b = x0 / 8; b <= (x1 - 1) / 8; ++b) {
      // Only the columns inside the area count.
      uint8_t inside = 0xFF;
      if (b * 8 < x0) inside = uint8_t(inside & (0xFF >> (x0 - b * 8)));
      if (b * 8 + 8 > x1) inside = uint8_t(inside & (0xFF << (b * 8 + 8 - x1)));
      const uint8_t touched = uint8_t(~cover[b] & inside);
      if (touched == 0) continue;
      const uint8_t sel[2] = {uint8_t(touched & ~ink[b]), uint8_t(touched & ink[b])};
      uint8_t clear = 0, set = 0, invert = 0;
      for (int k = 0; k < 2; ++k) {
        if (ops[k] == Op::Clear) clear |= sel[k];
        if (ops[k] == Op::Set) set |= sel[k];
        if (ops[k] == Op::Invert) invert |= sel[k];
      }
      c[b] = uint8_t(c[b] & ~clear);
      s[b] |= set;
      v[b] |= invert;
      anyClear = anyClear || clear != 0;
      anySet = anySet || set != 0;
      anyInvert = anyInvert || invert != 0;
    }
  }
  DRAWMODE mode{};
  mode.Rop2 = R2_COPYPEN;
  mode.bkMode = OPAQUE;
  mode.bkColor = ctx.objects->Colour(0x00FFFFFF);
  mode.TextColor = ctx.objects->Colour(0);
  const int16_t sx = int16_t(area.left - off.area.left), sy = int16_t(area.top - off.area.top);
  const int16_t aw = int16_t(area.right - area.left), ah = int16_t(area.bottom - area.top);
  auto blt = [&](const BitmapRef& mask, uint32_t rop) {
    stamp::BITBLT(ctx.device, int16_t(area.left), int16_t(area.top), mask->header(), sx, sy, aw, ah,
                  rop, nullptr, &mode);
  };
  if (anyClear) blt(clearMask, SRCAND);
  if (anySet) blt(setMask, SRCPAINT);
  if (anyInvert) blt(invertMask, SRCINVERT);
  ++ctx.summary->fallbacks;
}

}  // namespace

bool MakeOffscreen(const Box& area, Offscreen& out) {
  if (area.Empty()) return false;
  const int32_t left = area.left >= 0 ? area.left / 8 * 8 : -((-area.left + 7) / 8 * 8);
  const int32_t top = area.top >= 0 ? area.top / 8 * 8 : -((-area.top + 7) / 8 * 8);
  out.area = Box{left, top, area.right, area.bottom};
  out.cover = Bitmap::Create(area.right - left, area.bottom - top, true);
  out.ink = Bitmap::Create(area.right - left, area.bottom - top, true);
  return out.cover != nullptr && out.ink != nullptr;
}

void DrawOffscreen(BandContext& ctx, Offscreen& off, const RecordState& state, const OffscreenDraw& draw) {
  Realizer& mem = *ctx.memoryObjects;
  DRAWMODE cover{};
  cover.Rop2 = R2_BLACK;
  cover.bkMode = state.bkMode;
  cover.bkColor = mem.Colour(0);
  cover.TextColor = mem.Colour(0);
  cover.LbkColor = 0;
  cover.LTextColor = 0;
  draw(off.cover->header(), cover);
  DRAWMODE ink{};
  ink.Rop2 = R2_COPYPEN;
  ink.bkMode = state.bkMode;
  ink.bkColor = mem.Colour(state.bkColour);
  ink.TextColor = mem.Colour(state.textColour);
  ink.LbkColor = state.bkColour;
  ink.LTextColor = state.textColour;
  draw(off.ink->header(), ink);
}

Offscreen MirrorOffscreen(const Offscreen& off, int32_t a) {
  Offscreen out;
  out.area = Box{a - off.area.right + 1, off.area.top, a - off.area.left + 1, off.area.bottom};
  const int32_t w = off.area.right - off.area.left, h = off.area.bottom - off.area.top;
  out.cover = Bitmap::Create(w, h, true);
  out.ink = Bitmap::Create(w, h, true);
  if (!out.cover || !out.ink) return Offscreen{};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!off.cover->White(x, y)) out.cover->Set(w - 1 - x, y, false);
      if (!off.ink->White(x, y)) out.ink->Set(w - 1 - x, y, false);
    }
  return out;
}

void TransferOffscreen(BandContext& ctx, const Offscreen& off, int rop2, const Box& clip) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) rop2 = R2_COPYPEN;
  const Op ops[2] = {OpOf(Rop2Bit(rop2, 0, 0), Rop2Bit(rop2, 0, 1)),
                     OpOf(Rop2Bit(rop2, 1, 0), Rop2Bit(rop2, 1, 1))};
  Transfer(ctx, off, ops, clip);
}

void TransferOffscreenRop3(BandContext& ctx, const Offscreen& off, uint32_t rop, bool brushWhite,
                           const Box& clip) {
  const uint8_t index = uint8_t((rop >> 16) & 0xFF);
  const int p = brushWhite ? 1 : 0;
  const Op ops[2] = {OpOf(Rop3Bit(index, p, 0, 0), Rop3Bit(index, p, 0, 1)),
                     OpOf(Rop3Bit(index, p, 1, 0), Rop3Bit(index, p, 1, 1))};
  Transfer(ctx, off, ops, clip);
}

bool SendScanlines(BandContext& ctx, const std::vector<Span>& spans, const void* physBrush,
                   const DRAWMODE& mode, const Box& clip) {
  const void* nullPen = ctx.objects->Pen(LOGPEN{PS_NULL, {0, 0}, 0});
  std::vector<POINT> points;
  // One call a row; a row of very many runs goes in several calls (counts are 16-bit).
  constexpr size_t kMaxRuns = 8000;
  size_t i = 0;
  while (i < spans.size()) {
    const int32_t y = spans[i].y;
    points.assign(1, POINT{0, int16_t(y)});
    while (i < spans.size() && spans[i].y == y && points.size() <= kMaxRuns) {
      points.push_back(POINT{int16_t(spans[i].x0), int16_t(spans[i].x1)});
      ++i;
    }
    RECT r = ToRect(clip);
    const int16_t result = stamp::OUTPUT(ctx.device, OS_SCANLINES, int16_t(points.size()), points.data(),
                                         nullPen, physBrush, &mode, &r);
    if (result == -1) return false;
  }
  return true;
}

bool CoverAsScanlines(BandContext& ctx, const Record& record, const Offscreen& off, COLORREF colour,
                      const Box& clip) {
  const Box area = Intersect(Intersect(off.area, clip), ctx.band);
  if (area.Empty()) return true;
  std::vector<Span> spans;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    int32_t run = -1;
    for (int32_t x = area.left; x <= area.right; ++x) {
      const bool touched = x < area.right && !off.cover->White(x - off.area.left, y - off.area.top);
      if (touched && run < 0) run = x;
      if (!touched && run >= 0) {
        spans.push_back(Span{y, run, x});
        run = -1;
      }
    }
  }
  BrushObject brush{LOGBRUSH{BS_SOLID, colour & 0x00FFFFFF, 0, nullptr}, nullptr};
  const void* phys = ctx.objects->Brush(brush);
  if (phys == nullptr) {
    if (ctx.objects->lastFailed()) ctx.failed = true;
    return false;
  }
  DRAWMODE mode = MakeDrawMode(ctx, record.state);
  if (!SendScanlines(ctx, spans, phys, mode, area)) return false;
  ++ctx.summary->fallbacks;
  return true;
}

}  // namespace host::dc
