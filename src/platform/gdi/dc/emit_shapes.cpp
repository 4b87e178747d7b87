// Lines and shapes to the driver, as the capability block allows.
//
//   polyline ──► OS_POLYLINE (LC_POLYLINE): a figure to cut
//   rectangle ─► interior as scanlines, outline as OS_RECTANGLE (PC_RECTANGLE): a figure to cut
//   ellipse, arc, pie, chord ─► interior as scanlines, outline as OS_ELLIPSE / OS_ARC / OS_PIE /
//                               OS_CHORD with a hollow brush when the curve is announced
//   polygon ───► interior as scanlines, each contour's outline as OS_ALTPOLYGON with a hollow brush
//                (PC_POLYGON); an outline never goes as lines, since every line becomes a cut
//
// What is not announced, or what the driver answers with -1, is drawn by simpler means: the
// outline off-screen (turned into scanlines of the pen's colour when scanlines are announced and
// the pen is one colour, else transferred with BITBLT). A pen the driver refuses (too wide for it)
// is drawn by the host: the stroke becomes the outlines of its round-capped segments, filled with a
// solid brush of the pen's colour.
//
// Lines and rectangles handed over as figures are sent only while the band meets their points (see
// replay.cpp); figures wholly outside the clip are not sent at all.
#include "driver/entry.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

std::vector<POINT> ToPoints(const std::vector<IPoint>& in) {
  std::vector<POINT> out;
  out.reserve(in.size());
  for (IPoint p : in) out.push_back(POINT{int16_t(p.x), int16_t(p.y)});
  return out;
}

const BrushObject& Hollow() { return *StockBrush(Stock::HollowBrush); }

// Where a figure goes to the driver: only in bands that meet its points, and only when the clip
// leaves something of it.
bool SendFigureHere(const BandContext& ctx, const Record& record) {
  if (!RowsMeet(record.points, ctx.band)) return false;
  return !record.state.clipped || Meets(record.points, record.state.clip);
}

RECT FigureClip(const BandContext& ctx, const Record& record) {
  const Box area = DrawArea(ctx, record);
  return ToRect(area.Empty() ? ctx.band : area);
}

void CountFigure(BandContext& ctx, const Record& record, bool closed) {
  // The band that holds a figure's top point is the one that captures it.
  if (record.points.top < ctx.band.top) return;
  ++ctx.summary->figuresSent;
  if (closed) ++ctx.summary->closedFiguresSent;
}

bool RasterHere(const BandContext& ctx, const Record& record) {
  return Meets(record.draw, ctx.band) && !DrawArea(ctx, record).Empty();
}

// One outline drawn off-screen with the engine: style and points as OUTPUT would have taken them.
void StrokeOffscreen(BandContext& ctx, const Record& record, int16_t style, const std::vector<IPoint>& points) {
  const Box area = Intersect(DrawArea(ctx, record), record.draw);
  Offscreen off;
  if (area.Empty()) return;
  if (!MakeOffscreen(area, off)) {
    ctx.failed = true;
    return;
  }
  const void* pen = ctx.memoryObjects->Pen(record.pen);
  const void* hollow = ctx.memoryObjects->Brush(Hollow());
  if (pen == nullptr) {
    if (ctx.memoryObjects->lastFailed()) ctx.failed = true;
    return;
  }
  DrawOffscreen(ctx, off, record.state, [&](BITMAP* bitmap, const DRAWMODE& mode) {
    std::vector<POINT> pts;
    for (IPoint p : points) pts.push_back(POINT{int16_t(p.x + off.dx()), int16_t(p.y + off.dy())});
    DMOUTPUT(bitmap, style, int16_t(pts.size()), pts.data(), pen, hollow, &mode, nullptr);
  });
  // A one-colour stroke goes as scanlines, so the driver fills it with its own patterns.
  const bool oneColour = record.pen.lopnStyle == PS_SOLID || record.pen.lopnStyle == PS_INSIDEFRAME ||
                         record.state.bkMode == TRANSPARENT;
  if (ctx.caps.Scanlines() && oneColour && CoverAsScanlines(ctx, record, off, record.pen.lopnColor, area))
    return;
  TransferOffscreen(ctx, off, record.state.rop2, area);
}

// A pen too wide for the device: its stroke filled as outlines.
void WideStroke(BandContext& ctx, const Record& record, const std::vector<IPoint>& points, bool closed) {
  if (!RasterHere(ctx, record)) return;
  const BrushObject brush{LOGBRUSH{BS_SOLID, record.pen.lopnColor, 0, nullptr}, nullptr};
  EmitFill(ctx, record, StrokeOutlines(points, closed, record.pen.lopnWidth.x), true, brush);
}

// Lines: a figure when the driver takes lines, else a stroke by simpler means.
void EmitLinePoints(BandContext& ctx, const Record& record, const std::vector<IPoint>& points) {
  const void* pen = ctx.objects->Pen(record.pen);
  if (pen == nullptr && ctx.objects->lastFailed()) {
    ctx.failed = true;
    return;
  }
  if (pen == nullptr) {
    WideStroke(ctx, record, points, false);
    return;
  }
  if (ctx.caps.Polyline(record.pen)) {
    if (!SendFigureHere(ctx, record)) return;
    std::vector<POINT> pts = ToPoints(points);
    RECT clip = FigureClip(ctx, record);
    const DRAWMODE mode = MakeDrawMode(ctx, record.state);
    const int16_t result = stamp::OUTPUT(ctx.device, OS_POLYLINE, int16_t(pts.size()), pts.data(), pen,
                                         ctx.objects->Brush(Hollow()), &mode, &clip);
    if (result != -1) {
      CountFigure(ctx, record, points.front() == points.back());
      return;
    }
  }
  if (RasterHere(ctx, record)) StrokeOffscreen(ctx, record, OS_POLYLINE, points);
}

// A closed outline: one polygon a contour with a hollow brush, else off-screen.
void PolygonOutlines(BandContext& ctx, const Record& record, const std::vector<std::vector<IPoint>>& contours,
                     const void* pen) {
  if (!RasterHere(ctx, record)) return;
  const bool announced = ctx.caps.Polygon(record.pen);
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  for (const auto& contour : contours) {
    if (announced) {
      std::vector<POINT> pts = ToPoints(contour);
      RECT clip = ToRect(DrawArea(ctx, record));
      if (stamp::OUTPUT(ctx.device, OS_ALTPOLYGON, int16_t(pts.size()), pts.data(), pen,
                        ctx.objects->Brush(Hollow()), &mode, &clip) != -1)
        continue;
    }
    StrokeOffscreen(ctx, record, OS_ALTPOLYGON, contour);
  }
}

// A curve the driver takes as it is (band rendered); false when it does not.
bool CurveAsIs(BandContext& ctx, const Record& record, int16_t style, std::vector<IPoint> points,
               const void* pen) {
  if (!RasterHere(ctx, record)) return true;
  std::vector<POINT> pts = ToPoints(points);
  RECT clip = ToRect(DrawArea(ctx, record));
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  return stamp::OUTPUT(ctx.device, style, int16_t(pts.size()), pts.data(), pen,
                       ctx.objects->Brush(Hollow()), &mode, &clip) != -1;
}

}  // namespace

void EmitLines(BandContext& ctx, const Record& record, const LinesData& data) {
  EmitLinePoints(ctx, record, data.points);
}

void EmitShape(BandContext& ctx, const Record& record, const ShapeData& s) {
  if (s.fill && record.brush && RasterHere(ctx, record)) {
    switch (s.kind) {
      case ShapeKind::Rect:
        EmitFillSpans(ctx, record, [&](const Box& rows, std::vector<Span>& out) { BoxSpans(s.box, rows, out); },
                      *record.brush);
        break;
      case ShapeKind::Ellipse:
        EmitFillSpans(ctx, record,
                      [&](const Box& rows, std::vector<Span>& out) { EllipseSpans(s.box, rows, out); },
                      *record.brush);
        break;
      default:
        EmitFill(ctx, record, s.contours, s.winding, *record.brush);
        break;
    }
    if (ctx.failed) return;
  }
  if (!s.stroke) return;

  const void* pen = ctx.objects->Pen(record.pen);
  if (pen == nullptr && ctx.objects->lastFailed()) {
    ctx.failed = true;
    return;
  }
  if (pen == nullptr) {
    for (const auto& contour : s.contours) WideStroke(ctx, record, contour, s.kind != ShapeKind::Arc);
    return;
  }
  const IPoint tl{s.box.left, s.box.top}, br{s.box.right, s.box.bottom};
  switch (s.kind) {
    case ShapeKind::Rect:
      if (ctx.caps.Rectangle(record.pen)) {
        if (!SendFigureHere(ctx, record)) break;
        std::vector<POINT> pts = ToPoints({s.corner0, s.corner1});
        RECT clip = FigureClip(ctx, record);
        const DRAWMODE mode = MakeDrawMode(ctx, record.state);
        if (stamp::OUTPUT(ctx.device, OS_RECTANGLE, 2, pts.data(), pen, ctx.objects->Brush(Hollow()), &mode,
                          &clip) != -1) {
          CountFigure(ctx, record, true);
          break;
        }
      }
      PolygonOutlines(ctx, record, s.contours, pen);
      break;
    case ShapeKind::Ellipse: {
      const bool circle = s.box.right - s.box.left == s.box.bottom - s.box.top;
      if (ctx.caps.Ellipse(record.pen, circle) && CurveAsIs(ctx, record, OS_ELLIPSE, {tl, br}, pen)) break;
      PolygonOutlines(ctx, record, s.contours, pen);
      break;
    }
    case ShapeKind::Arc:
      if (ctx.caps.Ellipse(record.pen, false) && CurveAsIs(ctx, record, OS_ARC, {tl, br, s.start, s.end}, pen))
        break;
      // An arc the driver does not draw is a polyline, as curves are.
      for (const auto& contour : s.contours) EmitLinePoints(ctx, record, contour);
      break;
    case ShapeKind::Pie:
      if (ctx.caps.ArcLike(CC_PIE, record.pen) && CurveAsIs(ctx, record, OS_PIE, {tl, br, s.start, s.end}, pen))
        break;
      PolygonOutlines(ctx, record, s.contours, pen);
      break;
    case ShapeKind::Chord:
      if (ctx.caps.ArcLike(CC_CHORD, record.pen) &&
          CurveAsIs(ctx, record, OS_CHORD, {tl, br, s.start, s.end}, pen))
        break;
      PolygonOutlines(ctx, record, s.contours, pen);
      break;
    case ShapeKind::Polygons:
      PolygonOutlines(ctx, record, s.contours, pen);
      break;
  }
}

}  // namespace host::dc
