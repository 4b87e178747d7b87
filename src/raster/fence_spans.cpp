// The spans of one row inside the fence outline.
//
// Each fence edge (x0, y0)-(x1, y1), y0 < y1, crosses row y at
//   x = x1 - ((x1 - x0) / (y1 - y0)) * (y1 - y)
// worked out in extended precision in exactly that order and truncated toward zero. Crossings are
// sorted and paired, (1st, 2nd), (3rd, 4th), ...; an unpaired last crossing is dropped.
//
// Rows through a vertex: an edge counts on rows y0 <= y < y1, so a vertex where one edge ends and
// the next begins gives one crossing, not two, and a top or bottom vertex gives two crossings or
// none, which keeps the pairing of the other crossings intact. The fence's last row maxY is still
// inside: there the edges that end on it count (rows y0 < y <= y1), so the bottom of a rectangle
// keeps its full span and a triangle's bottom vertex gives an empty span.
//
// Every crossing is kept, however many (the list grows on the heap past 64). Spans are clamped
// to the row, 0 .. width, so no level outside the row is ever read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/raster.h"

namespace stamp {

int32_t FenceCrossing(const FenceEdge& edge, int32_t y) {
  const long double dx = (long double)edge.x1 - (long double)edge.x0;
  const long double dy = (long double)edge.y1 - (long double)edge.y0;
  const long double quotient = dx / dy;
  const long double product = quotient * ((long double)edge.y1 - (long double)y);
  const long double x = (long double)edge.x1 - product;
  // Between x0 and x1 for y0 <= y <= y1, so within 32 bits; clamped all the same.
  const long double clamped = std::clamp<long double>(x, INT32_MIN, INT32_MAX);
  return int32_t(std::trunc(clamped));
}

int32_t FenceRowSpans(const FenceTable* fence, int32_t y, int32_t width, RowSpan* spans,
                      int32_t capacity) {
  if (fence == nullptr || y < fence->minY || y > fence->maxY) return -1;
  const int32_t edges = std::max<int32_t>(fence->edgeCount, 0);
  const bool lastRow = y == fence->maxY;

  constexpr int32_t kLocal = 64;
  int32_t local[kLocal];
  std::vector<int32_t> heap;
  int32_t* crossings = local;
  if (edges > kLocal) {
    heap.resize(size_t(edges));
    crossings = heap.data();
  }
  int32_t count = 0;
  for (int32_t k = 0; k < edges; ++k) {
    const FenceEdge& edge = fence->edges[k];
    if (edge.y1 <= edge.y0) continue;   // horizontal or reversed: never stored, never counted
    const bool counts = lastRow ? (edge.y0 < y && y <= edge.y1) : (edge.y0 <= y && y < edge.y1);
    if (counts) crossings[count++] = FenceCrossing(edge, y);
  }
  std::sort(crossings, crossings + count);

  const int32_t pairs = count / 2;
  for (int32_t p = 0; p < pairs && p < capacity; ++p) {
    spans[p].x0 = std::clamp(crossings[2 * p], 0, std::max(width, 0));
    spans[p].x1 = std::clamp(crossings[2 * p + 1], 0, std::max(width, 0));
  }
  return pairs;
}

}  // namespace stamp
