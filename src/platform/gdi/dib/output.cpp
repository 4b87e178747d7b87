// DMOUTPUT: lines, polygons, rectangles, ellipses, arcs, pies, chords and scanlines.
//
// Guard clauses first (styles not drawn here answer -1, the scanline brackets 1, a bitmap that
// cannot be drawn into or too few points 0); then the style's parts are built inside the clip
// box and painted: the fill without the pen's pixels with the brush, the pen's pixels with the
// pen's colour, a styled pen's gaps with the background colour, all under the draw mode's Rop2.
// The result is 1 when any pixel was written, 0 when nothing was.
//
// Scanline runs exclude their last column, as the driver's own span filler does, so a run drawn
// with the engine's brush and one drawn with the driver's brush cover the same pixels. Without a
// brush, scanlines are drawn in the pen's colour.
#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

int MinimumPoints(int16_t style) {
  switch (style) {
    case OS_POLYLINE: return 2;
    case OS_RECTANGLE: case OS_ELLIPSE: case OS_CIRCLE: return 2;
    case OS_ALTPOLYGON: case OS_WINDPOLYGON: return 1;
    case OS_ARC: case OS_PIE: case OS_CHORD: return 4;
    case OS_SCANLINES: return 2;
    default: return -1;
  }
}

int64_t PaintParts(const Surface& surface, ShapeParts& parts, const PhysPen* pen,
                   const PhysBrush* brush, const DrawState& state) {
  int64_t written = 0;
  Normalize(parts.stroke.fg);
  Normalize(parts.stroke.bg);
  Paint paint;
  if (brush != nullptr && !parts.fill.empty() && BrushPaint(*brush, state, paint)) {
    Normalize(parts.fill);
    SpanList fill = Subtract(Subtract(parts.fill, parts.stroke.fg), parts.stroke.bg);
    written += PaintSpans(surface, fill, paint);
  }
  if (pen != nullptr) {
    written += PaintSpans(surface, parts.stroke.fg, MakeSolidPaint(pen->colour, state.rop2));
    written += PaintSpans(surface, parts.stroke.bg, MakeSolidPaint(state.bkColour, state.rop2));
  }
  return written;
}

}  // namespace
}  // namespace host::dib

namespace host {

int16_t DMOUTPUT(BITMAP* dest, int16_t style, int16_t count, POINT* points, const void* physPen,
                 const void* physBrush, const DRAWMODE* drawMode, const RECT* clip) {
  using namespace dib;
  if (style == OS_BEGINNSCAN || style == OS_ENDNSCAN) return 1;
  const int minimum = MinimumPoints(style);
  if (minimum < 0) return -1;
  Surface surface;
  if (!MakeSurface(dest, surface)) return 0;
  if (points == nullptr || count < minimum) return 0;
  const DrawState state = ReadDrawMode(drawMode);
  if (!ValidRop2(state.rop2)) return 0;
  const Box box = ClipBox(surface, clip);
  if (box.Empty()) return 0;

  PhysPen penCopy;
  PhysBrush brushCopy;
  const PhysPen* pen = ReadPen(physPen, penCopy) ? &penCopy : nullptr;
  const PhysBrush* brush = ReadBrush(physBrush, brushCopy) ? &brushCopy : nullptr;
  ShapeParts parts;
  switch (style) {
    case OS_POLYLINE:
      PolylineParts(points, count, pen, state, box, parts);
      brush = nullptr;
      break;
    case OS_ALTPOLYGON:
    case OS_WINDPOLYGON:
      PolygonParts(points, count,
                   style == OS_ALTPOLYGON ? FillRule::kAlternate : FillRule::kWinding, pen, state,
                   box, parts);
      break;
    case OS_RECTANGLE:
      RectangleParts(points, pen, state, box, parts);
      break;
    case OS_ELLIPSE:
    case OS_CIRCLE:
      EllipseParts(points, pen, state, box, parts);
      break;
    case OS_ARC:
    case OS_PIE:
    case OS_CHORD:
      ArcParts(style, points, pen, state, box, parts);
      if (style == OS_ARC) brush = nullptr;
      break;
    case OS_SCANLINES:
      ScanlineParts(points, count, box, parts);
      if (brush == nullptr && pen != nullptr) {
        parts.stroke.fg = std::move(parts.fill);
        parts.fill.clear();
      }
      break;
  }
  return PaintParts(surface, parts, pen, brush, state) > 0 ? 1 : 0;
}

}  // namespace host
