// The player's drawing calls: lines, curves, closed shapes and paths.
//
// Outside a path every call is drawn at once: the interior with the brush (as the shape itself,
// so that the driver keeps ellipses and rectangles what they are), then the outline through the
// canvas's stroke decision. Inside a path the call only adds figures; the path is drawn by
// StrokePath, FillPath and StrokeAndFillPath, or becomes the clip. The path's bounds are its
// points', worked out by the context; the bounds a file writes into its path records are never
// read (they are often empty).
#include <cmath>

#include "pages/emf_player.h"

namespace stamp::pages {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A counter-clockwise sweep from a0 to a1, in (0, 2 pi].
double Sweep(double a0, double a1) {
  // fmod keeps the sign of its first operand, so the remainder may be negative here; the next step
  // lifts it by one turn.
  double s = std::fmod(a1 - a0, 2 * kPi);
  // From 3/2 pi to 1/2 pi the remainder is -pi, which becomes pi. Equal angles give a full turn,
  // so an arc whose start and end lie on the same ray is a whole ellipse and not an empty one.
  if (s <= 1e-12) s += 2 * kPi;
  return s;
}

bool Finite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool Finite(const RectD& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

// Files may give a box with its sides swapped. The flattening code gets the ordered box, while the
// context's own shape calls are handed the box as given.
RectD Ordered(const RectD& r) {
  return RectD{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// The first corner is not repeated at the end; the closed flag of the figure adds the last side.
std::vector<PointD> Corners(const RectD& r) {
  return {PointD{r.left, r.top}, PointD{r.right, r.top}, PointD{r.right, r.bottom},
          PointD{r.left, r.bottom}};
}

}  // namespace

// Appends to whatever is already in out. The start and end points need not lie on the ellipse, as
// only their angles seen from the box are used.
void MetafilePlayer::ArcPoints(const RectD& box, PointD start, PointD end, std::vector<PointD>& out,
                               bool includeFirst) const {
  const double a0 = RadialAngle(box, start), a1 = RadialAngle(box, end);
  // A clockwise arc covers the counter-clockwise way from end back to start, negated. With a0 = 0
  // and a1 = pi/2 the sweep is pi/2 counter-clockwise, but -3/2 pi clockwise.
  const double sweep = state_.clockwise ? -Sweep(a1, a0) : Sweep(a0, a1);
  BoxArc(box, a0, sweep, canvas_.Tolerance(), out, includeFirst);
}

// Call only while a path is being built, since building_ is dereferenced unchecked. The start
// counts only when a new figure has to be opened; an open last figure is returned as it is. The
// reference ends with the next figure pushed onto the path.
Figure& MetafilePlayer::PathFigureFrom(PointD start) {
  Figures& path = *building_;
  if (path.empty() || path.back().closed) path.push_back(Figure{{start}, false});
  return path.back();
}

// One point that is not finite drops the whole call, in a path as well as outside it.
void MetafilePlayer::StrokeOrAdd(Figures figures) {
  if (!AllFinite(figures)) return;
  if (building_) {
    for (Figure& f : figures) building_->push_back(std::move(f));
    return;
  }
  // Tested after the path branch, so that a null pen still adds figures to a path, which may later
  // be filled or become the clip.
  if (state_.pen.null) return;
  // The miter limit belongs to the state and not to the pen, so it is put into a copy of the
  // stroke at drawing time. A limit set after the pen was selected therefore still takes effect.
  Stroke stroke = state_.pen.stroke;
  stroke.shape.miterLimit = state_.miterLimit;
  canvas_.StrokeFigures(figures, stroke);
}

// With a fillCall the context draws the interior as a shape of its own and the outline serves only
// the path and the pen. Without one the outline itself is filled under the fill mode in force.
void MetafilePlayer::ClosedShape(Figures outline, const std::function<void()>& fillCall) {
  if (!AllFinite(outline)) return;
  if (building_) {
    for (Figure& f : outline) building_->push_back(std::move(f));
    return;
  }
  if (fillCall)
    canvas_.FillWith(state_.brush.brush, fillCall);
  else
    canvas_.Fill(outline, state_.brush.brush, state_.winding);
  // The interior comes first so that the line lies on top of it. No path is open at this point, so
  // this call strokes.
  StrokeOrAdd(std::move(outline));
}

// ---- Lines and curves ----

void MetafilePlayer::MoveTo(PointD p) {
  if (!Finite(p)) return;
  state_.position = p;
  if (building_) {
    // A figure of one point is replaced by the next move, as nothing was drawn from it.
    if (!building_->empty() && building_->back().points.size() == 1 && !building_->back().closed)
      building_->back().points[0] = p;
    else
      building_->push_back(Figure{{p}, false});
  }
}

void MetafilePlayer::LineTo(PointD p) { PolylineTo({p}); }

// Lines, curves and arcs that continue from the current position all end up here. The position
// itself is the first point of the line and must not be in the list, and the last point becomes
// the new position.
void MetafilePlayer::PolylineTo(const std::vector<PointD>& points) {
  if (points.empty()) return;
  if (building_) {
    Figure& f = PathFigureFrom(state_.position);
    f.points.insert(f.points.end(), points.begin(), points.end());
  } else {
    Figure f{{state_.position}, false};
    f.points.insert(f.points.end(), points.begin(), points.end());
    StrokeOrAdd({std::move(f)});
  }
  state_.position = points.back();
}

// Neither reads nor moves the current position, unlike PolylineTo.
void MetafilePlayer::Polyline(const std::vector<PointD>& points) {
  if (points.size() < 2) return;
  StrokeOrAdd({Figure{points, false}});
}

void MetafilePlayer::PolyPolyline(const std::vector<std::vector<PointD>>& lines) {
  Figures figures;
  for (const auto& line : lines)
    if (line.size() >= 2) figures.push_back(Figure{line, false});
  if (!figures.empty()) StrokeOrAdd(std::move(figures));
}

void MetafilePlayer::PolyBezier(const std::vector<PointD>& points) {
  if (points.size() < 4) return;
  Figure f{{points[0]}, false};
  // Each curve takes three points and starts at the last point gathered. Seven points give rounds
  // at i = 1 and 4; an eighth would begin an incomplete curve and is ignored.
  for (size_t i = 1; i + 2 < points.size(); i += 3)
    FlattenCubic(f.points.back(), points[i], points[i + 1], points[i + 2], Tolerance(), f.points);
  StrokeOrAdd({std::move(f)});
}

void MetafilePlayer::PolyBezierTo(const std::vector<PointD>& points) {
  if (points.size() < 3) return;
  std::vector<PointD> flat;
  // The start is kept apart from the flattened points, because PolylineTo joins them to the
  // current position itself.
  PointD from = state_.position;
  for (size_t i = 0; i + 2 < points.size(); i += 3) {
    FlattenCubic(from, points[i], points[i + 1], points[i + 2], Tolerance(), flat);
    from = points[i + 2];
  }
  PolylineTo(flat);
}

void MetafilePlayer::PolyDraw(const std::vector<PointD>& points, const std::vector<uint8_t>& types) {
  constexpr uint8_t kClose = 0x01, kLine = 0x02, kBezier = 0x04, kMove = 0x06;
  const bool outside = !building_;
  // Outside a path a temporary one is opened, so that MoveTo, LineTo and PolyBezierTo collect
  // figures instead of stroking each piece alone.
  if (outside) building_ = Figures{};
  for (size_t i = 0; i < points.size() && i < types.size(); ++i) {
    // The close bit is masked off first. A move has both the line and the curve bit set, so the
    // kinds must be compared as whole values and not bit by bit.
    const uint8_t kind = types[i] & 0x06;
    if (kind == kMove) {
      MoveTo(points[i]);
    } else if (kind == kLine) {
      LineTo(points[i]);
    } else if (kind == kBezier && i + 2 < points.size()) {
      PolyBezierTo({points[i], points[i + 1], points[i + 2]});
      i += 2;
    } else {
      continue;
    }
    if ((types[i] & kClose) && !building_->empty() && !building_->back().closed) {
      building_->back().closed = true;
      state_.position = building_->back().points.front();
    }
  }
  if (outside) {
    Figures figures = std::move(*building_);
    // The temporary path must be gone before StrokeOrAdd runs, or the figures would be added to it
    // again instead of being drawn.
    building_.reset();
    StrokeOrAdd(std::move(figures));
  }
}

// ---- Closed shapes ----

void MetafilePlayer::Polygon(const std::vector<PointD>& points) {
  if (points.size() < 2) return;
  ClosedShape({Figure{points, true}}, nullptr);
}

void MetafilePlayer::PolyPolygon(const std::vector<std::vector<PointD>>& polygons) {
  Figures figures;
  for (const auto& p : polygons)
    if (p.size() >= 2) figures.push_back(Figure{p, true});
  // All polygons are filled in one call, so the fill mode decides across them whether an inner one
  // is a hole.
  if (!figures.empty()) ClosedShape(std::move(figures), nullptr);
}

void MetafilePlayer::Rectangle(const RectD& rect) {
  if (!Finite(rect)) return;
  if (building_) {
    building_->push_back(Figure{Corners(rect), true});
    return;
  }
  // This does not go through ClosedShape, because the outline has a call of its own on the canvas,
  // which receives the rectangle rather than its points.
  canvas_.FillWith(state_.brush.brush, [&] { dc().Rectangle(rect); });
  if (state_.pen.null) return;
  Stroke stroke = state_.pen.stroke;
  stroke.shape.miterLimit = state_.miterLimit;
  canvas_.StrokeRectangle(rect, stroke);
}

void MetafilePlayer::RoundRect(const RectD& given, double cornerWidth, double cornerHeight) {
  if (!Finite(given) || !std::isfinite(cornerWidth) || !std::isfinite(cornerHeight)) return;
  const RectD r = Ordered(given);
  // The corner sizes are the full width and height of the corner ellipse and are held to the box:
  // in a box 40 high, a corner height of 60 becomes 40 and the corners meet at mid-height.
  const double cw = std::min(std::fabs(cornerWidth), r.right - r.left);
  const double ch = std::min(std::fabs(cornerHeight), r.bottom - r.top);
  if (!(cw > 0) || !(ch > 0)) {
    Rectangle(given);
    return;
  }
  Figure f{{}, true};
  const double tol = Tolerance();
  // The quarters run counter-clockwise from the right side: top right, top left, bottom left,
  // bottom right. Consecutive arcs are joined by the straight sides, and closing the figure adds
  // the right one, so the order must stay.
  BoxArc(RectD{r.right - cw, r.top, r.right, r.top + ch}, 0, kPi / 2, tol, f.points, true);
  BoxArc(RectD{r.left, r.top, r.left + cw, r.top + ch}, kPi / 2, kPi / 2, tol, f.points, true);
  BoxArc(RectD{r.left, r.bottom - ch, r.left + cw, r.bottom}, kPi, kPi / 2, tol, f.points, true);
  BoxArc(RectD{r.right - cw, r.bottom - ch, r.right, r.bottom}, 1.5 * kPi, kPi / 2, tol, f.points, true);
  ClosedShape({std::move(f)}, [&] { dc().RoundRect(given, cornerWidth, cornerHeight); });
}

void MetafilePlayer::Ellipse(const RectD& rect) {
  if (!Finite(rect)) return;
  Figure f{{}, true};
  BoxArc(Ordered(rect), 0, 2 * kPi, Tolerance(), f.points, true);
  f.points.pop_back();   // the last point repeats the first
  ClosedShape({std::move(f)}, [&] { dc().Ellipse(rect); });
}

// The current position is neither used nor moved; ArcTo does both.
void MetafilePlayer::Arc(const RectD& box, PointD start, PointD end) {
  if (!Finite(box) || !Finite(start) || !Finite(end)) return;
  Figure f;
  ArcPoints(Ordered(box), start, end, f.points, true);
  StrokeOrAdd({std::move(f)});
}

void MetafilePlayer::ArcTo(const RectD& box, PointD start, PointD end) {
  if (!Finite(box) || !Finite(start) || !Finite(end)) return;
  std::vector<PointD> pts;
  ArcPoints(Ordered(box), start, end, pts, true);
  PolylineTo(pts);   // a line from the current position to the arc's start, then the arc
}

void MetafilePlayer::AngleArc(PointD c, double radius, double startDegrees, double sweepDegrees) {
  if (!Finite(c) || !std::isfinite(radius) || !std::isfinite(startDegrees) ||
      !std::isfinite(sweepDegrees))
    return;
  const RectD box{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
  std::vector<PointD> pts;
  // The sign of the sweep sets the direction here, and the arc direction of the state is not
  // consulted.
  BoxArc(box, startDegrees * kPi / 180, sweepDegrees * kPi / 180, Tolerance(), pts, true);
  PolylineTo(pts);
}

void MetafilePlayer::Pie(const RectD& given, PointD start, PointD end) {
  if (!Finite(given) || !Finite(start) || !Finite(end)) return;
  const RectD box = Ordered(given);
  Figure f{{}, true};
  ArcPoints(box, start, end, f.points, true);
  // The centre follows the arc's end, and closing the figure draws the second radius back to its
  // start.
  f.points.push_back(PointD{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  // The context draws pies counter-clockwise: a clockwise one runs from its end to its start.
  const bool cw = state_.clockwise;
  ClosedShape({std::move(f)}, [&] { dc().Pie(given, cw ? end : start, cw ? start : end); });
}

void MetafilePlayer::Chord(const RectD& given, PointD start, PointD end) {
  if (!Finite(given) || !Finite(start) || !Finite(end)) return;
  Figure f{{}, true};
  ArcPoints(Ordered(given), start, end, f.points, true);
  const bool cw = state_.clockwise;
  ClosedShape({std::move(f)}, [&] { dc().Chord(given, cw ? end : start, cw ? start : end); });
}

void MetafilePlayer::SetPixel(PointD p, COLORREF colour) {
  if (Finite(p)) dc().SetPixel(p.x, p.y, colour & 0x00FFFFFF);
}

// Uses the brush passed in and goes straight to the canvas: pen, selected brush and open path play
// no part.
void MetafilePlayer::FillRects(const std::vector<RectD>& rects, const host::dc::Brush& brush) {
  Figures figures;
  for (const RectD& r : rects)
    if (Finite(r)) figures.push_back(Figure{Corners(r), true});
  canvas_.Fill(figures, brush, true);
}

// ---- Paths ----

void MetafilePlayer::BeginPath() {
  // A path has two stages: building_ collects figures, path_ holds the finished path. Beginning
  // anew discards both.
  building_ = Figures{};
  path_.reset();
}

void MetafilePlayer::EndPath() {
  if (!building_) return;
  path_ = std::move(*building_);
  building_.reset();
}

void MetafilePlayer::CloseFigure() {
  if (building_ && !building_->empty() && !building_->back().closed) {
    building_->back().closed = true;
    // Drawing goes on from the figure's first point, and PathFigureFrom opens a new figure there
    // because this one is now closed.
    state_.position = building_->back().points.front();
  }
}

void MetafilePlayer::AbortPath() {
  building_.reset();
  path_.reset();
}

// Taking the path uses it up, so a second drawing call finds nothing. A path still being built is
// not returned.
Figures MetafilePlayer::TakePath() {
  Figures figures;
  if (path_) figures = std::move(*path_);
  path_.reset();
  return figures;
}

void MetafilePlayer::WidenPath() {
  if (!path_ || state_.pen.null) return;
  StrokeShape shape = state_.pen.stroke.shape;
  shape.miterLimit = state_.miterLimit;
  const double scale = canvas_.DeviceScale();
  // A cosmetic pen has width 0 and would enclose no area, so the width is raised to at least 1 /
  // scale, which is 0.25 at a scale of 4.
  if (scale > 0) shape.width = std::max(shape.width, 1 / scale);
  Figures pieces = *path_;
  // Dashes are cut before widening, so that each dash gets an outline of its own.
  if (!state_.pen.stroke.dashes.empty())
    pieces = ApplyDashes(pieces, state_.pen.stroke.dashes, state_.pen.stroke.dashOffset);
  path_ = WidenFigures(pieces, shape, Tolerance());
}

void MetafilePlayer::StrokePath() {
  // Taken before the pen is tested: a null pen draws nothing but still uses up the path.
  const Figures figures = TakePath();
  if (figures.empty() || state_.pen.null) return;
  Stroke stroke = state_.pen.stroke;
  stroke.shape.miterLimit = state_.miterLimit;
  canvas_.StrokeFigures(figures, stroke);
}

void MetafilePlayer::FillPath() {
  const Figures figures = TakePath();
  canvas_.Fill(figures, state_.brush.brush, state_.winding);
}

void MetafilePlayer::StrokeAndFillPath() {
  // Taken once for both steps, since FillPath followed by StrokePath would find the path gone at
  // the second.
  const Figures figures = TakePath();
  canvas_.Fill(figures, state_.brush.brush, state_.winding);
  if (figures.empty() || state_.pen.null) return;
  Stroke stroke = state_.pen.stroke;
  stroke.shape.miterLimit = state_.miterLimit;
  canvas_.StrokeFigures(figures, stroke);
}

void MetafilePlayer::SelectClipPath(int mode) {
  const Figures figures = TakePath();
  if (figures.empty()) return;
  // The path's own shape clips, under the fill mode in force.
  constexpr int kAnd = 1, kCopy = 5;
  if (mode != kAnd && mode != kCopy) {
    skipped_.Add("clip path combined other than by intersection or copy");
    return;
  }
  // Copy mode drops the old clip first, after which intersecting with the path amounts to
  // replacing it.
  if (mode == kCopy) SelectClip(nullptr);
  host::dc::DeviceContext::ClipArea area;
  area.winding = state_.winding;
  for (const Figure& f : figures) area.contours.push_back(f.points);
  dc().IntersectClipPath({area});
}

}  // namespace stamp::pages
