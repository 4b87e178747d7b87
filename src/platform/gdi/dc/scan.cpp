// Interiors as spans, row by row, with the graphics layer's rule: a pixel is inside when its
// centre (x + 0.5, y + 0.5) is; vertices lie on pixel corners. The DIB engine fills polygons by
// the same rule, so an interior sent here as scanlines covers the pixels the engine would fill.
//
// Doubled coordinates put vertices on even and centres on odd values, so no centre lies level with
// a vertex and every crossing is an exact rational: the first pixel right of a crossing at doubled
// x = n / d is ceil((n / d - 1) / 2).
//
// Several contours are one polygon: their edges are scanned together, so holes fall out of the fill
// rule (alternate pairs crossings, winding sums their directions).
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

struct Edge {
  int64_t xt, yt, xb, yb;   // doubled, yt < yb
  int dir;
};

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

void AddSpan(std::vector<Span>& out, const Box& box, int32_t y, int64_t x0, int64_t x1) {
  x0 = std::max<int64_t>(x0, box.left);
  x1 = std::min<int64_t>(x1, box.right);
  if (x0 < x1) out.push_back(Span{y, int32_t(x0), int32_t(x1)});
}

}  // namespace

void ContourSpans(const std::vector<std::vector<IPoint>>& contours, bool winding, const Box& box,
                  std::vector<Span>& out) {
  if (box.Empty()) return;
  std::vector<Edge> edges;
  for (const auto& c : contours) {
    if (c.size() < 2) continue;
    for (size_t i = 0; i < c.size(); ++i) {
      const IPoint a = c[i], b = c[(i + 1) % c.size()];
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({2 * int64_t(a.x), 2 * int64_t(a.y), 2 * int64_t(b.x), 2 * int64_t(b.y), +1});
      else
        edges.push_back({2 * int64_t(b.x), 2 * int64_t(b.y), 2 * int64_t(a.x), 2 * int64_t(a.y), -1});
    }
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yt < b.yt; });
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (const Edge& e : edges) {
    ymin = std::min(ymin, e.yt / 2);
    ymax = std::max(ymax, e.yb / 2);
  }
  const int64_t row0 = std::max<int64_t>(ymin, box.top);
  const int64_t row1 = std::min<int64_t>(ymax, box.bottom);
  std::vector<const Edge*> active;
  std::vector<std::pair<int64_t, int>> crossings;
  size_t next = 0;
  // Edges that end above the first row never become active.
  while (next < edges.size() && edges[next].yb < 2 * row0 + 1) ++next;
  for (int64_t y = row0; y < row1; ++y) {
    const int64_t yc = 2 * y + 1;
    while (next < edges.size() && edges[next].yt < yc) {
      if (edges[next].yb > yc) active.push_back(&edges[next]);
      ++next;
    }
    active.erase(std::remove_if(active.begin(), active.end(), [yc](const Edge* e) { return e->yb < yc; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      const int64_t d = e->yb - e->yt;
      const int64_t n = e->xt * d + (yc - e->yt) * (e->xb - e->xt);
      crossings.push_back({CeilDiv(n - d, 2 * d), e->dir});
    }
    std::sort(crossings.begin(), crossings.end());
    if (!winding) {
      for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        AddSpan(out, box, int32_t(y), crossings[i].first, crossings[i + 1].first);
    } else {
      int sum = 0;
      int64_t start = 0;
      for (const auto& [x, dir] : crossings) {
        const int before = sum;
        sum += dir;
        if (before == 0 && sum != 0) start = x;
        if (before != 0 && sum == 0) AddSpan(out, box, int32_t(y), start, x);
      }
    }
  }
}

void EllipseSpans(const Box& e, const Box& box, std::vector<Span>& out) {
  if (e.Empty()) return;
  const double cx = (double(e.left) + e.right) / 2, cy = (double(e.top) + e.bottom) / 2;
  const double rx = (double(e.right) - e.left) / 2, ry = (double(e.bottom) - e.top) / 2;
  const int32_t y0 = std::max(e.top, box.top), y1 = std::min(e.bottom, box.bottom);
  for (int32_t y = y0; y < y1; ++y) {
    const double dy = (y + 0.5 - cy) / ry;
    if (dy * dy >= 1) continue;
    const double half = rx * std::sqrt(1 - dy * dy);
    // Pixels whose centres lie in [cx - half, cx + half).
    const int64_t x0 = int64_t(std::ceil(cx - half - 0.5));
    const int64_t x1 = int64_t(std::ceil(cx + half - 0.5));
    AddSpan(out, box, y, x0, x1);
  }
}

void BoxSpans(const Box& rect, const Box& box, std::vector<Span>& out) {
  const Box r = Intersect(rect, box);
  for (int32_t y = r.top; y < r.bottom; ++y) out.push_back(Span{y, r.left, r.right});
}

}  // namespace host::dc
