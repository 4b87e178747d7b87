// The parts of each output style: the pixels its brush fills and the pixels its pen draws.
//
// Rectangles, ellipses and the ellipse-based styles take their box as two corners in any order;
// the shape covers [left, right) x [top, bottom). Arcs, pies and chords add two radial points:
// the curve runs counter-clockwise (as seen on the bitmap) from the start ray to the end ray.
// Styled thin pens follow straight edges step by step and curves pixel by pixel by angle; wide
// pens are solid. An inside-frame pen keeps a wide outline inside the box of a rectangle or an
// ellipse; elsewhere it is a solid pen.
#include <cmath>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

EllipseBox NormalBox(const POINT& a, const POINT& b) {
  EllipseBox e;
  e.left = a.x < b.x ? a.x : b.x;
  e.right = a.x < b.x ? b.x : a.x;
  e.top = a.y < b.y ? a.y : b.y;
  e.bottom = a.y < b.y ? b.y : a.y;
  return e;
}

std::vector<PathPoint> ToPath(const POINT* points, int count) {
  std::vector<PathPoint> path;
  path.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) path.push_back({points[i].x, points[i].y});
  return path;
}

bool Styled(const PhysPen& pen) {
  return pen.width <= 1 && pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT;
}

// A wide inside-frame outline of a rectangle: the centre line inset by half the width, each side
// collapsing onto the middle when the box is narrower than the pen.
void InsideFrameRectangle(const EllipseBox& e, int width, const Box& box, SpanList& out) {
  const double h = width / 2.0;
  double l = e.left + h, r = e.right - h, t = e.top + h, b = e.bottom - h;
  if (l > r) l = r = (double(e.left) + e.right) / 2.0;
  if (t > b) t = b = (double(e.top) + e.bottom) / 2.0;
  const FPoint c[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  for (int i = 0; i < 4; ++i) WideSegment(c[i], c[(i + 1) % 4], width, box, out);
  Normalize(out);
}

// The curve's pen pixels: the ellipse's outline, restricted to the sweep.
void CurveStroke(const EllipseBox& e, const Sweep& sweep, const PhysPen& pen,
                 const DrawState& state, const Box& box, Stroke& out) {
  SpanList outline;
  EllipseOutline(e, pen.width, pen.style == PS_INSIDEFRAME, box, outline);
  Normalize(outline);
  if (!sweep.full) outline = FilterPixels(outline, [&](int32_t x, int32_t y) {
    return InSweep(sweep, x, y);
  });
  if (Styled(pen)) {
    StyleCurve(outline, sweep, pen.style, state.bkMode == OPAQUE, out);
  } else {
    out.fg = std::move(outline);
  }
}

void AddStroke(Stroke& into, const Stroke& more) {
  into.fg.insert(into.fg.end(), more.fg.begin(), more.fg.end());
  into.bg.insert(into.bg.end(), more.bg.begin(), more.bg.end());
  Normalize(into.fg);
  Normalize(into.bg);
  into.bg = Subtract(into.bg, into.fg);
}

}  // namespace

void PolylineParts(const POINT* points, int count, const PhysPen* pen, const DrawState& state,
                   const Box& box, ShapeParts& parts) {
  if (pen == nullptr || count < 2) return;
  const std::vector<PathPoint> path = ToPath(points, count);
  PenPath(*pen, state, path.data(), path.size(), false, box, parts.stroke);
}

void PolygonParts(const POINT* points, int count, FillRule rule, const PhysPen* pen,
                  const DrawState& state, const Box& box, ShapeParts& parts) {
  const std::vector<PathPoint> path = ToPath(points, count);
  PolygonSpans(path.data(), path.size(), rule, box, parts.fill);
  if (pen != nullptr) PenPath(*pen, state, path.data(), path.size(), true, box, parts.stroke);
}

void RectangleParts(const POINT* corners, const PhysPen* pen, const DrawState& state,
                    const Box& box, ShapeParts& parts) {
  const EllipseBox e = NormalBox(corners[0], corners[1]);
  if (e.left >= e.right || e.top >= e.bottom) return;
  for (int32_t y = e.top > box.top ? e.top : box.top; y < e.bottom && y < box.bottom; ++y)
    AddSpan(parts.fill, box, y, e.left, e.right);
  if (pen == nullptr) return;
  if (pen->width > 1 && pen->style == PS_INSIDEFRAME) {
    InsideFrameRectangle(e, pen->width, box, parts.stroke.fg);
    return;
  }
  const PathPoint c[4] = {{e.left, e.top}, {e.right - 1, e.top}, {e.right - 1, e.bottom - 1},
                          {e.left, e.bottom - 1}};
  if (pen->width <= 1 && !Styled(*pen)) {
    // The border of the box, row by row: exact for boxes one pixel wide or high as well.
    SpanList& fg = parts.stroke.fg;
    for (int32_t y = e.top > box.top ? e.top : box.top; y < e.bottom && y < box.bottom; ++y) {
      if (y == e.top || y == e.bottom - 1) {
        AddSpan(fg, box, y, e.left, e.right);
      } else {
        AddSpan(fg, box, y, e.left, int64_t(e.left) + 1);
        AddSpan(fg, box, y, int64_t(e.right) - 1, e.right);
      }
    }
    Normalize(fg);
    return;
  }
  PenPath(*pen, state, c, 4, true, box, parts.stroke);
}

void EllipseParts(const POINT* corners, const PhysPen* pen, const DrawState& state,
                  const Box& box, ShapeParts& parts) {
  const EllipseBox e = NormalBox(corners[0], corners[1]);
  EllipseSpans(e, box, parts.fill);
  if (pen == nullptr) return;
  Sweep sweep{};
  sweep.sx = int64_t(e.left) + e.right;
  sweep.sy = int64_t(e.top) + e.bottom;
  sweep.ux = sweep.vx = 1;
  sweep.full = true;
  CurveStroke(e, sweep, *pen, state, box, parts.stroke);
}

void ArcParts(int16_t style, const POINT* points, const PhysPen* pen, const DrawState& state,
              const Box& box, ShapeParts& parts) {
  const EllipseBox e = NormalBox(points[0], points[1]);
  if (e.left >= e.right || e.top >= e.bottom) return;
  const Sweep sweep = MakeSweep(e, points[2], points[3]);
  if (style == OS_PIE) {
    SpanList whole;
    EllipseSpans(e, box, whole);
    parts.fill = FilterPixels(whole, [&](int32_t x, int32_t y) { return InSweep(sweep, x, y); });
  } else if (style == OS_CHORD) {
    SpanList whole;
    EllipseSpans(e, box, whole);
    if (sweep.full) {
      parts.fill = std::move(whole);
    } else {
      // The side of the chord that holds the arc: right of the chord from the start point to
      // the end point, y upward, measured at the exact points where the rays meet the ellipse.
      const double cx = (double(e.left) + e.right) / 2.0, cy = (double(e.top) + e.bottom) / 2.0;
      const double ra = (double(e.right) - e.left) / 2.0, rb = (double(e.bottom) - e.top) / 2.0;
      auto onEllipse = [&](int64_t ux, int64_t uy, double& px, double& py) {
        const double dx = double(ux), dy = double(uy);
        const double t = 1.0 / std::sqrt((dx / ra) * (dx / ra) + (dy / rb) * (dy / rb));
        px = t * dx;
        py = t * dy;
      };
      double ax, ay, bx, by;
      onEllipse(sweep.ux, sweep.uy, ax, ay);
      onEllipse(sweep.vx, sweep.vy, bx, by);
      parts.fill = FilterPixels(whole, [&](int32_t x, int32_t y) {
        const double qx = x + 0.5 - cx, qy = -(y + 0.5 - cy);
        return (bx - ax) * (qy - ay) - (by - ay) * (qx - ax) <= 0;
      });
    }
  }
  if (pen == nullptr) return;
  CurveStroke(e, sweep, *pen, state, box, parts.stroke);
  if (style == OS_ARC || sweep.full) return;
  const PathPoint a = EllipsePointToward(e, points[2]);
  const PathPoint b = EllipsePointToward(e, points[3]);
  Stroke lines;
  if (style == OS_PIE) {
    const PathPoint c{int32_t(std::llround((double(e.left) + e.right) / 2.0 - 0.5)),
                      int32_t(std::llround((double(e.top) + e.bottom) / 2.0 - 0.5))};
    const PathPoint path[3] = {a, c, b};
    PenPath(*pen, state, path, 3, false, box, lines);
  } else {
    const PathPoint path[2] = {b, a};
    PenPath(*pen, state, path, 2, false, box, lines);
  }
  AddStroke(parts.stroke, lines);
}

void ScanlineParts(const POINT* points, int count, const Box& box, ShapeParts& parts) {
  const int32_t y = points[0].y;
  for (int i = 1; i < count; ++i) AddSpan(parts.fill, box, y, points[i].x, points[i].y);
  Normalize(parts.fill);
}

}  // namespace host::dib
