// Lines and shapes into the page list (or into the open path).
//
// Coordinates are transformed when the call is made and rounded to device pixels. While the
// transform keeps the axes, rectangles, ellipses, arcs, pies and chords stay what they are, so the
// driver can take them as such; under rotation or shear they become polygons and polylines.
// Arcs run counter-clockwise on the page in logical space; a transform that turns the page over
// reverses them on the device, so their radial points are swapped there.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Puts the edges in ascending order, so that widths and heights taken from the result are never
// negative.
RectD Normalized(const RectD& r) {
  return RectD{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

bool Finite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const RectD& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

std::vector<IPoint> Rounded(const std::vector<PointD>& points) {
  std::vector<IPoint> out;
  out.reserve(points.size());
  for (PointD p : points) out.push_back(RoundPoint(p));
  return out;
}

// Half the pen width rounded up, plus 2 pixels to spare. Widths 0 and 1 give 3, and width 10 gives
// 7.
int32_t PenMargin(const LOGPEN& pen) { return (std::max<int32_t>(pen.lopnWidth.x, 1) + 1) / 2 + 2; }

bool HasInterior(const Brush& brush) { return brush != nullptr && brush->logical.lbStyle != BS_HOLLOW; }

// Counter-clockwise sweep from a0 to a1, in (0, 2 pi].
double Sweep(double a0, double a1) {
  // Equal angles give a full turn, not an empty arc, and so does a difference below the tolerance,
  // which absorbs rounding noise. From 1.5 pi to 0.5 pi the difference is -pi, which becomes pi.
  double s = a1 - a0;
  while (s <= 1e-9) s += 2 * kPi;
  while (s > 2 * kPi + 1e-9) s -= 2 * kPi;
  return s;
}

}  // namespace

void DeviceContext::Impl::Push(Record record) { records.push_back(std::move(record)); }

// Returns false so that callers can store the reason and leave in one statement. The text stays
// until the next failure replaces it.
bool DeviceContext::Impl::Fail(const std::string& why) {
  error = why;
  return false;
}

// Takes points already in device pixels and rounds them only here, so curves and open paths keep
// their fractions until then. A null pen records nothing, and the drawing calls still report
// success.
void DeviceContext::Impl::AddLines(std::vector<PointD> devicePoints) {
  const LOGPEN pen = DevicePen();
  if (pen.lopnStyle == PS_NULL || devicePoints.size() < 2) return;
  Record r;
  r.state = MakeRecordState();
  r.pen = pen;
  LinesData data;
  data.points = Rounded(devicePoints);
  r.points = PointsBox(data.points);
  // Two boxes are kept: draw has the spare margin, visual just half the pen. A pen 10 wide widens
  // them by 7 and 5.
  r.draw = Widen(r.points, PenMargin(pen));
  r.visual = Widen(r.points, pen.lopnWidth.x / 2);
  r.data = std::move(data);
  Push(std::move(r));
}

void DeviceContext::Impl::AddShape(ShapeData shape, const Box& pointBox) {
  const LOGPEN pen = DevicePen();
  // What the caller asks for is narrowed by what the current pen and brush can do. A null pen with
  // a hollow brush leaves nothing, and no record is made.
  shape.stroke = shape.stroke && pen.lopnStyle != PS_NULL;
  shape.fill = shape.fill && HasInterior(state.brush);
  if (!shape.fill && !shape.stroke) return;
  Record r;
  r.state = MakeRecordState();
  // A shape without an outline carries an explicit null pen, so the pen selected at the time
  // cannot show up in a fill-only record.
  r.pen = shape.stroke ? pen : LOGPEN{PS_NULL, {0, 0}, 0};
  if (shape.fill) r.brush = state.brush;
  r.points = pointBox;
  r.draw = Widen(pointBox, shape.stroke ? PenMargin(pen) : 1);
  r.visual = Widen(pointBox, shape.stroke ? pen.lopnWidth.x / 2 : 0);
  r.data = std::move(shape);
  Push(std::move(r));
}

void DeviceContext::Impl::AddPolygons(const std::vector<std::vector<PointD>>& deviceContours,
                                      bool winding, bool fill, bool stroke) {
  ShapeData shape;
  shape.kind = ShapeKind::Polygons;
  shape.winding = winding;
  shape.fill = fill;
  shape.stroke = stroke;
  std::vector<IPoint> all;
  for (const auto& c : deviceContours) {
    // A single point encloses nothing and is dropped. The remaining contours stay in one shape,
    // because the fill mode decides how they overlap and separate records would fill each on its
    // own.
    if (c.size() < 2) continue;
    shape.contours.push_back(Rounded(c));
    all.insert(all.end(), shape.contours.back().begin(), shape.contours.back().end());
  }
  if (shape.contours.empty()) return;
  AddShape(std::move(shape), PointsBox(all));
}

// ---- Lines ----

bool DeviceContext::MoveTo(double x, double y) {
  Impl& d = *impl_;
  if (!Finite(PointD{x, y})) return false;
  // The position is kept in logical units, so a transform changed before the next LineTo applies
  // to the starting point as well. In an open path the point is transformed at once and starts a
  // new figure.
  d.state.position = PointD{x, y};
  if (d.inPath) d.path.push_back(PathFigure{{d.Dev(PointD{x, y})}, false});
  return true;
}

// As a polyline of one point it shares the finite check, the joining of path figures and the
// update of the position.
bool DeviceContext::LineTo(double x, double y) { return PolylineTo({PointD{x, y}}); }

// Neither reads nor moves the current position. In a path the points become a figure of their own,
// which stays open.
bool DeviceContext::Polyline(const std::vector<PointD>& points) {
  Impl& d = *impl_;
  if (points.size() < 2 || !std::all_of(points.begin(), points.end(), [](PointD p) { return Finite(p); }))
    return false;
  std::vector<PointD> dev;
  for (PointD p : points) dev.push_back(d.Dev(p));
  if (d.inPath) {
    d.path.push_back(PathFigure{std::move(dev), false});
    return true;
  }
  d.AddLines(std::move(dev));
  return true;
}

bool DeviceContext::PolylineTo(const std::vector<PointD>& points) {
  Impl& d = *impl_;
  if (points.empty() || !std::all_of(points.begin(), points.end(), [](PointD p) { return Finite(p); }))
    return false;
  // A path continues its last figure if that is still open. With no figure yet, or after a closed
  // one, a new figure starts from the current position, so the first segment has a beginning.
  if (d.inPath) {
    if (d.path.empty() || d.path.back().closed)
      d.path.push_back(PathFigure{{d.Dev(d.state.position)}, false});
    for (PointD p : points) d.path.back().points.push_back(d.Dev(p));
  } else {
    std::vector<PointD> dev{d.Dev(d.state.position)};
    for (PointD p : points) dev.push_back(d.Dev(p));
    d.AddLines(std::move(dev));
  }
  // Reached only after the points have passed the check, so a refused call leaves the position
  // where it was.
  d.state.position = points.back();
  return true;
}

bool DeviceContext::PolyPolyline(const std::vector<std::vector<PointD>>& lines) {
  bool any = false;
  // Polyline comes first in the expression on purpose: with any in front, the first success would
  // stop the remaining lines from being drawn. A refused line does not hold back the others.
  for (const auto& line : lines) any = Polyline(line) || any;
  return any;
}

namespace {

std::vector<PointD> FlattenedBeziers(const DeviceContext::Impl& d, PointD start,
                                     const std::vector<PointD>& controls) {
  // The control points are transformed before flattening, which an affine transform allows, so the
  // curve is divided in device space. Each curve starts at the last point written, the end of the
  // one before.
  std::vector<PointD> out{d.Dev(start)};
  for (size_t i = 0; i + 2 < controls.size(); i += 3)
    FlattenBezier(out.back(), d.Dev(controls[i]), d.Dev(controls[i + 1]), d.Dev(controls[i + 2]), out);
  return out;
}

}  // namespace

bool DeviceContext::PolyBezier(const std::vector<PointD>& points) {
  Impl& d = *impl_;
  // One start point and three for each curve: 4, 7, 10 and so on. The size test comes first
  // because size() - 1 would wrap round on an empty list.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0 ||
      !std::all_of(points.begin(), points.end(), [](PointD p) { return Finite(p); }))
    return false;
  std::vector<PointD> dev =
      FlattenedBeziers(d, points[0], std::vector<PointD>(points.begin() + 1, points.end()));
  if (d.inPath) {
    d.path.push_back(PathFigure{std::move(dev), false});
    return true;
  }
  d.AddLines(std::move(dev));
  return true;
}

bool DeviceContext::PolyBezierTo(const std::vector<PointD>& points) {
  Impl& d = *impl_;
  if (points.empty() || points.size() % 3 != 0 ||
      !std::all_of(points.begin(), points.end(), [](PointD p) { return Finite(p); }))
    return false;
  // Here the current position is the start point, so the list holds only whole groups of three. It
  // becomes dev[0], which the path branch leaves out when appending, as the figure already has a
  // starting point.
  std::vector<PointD> dev = FlattenedBeziers(d, d.state.position, points);
  if (d.inPath) {
    if (d.path.empty() || d.path.back().closed)
      d.path.push_back(PathFigure{{dev[0]}, false});
    d.path.back().points.insert(d.path.back().points.end(), dev.begin() + 1, dev.end());
  } else {
    d.AddLines(std::move(dev));
  }
  d.state.position = points.back();
  return true;
}

// ---- Closed shapes ----

namespace {

void AddClosedFigure(DeviceContext::Impl& d, std::vector<PointD> dev) {
  // The first point is not repeated at the end; the closed flag makes StrokePath add it, while a
  // fill closes the contour by itself.
  if (dev.size() >= 2) d.path.push_back(PathFigure{std::move(dev), true});
}

std::vector<PointD> Corners(const DeviceContext::Impl& d, const RectD& r) {
  return {d.Dev(PointD{r.left, r.top}), d.Dev(PointD{r.right, r.top}),
          d.Dev(PointD{r.right, r.bottom}), d.Dev(PointD{r.left, r.bottom})};
}

}  // namespace

bool DeviceContext::Rectangle(const RectD& given) {
  Impl& d = *impl_;
  if (!Finite(given)) return false;
  const RectD rect = Normalized(given);
  if (d.inPath) {
    AddClosedFigure(d, Corners(d, rect));
    return true;
  }
  // A turned rectangle is no longer one for the driver, so its four transformed corners go as a
  // polygon.
  if (!KeepsAxes(d.toDevice)) {
    d.AddPolygons({Corners(d, rect)}, false, true, true);
    return true;
  }
  ShapeData s;
  s.kind = ShapeKind::Rect;
  s.box = RegionBox(d.toDevice, rect);
  // The corners as the caller gave them: they become the figure the driver captures.
  s.corner0 = RoundPoint(d.Dev(PointD{given.left, given.top}));
  s.corner1 = RoundPoint(d.Dev(PointD{given.right, given.bottom}));
  s.contours = {Rounded(Corners(d, rect))};
  s.fill = s.stroke = true;
  // The box is worked out before s is moved into the call, since the order in which arguments are
  // evaluated is not fixed.
  const Box pts = PointsBox({s.corner0, s.corner1});
  d.AddShape(std::move(s), pts);
  return true;
}

bool DeviceContext::RoundRect(const RectD& given, double cornerWidth, double cornerHeight) {
  Impl& d = *impl_;
  if (!Finite(given) || !std::isfinite(cornerWidth) || !std::isfinite(cornerHeight)) return false;
  const RectD r = Normalized(given);
  // Corner sizes are full widths and heights of the corner ellipse, limited to the rectangle: 80
  // on a width of 50 becomes 50, and the two arcs meet. If either is 0 the corners are square, and
  // Rectangle gets the caller's original edges.
  const double cw = std::min(std::fabs(cornerWidth), r.right - r.left);
  const double ch = std::min(std::fabs(cornerHeight), r.bottom - r.top);
  if (cw <= 0 || ch <= 0) return Rectangle(given);
  std::vector<PointD> dev;
  // The four quarter arcs run counter-clockwise from the right-hand side: top right, top left,
  // bottom left, bottom right. The straight sides are not added separately; they arise between the
  // end of one arc and the start of the next.
  ArcPoints(d.toDevice, RectD{r.right - cw, r.top, r.right, r.top + ch}, 0, kPi / 2, dev, true);
  ArcPoints(d.toDevice, RectD{r.left, r.top, r.left + cw, r.top + ch}, kPi / 2, kPi / 2, dev, true);
  ArcPoints(d.toDevice, RectD{r.left, r.bottom - ch, r.left + cw, r.bottom}, kPi, kPi / 2, dev, true);
  ArcPoints(d.toDevice, RectD{r.right - cw, r.bottom - ch, r.right, r.bottom}, 1.5 * kPi, kPi / 2, dev,
            true);
  if (d.inPath) {
    AddClosedFigure(d, std::move(dev));
    return true;
  }
  d.AddPolygons({dev}, false, true, true);
  return true;
}

bool DeviceContext::Ellipse(const RectD& given) {
  Impl& d = *impl_;
  if (!Finite(given)) return false;
  const RectD rect = Normalized(given);
  // A path holds only points, and a turned ellipse does not fit an upright box, so both cases
  // flatten a full turn.
  if (d.inPath || !KeepsAxes(d.toDevice)) {
    std::vector<PointD> dev;
    ArcPoints(d.toDevice, rect, 0, 2 * kPi, dev, true);
    if (d.inPath)
      AddClosedFigure(d, std::move(dev));
    else
      d.AddPolygons({dev}, false, true, true);
    return true;
  }
  ShapeData s;
  s.kind = ShapeKind::Ellipse;
  s.box = RegionBox(d.toDevice, rect);
  if (s.box.Empty()) return true;
  s.contours = {EllipseOutline(s.box)};
  s.fill = s.stroke = true;
  const Box pts = s.box;
  d.AddShape(std::move(s), pts);
  return true;
}

namespace {

bool ArcLike(DeviceContext::Impl& d, ShapeKind kind, const RectD& given, PointD start, PointD end) {
  if (!Finite(given) || !Finite(start) || !Finite(end)) return false;
  const RectD rect = Normalized(given);
  // Angles are measured in logical space, before the transform, so only the direction of the two
  // points from the ellipse counts. Identical directions give the whole ellipse.
  const double a0 = RadialAngle(rect, start);
  const double sweep = Sweep(a0, RadialAngle(rect, end));
  std::vector<PointD> dev;
  ArcPoints(d.toDevice, rect, a0, sweep, dev, true);
  const PointD centre = d.Dev(PointD{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  // The centre comes last, so closing the figure draws both radii. A chord adds nothing and is
  // closed by the straight line between its ends.
  if (kind == ShapeKind::Pie) dev.push_back(centre);

  if (d.inPath) {
    if (kind == ShapeKind::Arc) {
      d.path.push_back(PathFigure{std::move(dev), false});
    } else {
      AddClosedFigure(d, std::move(dev));
    }
    return true;
  }
  if (!KeepsAxes(d.toDevice)) {
    if (kind == ShapeKind::Arc)
      d.AddLines(std::move(dev));
    else
      d.AddPolygons({dev}, false, true, true);
    return true;
  }
  ShapeData s;
  s.kind = kind;
  s.box = RegionBox(d.toDevice, rect);
  // Radial points on the ellipse itself keep the direction whatever the caller's points were.
  const double cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const double rx = (rect.right - rect.left) / 2, ry = (rect.bottom - rect.top) / 2;
  // Sine is subtracted because the top edge has the smaller y. For a rectangle 0, 0, 100, 50, an
  // angle of pi / 2 gives (50, 0), the middle of the top edge.
  auto on = [&](double t) { return RoundPoint(d.Dev(PointD{cx + rx * std::cos(t), cy - ry * std::sin(t)})); };
  s.start = on(a0);
  s.end = on(a0 + sweep);
  // Only these two points need swapping, for example with eM11 1 and eM22 -1, whose determinant is
  // -1. The flattened outline was transformed point by point and already has the right shape.
  if (Determinant(d.toDevice) < 0) std::swap(s.start, s.end);
  s.contours = {Rounded(dev)};
  s.fill = kind != ShapeKind::Arc;
  s.stroke = true;
  // An arc the driver does not draw goes as a polyline: its points are then the figure's.
  const Box pts = kind == ShapeKind::Arc ? PointsBox(s.contours[0]) : Union(s.box, PointsBox(s.contours[0]));
  d.AddShape(std::move(s), pts);
  return true;
}

}  // namespace

bool DeviceContext::Arc(const RectD& rect, PointD start, PointD end) {
  return ArcLike(*impl_, ShapeKind::Arc, rect, start, end);
}
bool DeviceContext::Pie(const RectD& rect, PointD start, PointD end) {
  return ArcLike(*impl_, ShapeKind::Pie, rect, start, end);
}
bool DeviceContext::Chord(const RectD& rect, PointD start, PointD end) {
  return ArcLike(*impl_, ShapeKind::Chord, rect, start, end);
}

bool DeviceContext::Polygon(const std::vector<PointD>& points) {
  // A polygon with fewer than two points is skipped there, which leaves nothing to draw, so the
  // result is false.
  return PolyPolygon({points});
}

bool DeviceContext::PolyPolygon(const std::vector<std::vector<PointD>>& polygons) {
  Impl& d = *impl_;
  std::vector<std::vector<PointD>> dev;
  for (const auto& poly : polygons) {
    // Short polygons are passed over, but one point that is not finite refuses the whole call.
    // Nothing has been recorded by then, so no partial drawing remains.
    if (poly.size() < 2) continue;
    if (!std::all_of(poly.begin(), poly.end(), [](PointD p) { return Finite(p); })) return false;
    dev.emplace_back();
    for (PointD p : poly) dev.back().push_back(d.Dev(p));
  }
  if (dev.empty()) return false;
  if (d.inPath) {
    // Each polygon becomes a closed figure of its own, and the fill mode is not stored with it:
    // FillFigures reads the one in force when the path is filled.
    for (auto& c : dev) AddClosedFigure(d, std::move(c));
    return true;
  }
  d.AddPolygons(dev, d.state.fillMode == WINDING, true, true);
  return true;
}

}  // namespace host::dc
