// Polygon scan conversion with the graphics layer's fill rule.
//
// A pixel is inside when its centre (x + 0.5, y + 0.5) is. Working in doubled coordinates puts
// vertices on even and centres on odd values, so no centre ever lies level with a vertex; along a
// row the crossing of an edge is exact (a 64-bit rational) and the first pixel right of it is
// ceil((crossing - 1) / 2). Spans run from one crossing's first pixel up to, not including, the
// next one's: a centre exactly on a left edge is in, on a right edge out.
//
//        top edge in ──►  ┌──────────┐
//                         │··········│  ◄── right edge out
//       left edge in ──►  │··········│
//                         └──────────┘  ◄── bottom edge out
//
// Each edge's crossing is computed from its upper end whatever the polygon's direction, so two
// polygons sharing an edge split the pixels along it exactly: each pixel goes to one of them.
// Crossings carry the edge's direction for the winding rule (non-zero sum inside); the
// alternate rule pairs them in order.
#include <algorithm>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

struct Edge {
  int64_t xt, yt, xb, yb;   // doubled coordinates, yt < yb
  int dir;                  // +1 downward in the polygon's order, -1 upward
};

struct Crossing {
  int64_t x;   // first pixel whose centre is right of (or on) the edge
  int dir;
};

void AddEdges(const PathPoint* points, size_t count, std::vector<Edge>& edges) {
  for (size_t i = 0; i < count; ++i) {
    const PathPoint& a = points[i];
    const PathPoint& b = points[(i + 1) % count];
    if (a.y == b.y) continue;
    if (a.y < b.y)
      edges.push_back({2 * int64_t(a.x), 2 * int64_t(a.y), 2 * int64_t(b.x), 2 * int64_t(b.y), +1});
    else
      edges.push_back({2 * int64_t(b.x), 2 * int64_t(b.y), 2 * int64_t(a.x), 2 * int64_t(a.y), -1});
  }
}

// Scans the edges of one or more contours together, so that holes fall out of the fill rule.
void ScanEdges(std::vector<Edge>& edges, FillRule rule, const Box& box, SpanList& out) {
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (const Edge& e : edges) {
    ymin = std::min(ymin, e.yt / 2);
    ymax = std::max(ymax, e.yb / 2);
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yt < b.yt; });

  const int64_t row0 = std::max<int64_t>(ymin, box.top);
  const int64_t row1 = std::min<int64_t>(ymax, box.bottom);   // exclusive
  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (int64_t y = row0; y < row1; ++y) {
    const int64_t yc = 2 * y + 1;
    while (next < edges.size() && edges[next].yt < yc) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [yc](const Edge* e) { return e->yb < yc; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      const int64_t d = e->yb - e->yt;
      const int64_t n = e->xt * d + (yc - e->yt) * (e->xb - e->xt);
      crossings.push_back({CeilDiv(n - d, 2 * d), e->dir});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    if (rule == FillRule::kAlternate) {
      for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        AddSpan(out, box, int32_t(y), crossings[i].x, crossings[i + 1].x);
    } else {
      int winding = 0;
      int64_t start = 0;
      for (const Crossing& c : crossings) {
        const int before = winding;
        winding += c.dir;
        if (before == 0 && winding != 0) start = c.x;
        if (before != 0 && winding == 0) AddSpan(out, box, int32_t(y), start, c.x);
      }
    }
  }
  Normalize(out);
}

}  // namespace

void PolygonSpans(const PathPoint* points, size_t count, FillRule rule, const Box& box,
                  SpanList& out) {
  if (count < 3 || box.Empty()) return;
  std::vector<Edge> edges;
  edges.reserve(count);
  AddEdges(points, count, edges);
  ScanEdges(edges, rule, box, out);
}

void ContourSpans(const std::vector<std::vector<PathPoint>>& contours, FillRule rule,
                  const Box& box, SpanList& out) {
  if (box.Empty()) return;
  std::vector<Edge> edges;
  for (const auto& contour : contours)
    if (contour.size() >= 2) AddEdges(contour.data(), contour.size(), edges);
  ScanEdges(edges, rule, box, out);
}

}  // namespace host::dib
