// The canvas: fills with the null pen, strokes as cuts or as filled outlines.
//
// The canvas selects the pen, the brush and the fill mode for every call it makes, so the
// readers keep their own notion of the selected objects (a metafile's SaveDC restores those) and
// never select into the context themselves.
#include <algorithm>
#include <cmath>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

using host::dc::DeviceContext;

// A null brush counts as hollow, so callers can pass one on without a test.
bool HasInterior(const host::dc::Brush& brush) {
  return brush != nullptr && brush->logical.lbStyle != host::BS_HOLLOW;
}

// Twice the area of a figure, closed.
double Area2(const std::vector<PointD>& pts) {
  // The sum is signed by direction: a unit square gives 2 or -2, and points on one line give 0.
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const PointD p = pts[i], q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

}  // namespace

Canvas::Canvas(DeviceContext& dc, const CutRule& cuts) : dc_(dc), cuts_(cuts) {}

// Subtracting the mapped origin removes the translation; the root of the determinant is then the
// mean scale. Stretches of 2 and 8 give 4. A result that is not finite becomes 0, which Widen
// takes as nothing to draw.
double Canvas::DeviceScale() const {
  const PointD o = dc_.LogicalToDevice(PointD{0, 0});
  const PointD x = dc_.LogicalToDevice(PointD{1, 0});
  const PointD y = dc_.LogicalToDevice(PointD{0, 1});
  const double det = (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x);
  const double s = std::sqrt(std::fabs(det));
  return std::isfinite(s) ? s : 0;
}

double Canvas::Tolerance() const {
  // The larger stretch of the transform decides how fine a curve must be cut.
  const PointD o = dc_.LogicalToDevice(PointD{0, 0});
  const PointD x = dc_.LogicalToDevice(PointD{1, 0});
  const PointD y = dc_.LogicalToDevice(PointD{0, 1});
  const double stretch = std::max(std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y));
  // Written as a negation so that NaN is caught as well as zero.
  if (!(stretch > 0) || !std::isfinite(stretch)) return 1;
  // A quarter of a device pixel in logical units: a stretch of 10 gives 0.025.
  return 0.25 / stretch;
}

double Canvas::DeviceWidth(const Stroke& stroke) const {
  const double w = stroke.cosmetic ? 1.0 : stroke.shape.width * DeviceScale();
  return std::isfinite(w) ? std::max(w, stroke.cosmetic ? 1.0 : 0.0) : 0;
}

bool Canvas::Cuts(const Stroke& stroke) const {
  switch (cuts_.kind) {
    case CutRule::Kind::All: return true;
    case CutRule::Kind::None: return false;
    // The top byte of a colour is ignored, so only the three channels have to match.
    case CutRule::Kind::Colour: return (stroke.colour & 0x00FFFFFF) == (cuts_.colour & 0x00FFFFFF);
    case CutRule::Kind::Hairlines: break;
  }
  if (stroke.cosmetic) return true;
  const int dpi = dc_.Resolution();
  if (dpi <= 0) return false;
  // Device pixels to millimetres: 3 pixels at 600 dpi are 0.127 mm. The small addend keeps a width
  // exactly at the limit a hairline despite rounding.
  return DeviceWidth(stroke) * 25.4 / dpi <= kHairlineMm + 1e-9;
}

void Canvas::Fill(const Figures& figures, const host::dc::Brush& brush, bool winding) {
  if (!HasInterior(brush) || !AllFinite(figures)) return;
  // Figures with fewer than three points or no area are left out. The others go out in one call,
  // so that the fill mode acts across them and an inner figure can become a hole.
  std::vector<std::vector<PointD>> polygons;
  for (const Figure& f : figures)
    if (f.points.size() >= 3 && Area2(f.points) != 0) polygons.push_back(f.points);
  if (polygons.empty()) return;
  dc_.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc_.SelectBrush(brush);
  dc_.SetPolyFillMode(winding ? host::dc::WINDING : host::dc::ALTERNATE);
  if (dc_.PolyPolygon(polygons)) ++counts_.fills;
}

// The callback draws with the null pen and this brush already selected. It returns no result, so
// the fill is counted whenever it ran.
void Canvas::FillWith(const host::dc::Brush& brush, const std::function<void()>& call) {
  if (!HasInterior(brush)) return;
  dc_.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc_.SelectBrush(brush);
  call();
  ++counts_.fills;
}

// Unlike FillWith, a null brush is not a reason to skip: the hollow one replaces it, so no earlier
// brush stays selected.
void Canvas::SelectBrush(const host::dc::Brush& brush) {
  dc_.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc_.SelectBrush(brush ? brush : host::dc::StockBrush(host::dc::Stock::HollowBrush));
}

void Canvas::StrokeFigures(const Figures& figures, const Stroke& stroke) {
  if (figures.empty() || !AllFinite(figures)) return;
  if (Cuts(stroke))
    Cut(figures, stroke);
  else
    Widen(figures, stroke);
}

void Canvas::StrokeRectangle(const RectD& rect, const Stroke& stroke) {
  const PointD o = dc_.LogicalToDevice(PointD{0, 0});
  const PointD x = dc_.LogicalToDevice(PointD{1, 0});
  const PointD y = dc_.LogicalToDevice(PointD{0, 1});
  // True when each logical axis stays on its own device axis. A quarter turn fails this and takes
  // the four-point figure below.
  const bool axes = std::fabs(x.y - o.y) < 1e-12 && std::fabs(y.x - o.x) < 1e-12;
  if (axes && stroke.dashes.empty() && Cuts(stroke) && !dc_.HasClipShapes()) {
    if (counts_.cutFigures >= kMaxCutFigures) {
      ++counts_.droppedCuts;
      return;
    }
    dc_.SelectPen(host::dc::CreatePen(stroke.cutStyle, 0, stroke.colour));
    // The hollow brush leaves only the outline, as Rectangle would otherwise fill the inside.
    dc_.SelectBrush(host::dc::StockBrush(host::dc::Stock::HollowBrush));
    if (dc_.Rectangle(rect)) ++counts_.cutFigures;
    return;
  }
  Figure f;
  f.closed = true;
  f.points = {PointD{rect.left, rect.top}, PointD{rect.right, rect.top},
              PointD{rect.right, rect.bottom}, PointD{rect.left, rect.bottom}};
  StrokeFigures({f}, stroke);
}

void Canvas::Cut(const Figures& figures, const Stroke& stroke) {
  // Dashes come before clipping, so the pattern is laid along the whole line and not along its
  // clipped parts.
  Figures pieces = stroke.dashes.empty() ? figures : ApplyDashes(figures, stroke.dashes, stroke.dashOffset);
  // Under clip shapes the cutter follows the clip: each line becomes its parts inside.
  if (dc_.HasClipShapes()) {
    Figures clipped;
    for (const Figure& f : pieces) {
      std::vector<std::vector<PointD>> parts = dc_.ClipPolyline(f.points, f.closed);
      // Wholly inside: the figure as it was (a closed one stays closed).
      auto same = [&](PointD a, PointD b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; };
      // A closed figure that comes back whole has its first point repeated: four corners return as
      // five points.
      if (parts.size() == 1 && parts[0].size() == f.points.size() + (f.closed ? 1 : 0) &&
          same(parts[0].front(), f.points.front()) && same(parts[0].back(), f.closed ? f.points.front() : f.points.back())) {
        clipped.push_back(f);
        continue;
      }
      for (std::vector<PointD>& part : parts) clipped.push_back(Figure{std::move(part), false});
    }
    pieces = std::move(clipped);
  }
  // Dashes are cut as the pieces they are; a cosmetic style is left to the driver.
  const uint16_t style = stroke.dashes.empty() ? stroke.cutStyle : uint16_t(host::PS_SOLID);
  dc_.SelectPen(host::dc::CreatePen(style, 0, stroke.colour));
  dc_.SelectBrush(host::dc::StockBrush(host::dc::Stock::HollowBrush));
  const double w = dc_.PageWidth(), h = dc_.PageHeight();
  for (const Figure& f : pieces) {
    std::vector<PointD> pts;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (PointD p : f.points) {
      // Only neighbouring duplicates go, so a figure of one repeated point shrinks to one and is
      // skipped below.
      if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
      const PointD d = dc_.LogicalToDevice(p);
      x0 = std::min(x0, d.x), y0 = std::min(y0, d.y), x1 = std::max(x1, d.x), y1 = std::max(y1, d.y);
    }
    if (pts.size() < 2) continue;                                  // a point is nothing to cut
    if (x1 < -1 || y1 < -1 || x0 > w + 1 || y0 > h + 1) continue;   // wholly off the piece
    // This follows the two skips above, so droppedCuts counts only pieces that would have been
    // cut.
    if (counts_.cutFigures >= kMaxCutFigures) {
      ++counts_.droppedCuts;
      continue;
    }
    // Polyline does not join the last point to the first, so a closed figure needs its start
    // again.
    if (f.closed && (pts.front().x != pts.back().x || pts.front().y != pts.back().y))
      pts.push_back(pts.front());
    if (dc_.Polyline(pts)) ++counts_.cutFigures;
  }
}

void Canvas::Widen(const Figures& figures, const Stroke& stroke) {
  const double scale = DeviceScale();
  // The scale is a divisor below, so a collapsed transform must stop here.
  if (!(scale > 0)) return;
  StrokeShape shape = stroke.shape;
  // What prints is at least one device pixel wide, as the thinnest pen draws.
  if (stroke.cosmetic) {
    shape.width = 1 / scale;
    shape.cap = LineCap::Round;
    shape.join = LineJoin::Round;
  }
  // One device pixel is 1 / scale logical units: at a scale of 4, a width of 0.1 is raised to
  // 0.25.
  shape.width = std::max(shape.width, 1 / scale);
  const Figures pieces = stroke.dashes.empty() ? figures : ApplyDashes(figures, stroke.dashes, stroke.dashOffset);
  const Figures outline = WidenFigures(pieces, shape, Tolerance());
  if (outline.empty()) return;
  std::vector<std::vector<PointD>> polygons;
  polygons.reserve(outline.size());
  for (const Figure& f : outline) polygons.push_back(f.points);
  dc_.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc_.SelectBrush(host::dc::CreateSolidBrush(stroke.colour));
  // Outlines of one stroke may overlap; with ALTERNATE, the overlaps would turn into holes.
  dc_.SetPolyFillMode(host::dc::WINDING);
  if (dc_.PolyPolygon(polygons)) ++counts_.widenedStrokes;
}

// Each converted picture is kept with its source, so a DIB drawn repeatedly goes through
// ToEngraving once per canvas.
host::dc::Dib Canvas::Picture(const host::dc::Dib& dib) {
  for (const auto& [source, converted] : pictures_)
    if (source == dib) return converted;
  host::dc::Dib converted = ToEngraving(dib, images_);
  pictures_.emplace_back(dib, converted);
  return converted;
}

}  // namespace stamp::pages
