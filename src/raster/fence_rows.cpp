// Fence spans for rows offered in increasing order: an active-edge list.
//
//   edges by first row:  e3 e0 e5 e1 ...      taken up when the row reaches y0
//   active, by column:   [e0: x] [e3: x] ...  dropped once the row reaches y1
//
// Each row computes the crossings of the active edges only, with the same arithmetic as
// FenceRowSpans (extended precision, in the same order, truncated toward zero), and keeps the
// active list in column order: for a fence whose edges do not cross, the order found on one row
// holds on the next, so a pass that checks it replaces the sort; where edges cross, an insertion
// sort restores it. Equal crossings are interchangeable, so the spans are FenceRowSpans' own.
//
// The list belongs to one job: it is kept with the device, the spool job, the fence and its
// edge count and rows, and built anew when any of them changes or a row comes out of order. The
// fence's last row (maxY) counts its edges differently (those that end on it); it is left to
// FenceRowSpans, as are fences of more edges than the list is built for.
#include "raster/fence_rows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace stamp {
namespace {

constexpr int32_t kMostEdges = 1 << 20;

struct Active {
  int32_t edge;
  int32_t x;
};

struct EdgeList {
  const DeviceRecord* device = nullptr;
  int16_t spoolJob = 0;
  const FenceTable* fence = nullptr;
  int32_t edgeCount = 0, minY = 0, maxY = 0;
  int32_t lastY = INT32_MIN;
  std::vector<int32_t> byFirstRow;   // edges with y0 < y1, by y0
  size_t next = 0;                   // first edge of byFirstRow not yet taken up
  std::vector<Active> active;        // in column order

  bool Matches(const DeviceRecord* d) const {
    const FenceTable* f = d->fence;
    return device == d && spoolJob == d->spoolJob && fence == f && edgeCount == f->edgeCount &&
           minY == f->minY && maxY == f->maxY;
  }

  void Build(const DeviceRecord* d) {
    const FenceTable* f = d->fence;
    device = d;
    spoolJob = d->spoolJob;
    fence = f;
    edgeCount = f->edgeCount;
    minY = f->minY;
    maxY = f->maxY;
    lastY = INT32_MIN;
    byFirstRow.clear();
    for (int32_t k = 0; k < edgeCount; ++k)
      if (f->edges[k].y1 > f->edges[k].y0) byFirstRow.push_back(k);
    std::stable_sort(byFirstRow.begin(), byFirstRow.end(),
                     [f](int32_t a, int32_t b) { return f->edges[a].y0 < f->edges[b].y0; });
    next = 0;
    active.clear();
  }

  // The edges with y0 <= y < y1, their crossings at y, in column order.
  void Advance(int32_t y) {
    const FenceEdge* edges = fence->edges;
    size_t kept = 0;
    for (const Active& a : active)
      if (edges[a.edge].y1 > y) active[kept++] = a;
    active.resize(kept);
    while (next < byFirstRow.size() && edges[byFirstRow[next]].y0 <= y) {
      const int32_t e = byFirstRow[next++];
      if (edges[e].y1 > y) active.push_back(Active{e, 0});
    }
    bool ordered = true;
    for (size_t n = 0; n < active.size(); ++n) {
      active[n].x = FenceCrossing(edges[active[n].edge], y);
      if (n > 0 && active[n].x < active[n - 1].x) ordered = false;
    }
    if (!ordered)
      for (size_t n = 1; n < active.size(); ++n)
        for (size_t m = n; m > 0 && active[m].x < active[m - 1].x; --m)
          std::swap(active[m], active[m - 1]);
    lastY = y;
  }
};

// The lists are a cache: one a device, the least recently used one given up beyond kLists (it is
// built again if its job goes on). Contexts may print on different threads, each one a call at a
// time; a list is used only by calls for its own device, and a call keeps its list alive.
constexpr size_t kLists = 16;
std::mutex gListsMutex;
std::vector<std::shared_ptr<EdgeList>> gLists;   // most recently used last

std::shared_ptr<EdgeList> ListFor(const DeviceRecord* device) {
  std::lock_guard lock(gListsMutex);
  for (size_t n = 0; n < gLists.size(); ++n)
    if (gLists[n]->device == device) {
      std::rotate(gLists.begin() + std::ptrdiff_t(n), gLists.begin() + std::ptrdiff_t(n) + 1,
                  gLists.end());
      return gLists.back();
    }
  if (gLists.size() >= kLists) gLists.erase(gLists.begin());
  gLists.push_back(std::make_shared<EdgeList>());
  gLists.back()->device = device;
  return gLists.back();
}

}  // namespace

int32_t FenceRowSpansInOrder(const DeviceRecord* device, int32_t y, int32_t width, RowSpan* spans,
                             int32_t capacity) {
  const FenceTable* fence = device != nullptr ? device->fence : nullptr;
  if (fence == nullptr || y < fence->minY || y > fence->maxY) return -1;
  if (y == fence->maxY || fence->edgeCount > kMostEdges)
    return FenceRowSpans(fence, y, width, spans, capacity);

  const std::shared_ptr<EdgeList> kept = ListFor(device);
  EdgeList& list = *kept;
  if (!list.Matches(device) || y < list.lastY) list.Build(device);
  if (y != list.lastY) list.Advance(y);

  const int32_t count = int32_t(list.active.size());
  const int32_t pairs = count / 2;
  const int32_t right = std::max(width, 0);
  for (int32_t p = 0; p < pairs && p < capacity; ++p) {
    spans[p].x0 = std::clamp(list.active[size_t(2 * p)].x, 0, right);
    spans[p].x1 = std::clamp(list.active[size_t(2 * p + 1)].x, 0, right);
  }
  return pairs;
}

}  // namespace stamp
