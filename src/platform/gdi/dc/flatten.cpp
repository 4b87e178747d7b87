// Curves made into points: Bezier curves flattened in device space to within a quarter pixel,
// elliptic arcs as Bezier pieces of at most a quarter turn, and wide strokes as the outlines of
// their round-capped segments.
//
// Affine transforms keep Bezier curves Bezier curves, so control points are transformed first and
// the curve is flattened where the error is measured: on the device.
//
//   a segment a──b of a wide stroke:     ╭──────────╮
//                                        (a        b)   two half circles and two sides,
//                                        ╰──────────╯   every segment turning the same way
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlatness = 0.25;   // pixels
constexpr int kMaxDepth = 16;

double DistanceToChord(PointD p, PointD a, PointD b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  if (len < 1e-9) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

PointD Mid(PointD a, PointD b) { return PointD{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

void Subdivide(PointD p0, PointD p1, PointD p2, PointD p3, int depth, std::vector<PointD>& out) {
  if (depth >= kMaxDepth ||
      std::max(DistanceToChord(p1, p0, p3), DistanceToChord(p2, p0, p3)) <= kFlatness) {
    out.push_back(p3);
    return;
  }
  const PointD p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
  const PointD p012 = Mid(p01, p12), p123 = Mid(p12, p23);
  const PointD m = Mid(p012, p123);
  Subdivide(p0, p01, p012, m, depth + 1, out);
  Subdivide(m, p123, p23, p3, depth + 1, out);
}

}  // namespace

void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, std::vector<PointD>& out) {
  for (PointD p : {p0, p1, p2, p3})
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  Subdivide(p0, p1, p2, p3, 0, out);
}

double RadialAngle(const RectD& rect, PointD p) {
  const double cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  double rx = std::fabs(rect.right - rect.left) / 2, ry = std::fabs(rect.bottom - rect.top) / 2;
  if (rx < 1e-9) rx = 1;
  if (ry < 1e-9) ry = 1;
  // y grows downward on the page, so counter-clockwise turns toward smaller y.
  return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx);
}

void ArcPoints(const XFORM& toDevice, const RectD& rect, double a0, double sweep,
               std::vector<PointD>& out, bool includeFirst) {
  const double cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const double rx = std::fabs(rect.right - rect.left) / 2, ry = std::fabs(rect.bottom - rect.top) / 2;
  auto at = [&](double t) { return PointD{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
  auto tangent = [&](double t) { return PointD{-rx * std::sin(t), -ry * std::cos(t)}; };
  const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  if (includeFirst) out.push_back(Apply(toDevice, at(a0)));
  for (int i = 0; i < pieces; ++i) {
    const double t1 = a0 + step * i, t2 = t1 + step;
    const PointD p0 = at(t1), p3 = at(t2), d0 = tangent(t1), d3 = tangent(t2);
    const PointD p1{p0.x + k * d0.x, p0.y + k * d0.y};
    const PointD p2{p3.x - k * d3.x, p3.y - k * d3.y};
    FlattenBezier(Apply(toDevice, p0), Apply(toDevice, p1), Apply(toDevice, p2),
                  Apply(toDevice, p3), out);
  }
}

std::vector<IPoint> EllipseOutline(const Box& box) {
  std::vector<PointD> points;
  ArcPoints(XFORM{}, RectD{double(box.left), double(box.top), double(box.right), double(box.bottom)},
            0, 2 * kPi, points, true);
  std::vector<IPoint> out;
  for (PointD p : points) {
    const IPoint q = RoundPoint(p);
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  return out;
}

std::vector<std::vector<IPoint>> StrokeOutlines(const std::vector<IPoint>& points, bool closed,
                                                double width) {
  std::vector<std::vector<IPoint>> out;
  if (points.empty() || !(width > 0)) return out;
  const double r = width / 2;
  // Points of a half circle: the chord error stays within a quarter pixel.
  const int steps = std::clamp(int(std::ceil(kPi / std::acos(std::max(-1.0, 1 - kFlatness / std::max(r, kFlatness))))), 4, 256);
  // Stroke points are pixel centres; outline vertices pixel corners.
  auto centre = [](IPoint p) { return PointD{p.x + 0.5, p.y + 0.5}; };
  auto round = [&](std::vector<IPoint>& c, double x, double y) {
    const IPoint q = RoundPoint(PointD{x, y});
    if (c.empty() || !(c.back() == q)) c.push_back(q);
  };
  auto halfCircle = [&](std::vector<IPoint>& c, PointD m, double from) {
    for (int i = 0; i <= steps; ++i) {
      const double t = from - kPi * i / steps;
      round(c, m.x + r * std::cos(t), m.y + r * std::sin(t));
    }
  };

  std::vector<std::pair<IPoint, IPoint>> segments;
  for (size_t i = 0; i + 1 < points.size(); ++i) segments.push_back({points[i], points[i + 1]});
  if (closed && points.size() > 2 && !(points.front() == points.back()))
    segments.push_back({points.back(), points.front()});
  if (segments.empty()) segments.push_back({points[0], points[0]});

  for (const auto& [pa, pb] : segments) {
    const PointD a = centre(pa), b = centre(pb);
    const double phi = (pa == pb) ? 0.0 : std::atan2(b.y - a.y, b.x - a.x);
    std::vector<IPoint> c;
    // Around b from the left side to the right side through the forward direction, then around a
    // from the right side back to the left: always turning the same way.
    halfCircle(c, b, phi + kPi / 2);
    halfCircle(c, a, phi - kPi / 2);
    if (c.size() >= 3) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace host::dc
