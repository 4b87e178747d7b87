// Fence spans from the active-edge list against FenceRowSpans, row by row.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/fence_rows.h"
#include "raster/raster.h"

namespace stamp::speedtest {
namespace {

// A device record holding only what the spans read: its fence and spool job.
struct FencedDevice {
  std::vector<uint8_t> record = std::vector<uint8_t>(sizeof(DeviceRecord), 0);
  std::vector<uint8_t> table;
  DeviceRecord* device() { return reinterpret_cast<DeviceRecord*>(record.data()); }
  FenceTable* fence() { return reinterpret_cast<FenceTable*>(table.data()); }

  void SetEdges(const std::vector<FenceEdge>& edges) {
    table.assign(sizeof(FenceTable) + edges.size() * sizeof(FenceEdge), 0);
    FenceTable* f = fence();
    f->edgeCount = int32_t(edges.size());
    f->minY = INT32_MAX;
    f->maxY = INT32_MIN;
    for (size_t k = 0; k < edges.size(); ++k) {
      f->edges[k] = edges[k];
      f->minY = std::min({f->minY, edges[k].y0, edges[k].y1});
      f->maxY = std::max({f->maxY, edges[k].y0, edges[k].y1});
    }
    device()->fence = f;
  }
};

// A closed polygon of n vertices, upper end first in each edge (as the fence stores them).
std::vector<FenceEdge> Polygon(std::mt19937& random, int32_t n, bool star) {
  std::uniform_int_distribution<int32_t> coordinate(-20, 220), small(0, 9);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int32_t k = 0; k < n; ++k) {
    if (star) {
      points.emplace_back(coordinate(random), coordinate(random));
    } else {   // around a centre: a simple polygon, rows often shared by vertices
      const double a = 6.2831853 * k / n;
      const double r = 60 + 10 * small(random);
      points.emplace_back(int32_t(100 + r * std::cos(a)), int32_t(100 + r * std::sin(a)) / 4 * 4);
    }
  }
  std::vector<FenceEdge> edges;
  for (int32_t k = 0; k < n; ++k) {
    auto [x0, y0] = points[size_t(k)];
    auto [x1, y1] = points[size_t((k + 1) % n)];
    if (y0 == y1) continue;   // horizontal edges are not stored
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    edges.push_back(FenceEdge{x0, y0, x1, y1});
  }
  return edges;
}

void ExpectSameSpans(FencedDevice& d, int32_t y, int32_t width, int32_t capacity) {
  std::vector<RowSpan> expected(size_t(capacity) + 1), actual(size_t(capacity) + 1);
  const int32_t e = FenceRowSpans(d.fence(), y, width, expected.data(), capacity);
  const int32_t a = FenceRowSpansInOrder(d.device(), y, width, actual.data(), capacity);
  ASSERT_EQ(a, e) << "row " << y;
  for (int32_t p = 0; p < std::min(e, capacity); ++p) {
    EXPECT_EQ(actual[size_t(p)].x0, expected[size_t(p)].x0) << "row " << y << " span " << p;
    EXPECT_EQ(actual[size_t(p)].x1, expected[size_t(p)].x1) << "row " << y << " span " << p;
  }
}

TEST(FenceRowsInOrder, SameSpansAsTheEdgeScanOnEveryRow) {
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    FencedDevice d;
    const bool star = round % 2 == 1;   // self-crossing: the column order changes
    d.SetEdges(Polygon(random, std::uniform_int_distribution<int32_t>(3, 40)(random), star));
    d.device()->spoolJob = int16_t(round + 1);
    const int32_t width = std::uniform_int_distribution<int32_t>(50, 200)(random);
    const int32_t capacity = round % 3 == 0 ? 2 : 32;
    for (int32_t y = d.fence()->minY - 3; y <= d.fence()->maxY + 3; ++y)
      ExpectSameSpans(d, y, width, capacity);
  }
}

TEST(FenceRowsInOrder, RowsOutOfOrderAndANewJobOnTheSameRecord) {
  std::mt19937 random(7);
  FencedDevice d;
  d.SetEdges(Polygon(random, 12, false));
  d.device()->spoolJob = 1;
  for (int32_t y : {40, 41, 90, 30, 31, 140, 35, 35, 36}) ExpectSameSpans(d, y, 180, 32);
  // The next job: another fence of as many edges and rows in the same memory, a new spool job.
  std::vector<FenceEdge> edges(d.fence()->edges, d.fence()->edges + d.fence()->edgeCount);
  for (FenceEdge& e : edges) e.x0 += 17, e.x1 -= 9;
  std::memcpy(d.fence()->edges, edges.data(), edges.size() * sizeof(FenceEdge));
  d.device()->spoolJob = 2;
  for (int32_t y = d.fence()->minY; y <= d.fence()->maxY; ++y) ExpectSameSpans(d, y, 180, 32);
}

}  // namespace
}  // namespace stamp::speedtest
