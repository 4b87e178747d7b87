// The outline of a wide stroke, as contours whose winding union is the stroked area.
//
//        join (miter quad, bevel triangle or round wedge, on the outer side of the turn)
//          ▼
//   ┌──────┬──────────────┐
//   │ cap  │   segment    │ ...   every piece is a convex contour of its own, turned the same
//   └──────┴──────────────┘       way (positive area), so overlaps only add to the winding count
//
// Nothing here unites polygons: the fill under the winding rule does that. Pieces of no area are
// left out. A figure of one point draws only its caps (a round dot, a square), as a dash of no
// length does.
#include <algorithm>
#include <cmath>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double s) { return {a.x * s, a.y * s}; }
double Cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double Len(V a) { return std::hypot(a.x, a.y); }
V Left(V d) { return {-d.y, d.x}; }
V Of(PointD p) { return {p.x, p.y}; }
PointD Pt(V v) { return PointD{v.x, v.y}; }

class Outline {
 public:
  Outline(double half, double tolerance, Figures& out) : h_(half), tol_(tolerance), out_(out) {}

  // Adds a convex contour turned to positive area; one of no area is dropped.
  void Add(std::vector<V> pts) {
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) area += Cross(pts[i], pts[(i + 1) % pts.size()]);
    if (!(std::fabs(area) > 1e-12 * h_ * h_)) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    Figure f;
    f.closed = true;
    for (V v : pts) f.points.push_back(Pt(v));
    out_.push_back(std::move(f));
  }

  void Segment(V a, V b) {
    const V d = b - a;
    const double len = Len(d);
    if (len <= 0) return;
    const V n = Left(d * (1 / len)) * h_;
    Add({a + n, b + n, b - n, a - n});
  }

  // Points of the arc around c from direction u to direction w (unit vectors), the short way.
  void Wedge(V c, V u, V w) {
    double a0 = std::atan2(u.y, u.x);
    double sweep = std::atan2(Cross(u, w), Dot(u, w));
    std::vector<PointD> arc;
    FlattenArc(Pt(c), PointD{h_, 0}, PointD{0, h_}, a0, sweep, tol_, arc, true);
    std::vector<V> pts{c};
    for (PointD p : arc) pts.push_back(Of(p));
    Add(std::move(pts));
  }

  void Disc(V c) {
    std::vector<PointD> arc;
    FlattenArc(Pt(c), PointD{h_, 0}, PointD{0, h_}, 0, 2 * kPi, tol_, arc, true);
    arc.pop_back();   // the last point repeats the first
    std::vector<V> pts;
    for (PointD p : arc) pts.push_back(Of(p));
    Add(std::move(pts));
  }

  // The join at p between a segment arriving along d0 and one leaving along d1 (unit vectors).
  void Join(V p, V d0, V d1, const StrokeShape& shape) {
    const double turn = Cross(d0, d1);
    const double dot = Dot(d0, d1);
    if (std::fabs(turn) < 1e-12 && dot > 0) return;   // straight on: the segments meet flush
    // The gap opens on the side away from the turn.
    const double side = turn > 0 ? -1.0 : 1.0;
    const V u = Left(d0) * side, w = Left(d1) * side;   // unit offsets of the two segment ends
    const V a = p + u * h_, b = p + w * h_;
    switch (shape.join) {
      case LineJoin::Round:
        Wedge(p, u, w);
        return;
      case LineJoin::Miter: {
        // cos of half the turn: the miter reaches h / cos(turn / 2) from p.
        const double cosHalf = std::sqrt(std::max(0.0, (1 + dot) / 2));
        if (cosHalf > 1e-9 && 1 / cosHalf <= shape.miterLimit) {
          V bis = u + w;
          const double bl = Len(bis);
          if (bl > 1e-12) {
            const V m = p + bis * (h_ / cosHalf / bl);
            Add({p, a, m, b});
            return;
          }
        }
        Add({p, a, b});
        return;
      }
      case LineJoin::Bevel:
        Add({p, a, b});
        return;
    }
  }

  // The cap at end point e of a figure whose end segment runs along d, pointing out of the figure.
  void Cap(V e, V d, LineCap cap) {
    switch (cap) {
      case LineCap::Butt:
        return;
      case LineCap::Round:
        // Half a disc on the outer side: two quarter turns, each the short way.
        Wedge(e, d, Left(d));
        Wedge(e, Left(d) * -1.0, d);
        return;
      case LineCap::Square: {
        const V n = Left(d) * h_;
        const V f = d * h_;
        Add({e + n, e + n + f, e - n + f, e - n});
        return;
      }
    }
  }

  void Point(V c, LineCap cap) {
    if (cap == LineCap::Round) {
      Disc(c);
    } else if (cap == LineCap::Square) {
      Add({c + V{-h_, -h_}, c + V{h_, -h_}, c + V{h_, h_}, c + V{-h_, h_}});
    }
  }

 private:
  double h_, tol_;
  Figures& out_;
};

// The figure's points without repeats (and without a last point that repeats the first of a
// closed figure).
std::vector<V> Distinct(const Figure& f, double eps) {
  std::vector<V> pts;
  for (PointD p : f.points) {
    const V v = Of(p);
    if (pts.empty() || Len(v - pts.back()) > eps) pts.push_back(v);
  }
  if (f.closed && pts.size() > 1 && Len(pts.back() - pts.front()) <= eps) pts.pop_back();
  return pts;
}

V Unit(V d) {
  const double l = Len(d);
  return l > 0 ? d * (1 / l) : V{1, 0};
}

}  // namespace

Figures WidenFigures(const Figures& figures, const StrokeShape& shape, double tolerance) {
  Figures out;
  const double h = shape.width / 2;
  if (!(h > 0) || !std::isfinite(h) || !AllFinite(figures)) return out;
  const double tol = (tolerance > 0 && std::isfinite(tolerance)) ? std::min(tolerance, h) : h / 8;
  Outline outline(h, tol, out);
  const double eps = h * 1e-9;
  for (const Figure& f : figures) {
    const std::vector<V> pts = Distinct(f, eps);
    if (pts.empty()) continue;
    if (pts.size() == 1) {
      outline.Point(pts[0], shape.cap);
      continue;
    }
    const size_t n = pts.size();
    const bool closed = f.closed && n > 2;
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) outline.Segment(pts[i], pts[(i + 1) % n]);
    auto dir = [&](size_t i) { return Unit(pts[(i + 1) % n] - pts[i]); };   // of segment i
    if (closed) {
      for (size_t i = 0; i < n; ++i) outline.Join(pts[i], dir((i + n - 1) % n), dir(i), shape);
    } else {
      for (size_t i = 1; i + 1 < n; ++i) outline.Join(pts[i], dir(i - 1), dir(i), shape);
      outline.Cap(pts[0], dir(0) * -1.0, shape.cap);
      outline.Cap(pts[n - 1], dir(n - 2), shape.cap);
    }
  }
  return out;
}

}  // namespace stamp::pages
