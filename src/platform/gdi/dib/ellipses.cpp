// Ellipses, their outlines, and the sweeps of arcs, pies and chords.
//
// The ellipse of a box (l, t, r, b) is inscribed in the box's pixel edges; a pixel is in when its
// centre is, tested exactly in doubled integer coordinates around the doubled centre S:
//     d^2 B^2 + e^2 A^2 <= A^2 B^2,   d = 2x + 1 - Sx,  e = 2y + 1 - Sy,  A = r - l,  B = b - t
// The test depends on |d| and |e| only, so every ellipse is symmetric about both of its axes, and
// it stays inside [l, r) x [t, b): the graphics layer's exclusive right and bottom edges.
//
// A thin outline is the ellipse's boundary: its pixels with a 4-neighbour outside it. A wide pen
// draws the ring between the ellipse grown by w / 2 and shrunk by the rest of w (inside-frame:
// between the ellipse and the ellipse shrunk by w).
//
// Sweeps: directions from the centre, y upward, compared by cross products; the sweep runs
// counter-clockwise from the start ray to the end ray, both rays included.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

using i128 = __int128;

EllipseBox Grow(const EllipseBox& e, int32_t by) {
  return EllipseBox{e.left - by, e.top - by, e.right + by, e.bottom + by};
}

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

// The row's span of e as a half-open pair; an empty row gives x0 == x1.
void RowOrEmpty(const EllipseBox& e, int32_t y, int32_t& x0, int32_t& x1) {
  if (!EllipseRow(e, y, x0, x1)) x0 = x1 = 0;
}

}  // namespace

bool EllipseRow(const EllipseBox& e, int32_t y, int32_t& x0, int32_t& x1) {
  const int64_t a = int64_t(e.right) - e.left, b = int64_t(e.bottom) - e.top;
  if (a <= 0 || b <= 0) return false;
  const int64_t sx = int64_t(e.left) + e.right, sy = int64_t(e.top) + e.bottom;
  const int64_t ey = 2 * int64_t(y) + 1 - sy;
  if (ey > b || -ey > b) return false;
  const i128 rhs = i128(a) * a * (i128(b) * b - i128(ey) * ey);   // d^2 B^2 <= rhs
  const i128 b2 = i128(b) * b;
  int64_t d = int64_t(std::sqrt(double(rhs) / double(b2)));
  while (d > 0 && i128(d) * d * b2 > rhs) --d;
  while (i128(d + 1) * (d + 1) * b2 <= rhs) ++d;
  if (((d - (1 + sx)) & 1) != 0) --d;   // d has the parity of 2x + 1 - Sx
  if (d < 0) return false;
  x0 = int32_t((sx - d - 1) / 2);
  x1 = int32_t((sx + d + 1) / 2);
  return true;
}

void EllipseSpans(const EllipseBox& e, const Box& box, SpanList& out) {
  const int32_t y0 = e.top > box.top ? e.top : box.top;
  const int32_t y1 = e.bottom < box.bottom ? e.bottom : box.bottom;
  for (int32_t y = y0; y < y1; ++y) {
    int32_t x0, x1;
    if (EllipseRow(e, y, x0, x1)) AddSpan(out, box, y, x0, x1);
  }
}

void EllipseOutline(const EllipseBox& e, int width, bool insideFrame, const Box& box,
                    SpanList& out) {
  if (width <= 1) {
    const int32_t y0 = e.top > box.top ? e.top : box.top;
    const int32_t y1 = e.bottom < box.bottom ? e.bottom : box.bottom;
    for (int32_t y = y0; y < y1; ++y) {
      int32_t x0, x1, ax0, ax1, bx0, bx1;
      if (!EllipseRow(e, y, x0, x1)) continue;
      RowOrEmpty(e, y - 1, ax0, ax1);
      RowOrEmpty(e, y + 1, bx0, bx1);
      // Interior: pixels whose four neighbours are all in the ellipse.
      int32_t i0 = x0 + 1, i1 = x1 - 1;
      if (ax0 > i0) i0 = ax0;
      if (bx0 > i0) i0 = bx0;
      if (ax1 < i1) i1 = ax1;
      if (bx1 < i1) i1 = bx1;
      if (ax0 == ax1 || bx0 == bx1 || i0 >= i1) {
        AddSpan(out, box, y, x0, x1);
      } else {
        AddSpan(out, box, y, x0, i0);
        AddSpan(out, box, y, i1, x1);
      }
    }
    return;
  }
  const int32_t grow = insideFrame ? 0 : width / 2;
  const int32_t shrink = width - grow;
  const EllipseBox outer = Grow(e, grow);
  const EllipseBox inner = Grow(e, -shrink);
  const int32_t y0 = outer.top > box.top ? outer.top : box.top;
  const int32_t y1 = outer.bottom < box.bottom ? outer.bottom : box.bottom;
  for (int32_t y = y0; y < y1; ++y) {
    int32_t x0, x1, i0, i1;
    if (!EllipseRow(outer, y, x0, x1)) continue;
    if (!EllipseRow(inner, y, i0, i1)) {
      AddSpan(out, box, y, x0, x1);
    } else {
      AddSpan(out, box, y, x0, i0);
      AddSpan(out, box, y, i1, x1);
    }
  }
}

Sweep MakeSweep(const EllipseBox& e, POINT start, POINT end) {
  Sweep s{};
  s.sx = int64_t(e.left) + e.right;
  s.sy = int64_t(e.top) + e.bottom;
  s.ux = 2 * int64_t(start.x) - s.sx;
  s.uy = -(2 * int64_t(start.y) - s.sy);
  s.vx = 2 * int64_t(end.x) - s.sx;
  s.vy = -(2 * int64_t(end.y) - s.sy);
  if (s.ux == 0 && s.uy == 0) s.ux = 1;   // a radial point on the centre points along +x
  if (s.vx == 0 && s.vy == 0) s.vx = 1;
  s.full = Cross(s.ux, s.uy, s.vx, s.vy) == 0 && (s.ux * s.vx + s.uy * s.vy) > 0;
  return s;
}

bool InSweep(const Sweep& s, int32_t x, int32_t y) {
  if (s.full) return true;
  const int64_t qx = 2 * int64_t(x) + 1 - s.sx, qy = -(2 * int64_t(y) + 1 - s.sy);
  const int64_t c = Cross(s.ux, s.uy, s.vx, s.vy);
  if (c > 0) return Cross(s.ux, s.uy, qx, qy) >= 0 && Cross(qx, qy, s.vx, s.vy) >= 0;
  if (c < 0) return !(Cross(s.vx, s.vy, qx, qy) > 0 && Cross(qx, qy, s.ux, s.uy) > 0);
  return Cross(s.ux, s.uy, qx, qy) >= 0;   // opposite rays: the half on the left of start
}

void StyleCurve(const SpanList& outline, const Sweep& sweep, int style, bool opaque,
                Stroke& out) {
  struct Pixel {
    double angle;
    int32_t x, y;
  };
  std::vector<Pixel> pixels;
  const double start = std::atan2(double(sweep.uy), double(sweep.ux));
  for (const Span& s : outline)
    for (int32_t x = s.x0; x < s.x1; ++x) {
      const double qx = double(2 * int64_t(x) + 1 - sweep.sx);
      const double qy = -double(2 * int64_t(s.y) + 1 - sweep.sy);
      double a = std::atan2(qy, qx) - start;
      while (a < 0) a += 2 * M_PI;
      while (a >= 2 * M_PI) a -= 2 * M_PI;
      pixels.push_back({a, x, s.y});
    }
  std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
    return a.angle != b.angle ? a.angle < b.angle : (a.y != b.y ? a.y < b.y : a.x < b.x);
  });
  for (size_t i = 0; i < pixels.size(); ++i) {
    const bool on = StyleBit(style, int64_t(i)) != 0;
    if (on || opaque) (on ? out.fg : out.bg).push_back({pixels[i].y, pixels[i].x, pixels[i].x + 1});
  }
  Normalize(out.fg);
  Normalize(out.bg);
}

PathPoint EllipsePointToward(const EllipseBox& e, POINT p) {
  const double cx = (double(e.left) + e.right) / 2.0, cy = (double(e.top) + e.bottom) / 2.0;
  const double ra = (double(e.right) - e.left) / 2.0, rb = (double(e.bottom) - e.top) / 2.0;
  double dx = p.x - cx, dy = p.y - cy;
  if (dx == 0 && dy == 0) dx = 1;
  double px = cx, py = cy;
  if (ra > 0 && rb > 0) {
    const double t = 1.0 / std::sqrt((dx / ra) * (dx / ra) + (dy / rb) * (dy / rb));
    px = cx + t * dx;
    py = cy + t * dy;
  }
  // Continuous point to the pixel holding it, kept on the box's pixels.
  int64_t x = std::llround(px - 0.5), y = std::llround(py - 0.5);
  x = Clamp32(x, e.left, e.right - 1 > e.left ? e.right - 1 : e.left);
  y = Clamp32(y, e.top, e.bottom - 1 > e.top ? e.bottom - 1 : e.top);
  return PathPoint{int32_t(x), int32_t(y)};
}

}  // namespace host::dib
