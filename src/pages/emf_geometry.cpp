// Curves to points: cubic and quadratic Bezier curves, elliptic arcs, transforms.
//
// Curves are cut into uniform steps whose count keeps the chord within the tolerance of the curve:
// a cubic's second derivative is at most 6 d (d the larger second difference of its control
// points), so n steps stray at most 6 d / (8 n^2) = 0.75 d / n^2 from it; an arc of radius r stays
// within e of its chords when each chord spans at most 2 acos(1 - e / r). Step counts are bounded so
// that a curve from a hostile file cannot ask for unbounded memory.
#include <algorithm>
#include <cmath>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxSteps = 4096;

double Length(PointD p) { return std::hypot(p.x, p.y); }

int Steps(double value) {
  if (!(value > 1.0)) return 1;
  if (!std::isfinite(value) || value > kMaxSteps) return kMaxSteps;
  return int(std::ceil(value));
}

double SafeTolerance(double tolerance) {
  return (tolerance > 1e-9 && std::isfinite(tolerance)) ? tolerance : 1e-9;
}

}  // namespace

void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, double tolerance,
                  std::vector<PointD>& out) {
  const double d = std::max(Length(PointD{p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}),
                            Length(PointD{p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y}));
  const int n = Steps(std::sqrt(0.75 * d / SafeTolerance(tolerance)));
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    out.push_back(PointD{a * p0.x + b * p1.x + c * p2.x + e * p3.x,
                         a * p0.y + b * p1.y + c * p2.y + e * p3.y});
  }
  out.back() = p3;
}

void FlattenQuadratic(PointD p0, PointD p1, PointD p2, double tolerance, std::vector<PointD>& out) {
  // A quadratic's second derivative is 2 d: n steps stray at most d / (4 n^2).
  const double d = Length(PointD{p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
  const int n = Steps(std::sqrt(0.25 * d / SafeTolerance(tolerance)));
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    out.push_back(PointD{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                         u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  out.back() = p2;
}

void FlattenArc(PointD centre, PointD ux, PointD uy, double t0, double sweep, double tolerance,
                std::vector<PointD>& out, bool includeFirst) {
  auto at = [&](double t) {
    return PointD{centre.x + ux.x * std::cos(t) + uy.x * std::sin(t),
                  centre.y + ux.y * std::cos(t) + uy.y * std::sin(t)};
  };
  if (includeFirst) out.push_back(at(t0));
  if (!std::isfinite(sweep) || sweep == 0) return;
  const double r = std::max(Length(ux), Length(uy));
  const double e = SafeTolerance(tolerance);
  double step = (r > e) ? 2 * std::acos(1 - e / r) : kPi / 2;
  step = std::clamp(step, 1e-6, kPi / 2);
  const int n = Steps(std::fabs(sweep) / step);
  for (int i = 1; i <= n; ++i) out.push_back(at(t0 + sweep * i / n));
}

double RadialAngle(const RectD& box, PointD radial) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = std::fabs(box.right - box.left) / 2, ry = std::fabs(box.bottom - box.top) / 2;
  const double dx = rx > 0 ? (radial.x - cx) / rx : 0;
  const double dy = ry > 0 ? (radial.y - cy) / ry : 0;
  if (dx == 0 && dy == 0) return 0;
  return std::atan2(-dy, dx);
}

void BoxArc(const RectD& box, double t0, double sweep, double tolerance, std::vector<PointD>& out,
            bool includeFirst) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = std::fabs(box.right - box.left) / 2, ry = std::fabs(box.bottom - box.top) / 2;
  FlattenArc(PointD{cx, cy}, PointD{rx, 0}, PointD{0, -ry}, t0, sweep, tolerance, out, includeFirst);
}

bool InvertTransform(const XFORM& m, XFORM& out) {
  const double d = m.eM11 * m.eM22 - m.eM12 * m.eM21;
  if (!std::isfinite(d) || std::fabs(d) < 1e-300) return false;
  out.eM11 = m.eM22 / d;
  out.eM12 = -m.eM12 / d;
  out.eM21 = -m.eM21 / d;
  out.eM22 = m.eM11 / d;
  out.eDx = -(m.eDx * out.eM11 + m.eDy * out.eM21);
  out.eDy = -(m.eDx * out.eM12 + m.eDy * out.eM22);
  return std::isfinite(out.eDx) && std::isfinite(out.eDy);
}

PointD Transform(const XFORM& m, PointD p) {
  return PointD{p.x * m.eM11 + p.y * m.eM21 + m.eDx, p.x * m.eM12 + p.y * m.eM22 + m.eDy};
}

bool AllFinite(const Figures& figures) {
  for (const Figure& f : figures)
    for (PointD p : f.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

}  // namespace stamp::pages
