// Lines: thin lines with the graphics layer's end-point rule and styles, and wide strokes.
//
// Thin line from A to B: the major axis steps one pixel at a time from A; the minor coordinate is
// the exact line's value rounded to nearest, a half rounding toward the smaller coordinate. That
// rounding depends only on the exact value, not on the direction, so A->B and B->A light the same
// pixels apart from their excluded ends. B itself is never drawn: a polyline's vertices are then
// drawn once each, by the segment that starts there.
//
//   A ●──●──●──●──○ B        (○ not drawn)
//
// Styles run along the path in pixels of the major axis and carry on from one segment to the next:
//   dash 18 on 6 off, dot 3 on 3 off, dash-dot 9 6 3 6, dash-dot-dot 9 3 3 3 3 3.
//
// Wide strokes: a pixel belongs to a segment's stroke when its centre lies within width / 2 of
// the segment. Per row that set is one interval, the union of the intervals of the two end discs
// and of the band between them; a path's stroke is the union of its segments' strokes, which
// makes caps and joins round.
#include <cmath>
#include <cstdlib>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

struct StyleRuns {
  int count;
  int runs[6];   // on, off, on, off, ...
};
constexpr StyleRuns kStyles[] = {
    {1, {1}},                     // PS_SOLID
    {2, {18, 6}},                 // PS_DASH
    {2, {3, 3}},                  // PS_DOT
    {4, {9, 6, 3, 6}},            // PS_DASHDOT
    {6, {9, 3, 3, 3, 3, 3}},      // PS_DASHDOTDOT
};

// Collects pixels into spans, merging a pixel with the one before it when they touch in one row.
struct RunBuilder {
  SpanList* list;
  bool open = false;
  Span run{};
  void Add(int32_t x, int32_t y) {
    if (open && run.y == y && x == run.x1) {
      ++run.x1;
      return;
    }
    if (open && run.y == y && x + 1 == run.x0) {
      --run.x0;
      return;
    }
    Flush();
    run = {y, x, x + 1};
    open = true;
  }
  void Flush() {
    if (open) list->push_back(run);
    open = false;
  }
};

// One segment without its end pixel; pos is the style position of its first pixel.
void ThinSegment(PathPoint a, PathPoint b, int style, int64_t pos, const Box& box,
                 RunBuilder& fg, RunBuilder& bg) {
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady;
  if (n == 0) return;
  const int64_t major0 = xMajor ? a.x : a.y;
  const int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t minor0 = xMajor ? a.y : a.x;
  const int64_t dminor = xMajor ? dy : dx;
  // Steps t whose major coordinate lies inside the box.
  const int64_t lo = xMajor ? box.left : box.top, hi = (xMajor ? box.right : box.bottom) - 1;
  int64_t t0, t1;
  if (step > 0) {
    t0 = lo - major0;
    t1 = hi - major0;
  } else {
    t0 = major0 - hi;
    t1 = major0 - lo;
  }
  if (t0 < 0) t0 = 0;
  if (t1 > n - 1) t1 = n - 1;
  for (int64_t t = t0; t <= t1; ++t) {
    const int64_t major = major0 + t * step;
    const int64_t minor = minor0 + CeilDiv(2 * t * dminor - n, 2 * n);
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    if (StyleBit(style, pos + t))
      fg.Add(int32_t(x), int32_t(y));
    else
      bg.Add(int32_t(x), int32_t(y));
  }
}

int64_t SegmentLength(PathPoint a, PathPoint b) {
  const int64_t adx = std::llabs(int64_t(b.x) - a.x), ady = std::llabs(int64_t(b.y) - a.y);
  return adx > ady ? adx : ady;
}

// [lo, hi] of px with lo <= px * k <= hi; false when none. Constant constraints either hold for
// every px or for none.
bool Solve(double k, double lo, double hi, double& outLo, double& outHi) {
  if (std::fabs(k) < 1e-12) {
    if (lo <= 0.0 && 0.0 <= hi) {
      outLo = -INFINITY;
      outHi = INFINITY;
      return true;
    }
    return false;
  }
  double a = lo / k, b = hi / k;
  if (a > b) std::swap(a, b);
  outLo = a;
  outHi = b;
  return true;
}

}  // namespace

int StyleBit(int style, int64_t pos) {
  if (style <= PS_SOLID || style > PS_DASHDOTDOT) return 1;
  const StyleRuns& r = kStyles[style];
  int period = 0;
  for (int i = 0; i < r.count; ++i) period += r.runs[i];
  int64_t p = pos % period;
  for (int i = 0; i < r.count; ++i) {
    if (p < r.runs[i]) return (i & 1) ? 0 : 1;
    p -= r.runs[i];
  }
  return 1;
}

void ThinPath(const PathPoint* points, size_t count, bool closed, int style, const Box& box,
              Stroke& out) {
  RunBuilder fg{&out.fg}, bg{&out.bg};
  int64_t pos = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    ThinSegment(points[i], points[i + 1], style, pos, box, fg, bg);
    pos += SegmentLength(points[i], points[i + 1]);
  }
  if (closed && count > 1) ThinSegment(points[count - 1], points[0], style, pos, box, fg, bg);
  fg.Flush();
  bg.Flush();
  // A closed path that never moves (a one-pixel rectangle) still marks its point; an open one
  // draws nothing, as a line to its own start does.
  bool moved = !closed;
  for (size_t i = 1; i < count && !moved; ++i)
    moved = points[i].x != points[0].x || points[i].y != points[0].y;
  if (!moved && count > 0) AddSpan(out.fg, box, points[0].y, points[0].x, int64_t(points[0].x) + 1);
  Normalize(out.fg);
  Normalize(out.bg);
}

FPoint WidePenPoint(PathPoint p, int width) {
  const double o = (width & 1) ? 0.5 : 0.0;
  return FPoint{p.x + o, p.y + o};
}

void WideSegment(FPoint a, FPoint b, double width, const Box& box, SpanList& out) {
  if (box.Empty() || !(width > 0)) return;
  const double r = width / 2.0;
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len = std::sqrt(ex * ex + ey * ey);
  const double ux = len > 0 ? ex / len : 0.0, uy = len > 0 ? ey / len : 0.0;
  const double ymin = std::fmin(a.y, b.y) - r, ymax = std::fmax(a.y, b.y) + r;
  int64_t row0 = int64_t(std::ceil(ymin - 0.5)), row1 = int64_t(std::floor(ymax - 0.5));
  if (row0 < box.top) row0 = box.top;
  if (row1 > box.bottom - 1) row1 = box.bottom - 1;
  for (int64_t y = row0; y <= row1; ++y) {
    const double yc = double(y) + 0.5;
    double lo = INFINITY, hi = -INFINITY;
    auto disc = [&](FPoint c) {
      const double d = yc - c.y;
      if (std::fabs(d) > r) return;
      const double h = std::sqrt(r * r - d * d);
      lo = std::fmin(lo, c.x - h);
      hi = std::fmax(hi, c.x + h);
    };
    disc(a);
    disc(b);
    if (len > 0) {
      const double py = yc - a.y;
      double l1, h1, l2, h2;
      if (Solve(ux, -py * uy, len - py * uy, l1, h1) &&
          Solve(uy, py * ux - r, py * ux + r, l2, h2)) {
        const double l = std::fmax(l1, l2), h = std::fmin(h1, h2);
        if (l <= h) {
          lo = std::fmin(lo, a.x + l);
          hi = std::fmax(hi, a.x + h);
        }
      }
    }
    if (!(lo <= hi)) continue;
    // Pixel x is in when its centre x + 0.5 lies in [lo, hi]; the limits are kept to the box
    // before converting, so that an unbounded interval cannot overflow.
    lo = std::fmax(lo, double(box.left) - 1.0);
    hi = std::fmin(hi, double(box.right) + 1.0);
    const int64_t x0 = int64_t(std::ceil(lo - 0.5)), x1 = int64_t(std::floor(hi - 0.5));
    AddSpan(out, box, int32_t(y), x0, x1 + 1);
  }
}

}  // namespace host::dib
