// Nesting and order of figures: the cases of the ordering rules, a deep nesting, and the iterative
// insertion against a recursive one written the plain way, on random pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "vector/sibling_index.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

std::string MinY(const PathRecord* r) { return std::to_string(r->minY); }

std::vector<std::string> CutWrites(BareDevice& device) {
  RecordedJob job(device.get());
  WriteCutPaths(device.get());
  return job.Take();
}

void OpenLine(DeviceRecord* d, int16_t y) { Polyline(d, {{0, y}, {10, y}}); }

TEST(Ordering, OpenLinesStandInKeyOrderAfterTheLastNotSmaller) {
  BareDevice forward;
  for (int16_t y : {50, 40, 30, 20}) OpenLine(forward.get(), y);
  EXPECT_EQ(TreeText(forward.root(), MinY), "40 30 20 50");
  EXPECT_EQ(Joined(CutWrites(forward)),
            "YP050;ZS050;PU0,40;PD10,40PU0,30;PD10,30PU0,20;PD10,20PU0,50;PD10,50");

  BareDevice backward;
  for (int16_t y : {20, 30, 40, 50}) OpenLine(backward.get(), y);
  EXPECT_EQ(TreeText(backward.root(), MinY), "20 30 40 50");
}

TEST(Ordering, KeysDifferingOnlyInMinY) {
  BareDevice device;
  for (int16_t y : {3, 1, 2}) Polyline(device.get(), {{0, y}, {10, 20}});
  EXPECT_EQ(TreeText(device.root(), MinY), "1 2 3");
}

TEST(Ordering, SmallSquareNestsInTheLargeOneEitherWay) {
  for (bool smallFirst : {false, true}) {
    SCOPED_TRACE(smallFirst);
    BareDevice device;
    if (smallFirst) Rectangle(device.get(), 20, 20, 30, 30);
    Rectangle(device.get(), 10, 10, 100, 100);
    if (!smallFirst) Rectangle(device.get(), 20, 20, 30, 30);
    EXPECT_EQ(TreeText(device.root()), "10,10,100,100[20,20,30,30]");
    EXPECT_EQ(Joined(CutWrites(device)),
              "YP050;ZS050;PU20,20;PD30,20,30,30,20,30,20,20PU10,10;PD100,10,100,100,10,100,10,10");
  }
}

TEST(Ordering, EqualBoxesNestTheSecondInTheFirst) {
  BareDevice device;
  Rectangle(device.get(), 10, 10, 50, 50);
  Polyline(device.get(), {{10, 10}, {50, 50}, {10, 50}, {10, 10}});
  std::vector<PathRecord*> top = Children(device.root());
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(Children(top[0]).size(), 1u);
  EXPECT_EQ(Children(top[0])[0]->pointCount, 4u);   // the triangle, captured second
  EXPECT_EQ(Joined(CutWrites(device)),
            "YP050;ZS050;PU10,10;PD50,50,10,50,10,10,50,10,50,50,10,50,10,10");
}

TEST(Ordering, OpenPolylineAndRectangle) {
  // An open polyline inside a rectangle's box is its child, whichever comes first.
  for (bool lineFirst : {false, true}) {
    BareDevice device;
    if (lineFirst) Polyline(device.get(), {{20, 20}, {40, 30}, {60, 20}});
    Rectangle(device.get(), 10, 10, 100, 100);
    if (!lineFirst) Polyline(device.get(), {{20, 20}, {40, 30}, {60, 20}});
    EXPECT_EQ(TreeText(device.root()), "10,10,100,100[20,20,60,30]") << lineFirst;
  }
  // A rectangle inside an open polyline's box: its child when it comes after, else a sibling.
  BareDevice after;
  Polyline(after.get(), {{0, 0}, {200, 150}, {0, 150}});
  Rectangle(after.get(), 10, 10, 50, 50);
  EXPECT_EQ(TreeText(after.root()), "0,0,200,150[10,10,50,50]");
  BareDevice before;
  Rectangle(before.get(), 10, 10, 50, 50);
  Polyline(before.get(), {{0, 0}, {200, 150}, {0, 150}});
  EXPECT_EQ(TreeText(before.root()), "0,0,200,150 10,10,50,50");
}

TEST(Ordering, EqualKeyGoesBeforeTheLastSiblingNotSmaller) {
  BareDevice device;
  Polyline(device.get(), {{0, 0}, {10, 10}, {0, 10}});
  Polyline(device.get(), {{0, 0}, {0, 10}, {10, 10}});
  std::vector<PathRecord*> top = Children(device.root());
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(StoredPoints(device.store(), top[0])[1].x, 0);    // the second one
  EXPECT_EQ(StoredPoints(device.store(), top[1])[1].x, 10);
}

TEST(Ordering, ClosedArrivalGathersSiblingsWithinItsBox) {
  BareDevice device;
  Rectangle(device.get(), 10, 10, 20, 20);
  Polyline(device.get(), {{300, 300}, {310, 310}});   // outside: stays
  Rectangle(device.get(), 30, 30, 40, 40);
  Rectangle(device.get(), 32, 32, 38, 38);            // into the second square
  Polyline(device.get(), {{50, 12}, {60, 18}});
  EXPECT_EQ(TreeText(device.root()),
            "10,10,20,20 30,30,40,40[32,32,38,38] 50,12,60,18 300,300,310,310");
  Rectangle(device.get(), 0, 0, 100, 100);
  // The open line went in before the last sibling not smaller than itself (the far line), so
  // after the second square; gathered in that order, it is placed by key inside the big square.
  EXPECT_EQ(TreeText(device.root()),
            "0,0,100,100[10,10,20,20 50,12,60,18 30,30,40,40[32,32,38,38]] 300,300,310,310");
}

TEST(Ordering, VerticalSegmentsJoinTheTreeAtEnddocByTheirFinalBox) {
  BareDevice device;
  Rectangle(device.get(), 0, 0, 100, 250);
  Polyline(device.get(), {{10, 100}, {10, 200}});   // within the rectangle ...
  Polyline(device.get(), {{10, 200}, {10, 300}});   // ... until it grows past it
  Polyline(device.get(), {{20, 20}, {20, 40}});
  EXPECT_EQ(SegmentCount(device.store()), 2);
  MergeVerticalSegments(device.get());
  EXPECT_EQ(SegmentCount(device.store()), 0);
  EXPECT_EQ(TreeText(device.root()), "0,0,100,250[20,20,20,40] 10,100,10,300");
}

// Thousands of nested rectangles, outermost first and innermost first.
TEST(Ordering, DeepNestingKeepsOrderWithoutMachineStack) {
  constexpr int kRects = 3000;
  for (bool innerFirst : {false, true}) {
    SCOPED_TRACE(innerFirst);
    BareDevice device(2, {0, 0, 30000, 30000});
    std::vector<std::string> writes;
    RunOnSmallStack([&] {
      for (int i = 0; i < kRects; ++i) {
        int k = innerFirst ? kRects - 1 - i : i;
        Rectangle(device.get(), int16_t(k * 4), int16_t(k * 4), int16_t(24000 - k * 4),
                  int16_t(24000 - k * 4));
      }
      RecordedJob job(device.get());
      WriteCutPaths(device.get());
      writes = job.Take();
    });
    // A chain: every figure holds exactly the next smaller one.
    PathRecord* r = device.root();
    int depth = 0;
    while (!ListIsEmpty(&r->children)) {
      ASSERT_EQ(Children(r).size(), 1u);
      r = Children(r)[0];
      ++depth;
    }
    EXPECT_EQ(depth, kRects);
    // Innermost cut first: after the power line, each figure is 5 writes.
    ASSERT_EQ(writes.size(), size_t(1 + 5 * kRects));
    EXPECT_EQ(writes[1], "PU" + std::to_string((kRects - 1) * 4) + "," +
                             std::to_string((kRects - 1) * 4) + ";PD");
    EXPECT_EQ(writes[writes.size() - 5], "PU0,0;PD");
  }
}

// ---- The insertion written plainly, recursion and all, as the reference ----
void ReferenceInsert(PathRecord* parent, PathRecord* r) {
  if (ListIsEmpty(&parent->children)) {
    AddChildFirst(parent, r);
    return;
  }
  PathRecord* position = nullptr;
  bool found = false;
  for (ListLink* l = parent->children.next; l != &parent->children;) {
    PathRecord* p = reinterpret_cast<PathRecord*>(l);
    ListLink* following = l->next;
    if (r->closed) {
      int16_t c = BoxContains(r, p);
      if (c == -1) return ReferenceInsert(p, r);
      if (c == 1) {
        ListUnlink(&p->link);
        if (ListIsEmpty(&r->children))
          AddChildFirst(r, p);
        else
          ReferenceInsert(r, p);
        l = following;
        continue;
      }
    } else if (p->closed && BoxInside(r, p) == -1) {
      return ReferenceInsert(p, r);
    }
    if (KeyCompare(r, p) <= 0) {
      position = PrevSibling(p);
      found = true;
    }
    l = following;
  }
  if (found && position)
    AddChildAfter(parent, position, r);
  else if (found)
    AddChildFirst(parent, r);
  else
    AddChildLast(parent, r);
}

TEST(Ordering, InsertionMatchesThePlainRecursiveRuleOnRandomPages) {
  std::mt19937 random(20240607);
  for (int page = 0; page < 300; ++page) {
    BareDevice ours, reference;
    int figures = 5 + int(random() % 60);
    int16_t span = int16_t(40 + random() % 400);   // small pages nest a lot
    for (int i = 0; i < figures; ++i) {
      int16_t x0 = int16_t(random() % span), y0 = int16_t(random() % span);
      int16_t x1 = int16_t(x0 + random() % span), y1 = int16_t(y0 + random() % span);
      if (x1 == x0) ++x1;   // no two-point vertical segments here
      std::vector<host::POINT> pts;
      switch (random() % 3) {
        case 0: pts = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; break;
        case 1: pts = {{x0, y0}, {x1, y1}, {x0, y1}}; break;
        default: pts = {{x0, y0}, {x1, y1}}; break;
      }
      ASSERT_EQ(Polyline(ours.get(), pts), 1);
      PathRecord* r = NewPathRecord(reference.store(), pts.data(), int16_t(pts.size()));
      ASSERT_NE(r, nullptr);
      r->minX = std::min(x0, x1); r->maxX = std::max(x0, x1);
      r->minY = std::min(y0, y1); r->maxY = std::max(y0, y1);
      r->pointCount = uint32_t(i);   // names the figure
      ReferenceInsert(reference.root(), r);
    }
    // Our records are named by capture order too: all points lie in one block, in capture order.
    std::vector<PathRecord*> all;
    WalkPreOrder(ours.root(), [](PathRecord* r, int, void* c) -> int32_t {
      if (r->parent) static_cast<std::vector<PathRecord*>*>(c)->push_back(r);
      return 0;
    }, 0, &all);
    ASSERT_EQ(BlockCount(ours.store()), 1);
    ASSERT_EQ(all.size(), size_t(figures));
    std::sort(all.begin(), all.end(),
              [](const PathRecord* a, const PathRecord* b) { return a->firstIndex < b->firstIndex; });
    for (size_t i = 0; i < all.size(); ++i) all[i]->pointCount = uint32_t(i);
    auto name = [](const PathRecord* r) { return std::to_string(r->pointCount); };
    ASSERT_EQ(TreeText(ours.root(), name), TreeText(reference.root(), name)) << "page " << page;
  }
}

}  // namespace

// Pages of hundreds and thousands of figures, where records get sibling indexes: the tree is the
// plain rule's, whatever the layout and the order of capture.
enum class Layout { kGridInOrder, kGridReversed, kRandom, kClusters, kFramesAroundRows, kRepeats };

TEST(Ordering, IndexedInsertionMatchesThePlainRuleOnLargePages) {
  struct Case {
    Layout layout;
    int figures;
    uint32_t seed;
  };
  const Case cases[] = {{Layout::kGridInOrder, 2000, 1},  {Layout::kGridReversed, 1500, 2},
                        {Layout::kRandom, 1200, 3},       {Layout::kRandom, 400, 4},
                        {Layout::kClusters, 1500, 5},     {Layout::kFramesAroundRows, 1600, 6},
                        {Layout::kClusters, 3000, 7},     {Layout::kRepeats, 800, 8}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    BareDevice ours(2, {0, 0, 30000, 30000}), reference(2, {0, 0, 30000, 30000});
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<PathRecord*> inReference;
    bool indexed = false;
    for (int i = 0; i < c.figures; ++i) {
      int x0 = 0, y0 = 0, w = 0, h = 0;
      switch (c.layout) {
        case Layout::kGridInOrder:
        case Layout::kGridReversed: {
          const int k = c.layout == Layout::kGridInOrder ? i : c.figures - 1 - i;
          x0 = (k % 50) * 40;
          y0 = (k / 50) * 40;
          w = h = uniform(10, 45);   // some overlap their neighbours
          break;
        }
        case Layout::kRandom:
          x0 = uniform(0, 3000);
          y0 = uniform(0, 3000);
          w = uniform(1, 600);
          h = uniform(0, 600);
          break;
        case Layout::kClusters: {
          const int cx = uniform(0, 9) * 300, cy = uniform(0, 9) * 300;
          x0 = cx + uniform(0, 200);
          y0 = cy + uniform(0, 200);
          w = uniform(1, 100);
          h = uniform(1, 100);
          if (uniform(0, 30) == 0) {   // now and then a frame around a cluster
            x0 = std::max(cx - uniform(0, 5), 0);
            y0 = std::max(cy - uniform(0, 5), 0);
            w = h = 300;
          }
          break;
        }
        case Layout::kRepeats:
          // A few boxes over and over: many siblings with equal keys.
          x0 = uniform(0, 4) * 100;
          y0 = uniform(0, 4) * 100;
          w = h = uniform(1, 2) * 50;
          break;
        case Layout::kFramesAroundRows:
          // Rows of small figures; every 100th figure a frame around the rows so far.
          if (i % 100 == 99) {
            x0 = 0;
            y0 = 0;
            w = 5000;
            h = (i / 50 + 1) * 30;
          } else {
            x0 = (i % 50) * 60 + 10;
            y0 = (i / 50) * 30 + 5;
            w = uniform(5, 50);
            h = uniform(5, 20);
          }
          break;
      }
      const int16_t x1 = int16_t(x0 + w), y1 = int16_t(y0 + h);
      std::vector<host::POINT> pts;
      const int shape = uniform(0, 3);
      if (shape <= 1)
        pts = {{int16_t(x0), int16_t(y0)}, {x1, int16_t(y0)}, {x1, y1}, {int16_t(x0), y1},
               {int16_t(x0), int16_t(y0)}};
      else if (shape == 2)
        pts = {{int16_t(x0), int16_t(y0)}, {x1, y1}, {int16_t(x0), y1}};
      else
        pts = {{int16_t(x0), int16_t(y0)}, {x1, y1}};
      ASSERT_EQ(Polyline(ours.get(), pts), 1);
      indexed = indexed || SiblingIndexCount() > 0;
      PathRecord* r = NewPathRecord(reference.store(), pts.data(), int16_t(pts.size()));
      ASSERT_NE(r, nullptr);
      r->minX = int16_t(std::min<int>(x0, x1));
      r->maxX = int16_t(std::max<int>(x0, x1));
      r->minY = int16_t(std::min<int>(y0, y1));
      r->maxY = int16_t(std::max<int>(y0, y1));
      r->pointCount = uint32_t(i);
      ReferenceInsert(reference.root(), r);
    }
    EXPECT_TRUE(indexed) << "the page was large enough for an index";
    std::vector<PathRecord*> all;
    WalkPreOrder(ours.root(), [](PathRecord* r, int, void* ctx) -> int32_t {
      if (r->parent) static_cast<std::vector<PathRecord*>*>(ctx)->push_back(r);
      return 0;
    }, 0, &all);
    ASSERT_EQ(all.size(), size_t(c.figures));
    // Name our records by capture order: the order of their first points in the block chain.
    std::vector<std::pair<std::pair<const void*, uint16_t>, PathRecord*>> byPoint;
    std::vector<const void*> blocks;
    for (ListLink* l = ours.store()->blocks.next; l != &ours.store()->blocks; l = l->next)
      blocks.push_back(l);
    for (PathRecord* r : all) {
      const auto at = std::find(blocks.begin(), blocks.end(), static_cast<const void*>(r->firstBlock));
      byPoint.push_back({{reinterpret_cast<const void*>(at - blocks.begin()), r->firstIndex}, r});
    }
    std::sort(byPoint.begin(), byPoint.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < byPoint.size(); ++i) byPoint[i].second->pointCount = uint32_t(i);
    auto name = [](const PathRecord* r) { return std::to_string(r->pointCount); };
    EXPECT_EQ(TreeText(ours.root(), name), TreeText(reference.root(), name))
        << "layout " << int(c.layout) << ", " << c.figures << " figures";
  }
}

}  // namespace stamp::test
