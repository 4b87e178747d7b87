// Capture of lines and rectangles by OUTPUT: the band test, points, closedness, the vertical join,
// rectangles, job types and bad calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/test_hooks.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

struct Capture : ::testing::Test {
  long liveAtStart = host::LiveBlockCount();
  BareDevice device;
  PathStore* store = device.store();

  std::vector<PathRecord*> Top() { return Children(device.root()); }
  std::string Figure(PathRecord* r) { return PointsText(StoredPoints(store, r)); }
  void Band(int16_t top, int16_t bottom) {
    device->bandRect = {0, top, 600, bottom};
  }
};

TEST_F(Capture, FigureIsTakenOnlyInABandWhoseTopLiesAtOrAboveAllItsPoints) {
  Band(0, 100);
  EXPECT_EQ(Polyline(device.get(), {{10, 50}, {80, 150}, {150, 60}}), 1);
  Band(100, 200);   // handed again: a point lies above this band's top
  EXPECT_EQ(Polyline(device.get(), {{10, 50}, {80, 150}, {150, 60}}), 1);
  EXPECT_EQ(Top().size(), 1u);

  // A figure wholly below the second band's top is taken in both bands when both hand it over.
  Band(0, 100);
  Polyline(device.get(), {{10, 120}, {80, 150}});
  Band(100, 200);
  Polyline(device.get(), {{10, 120}, {80, 150}});
  EXPECT_EQ(Top().size(), 3u);
  // A point exactly on the band top counts as inside.
  Polyline(device.get(), {{300, 100}, {320, 140}});
  EXPECT_EQ(Top().size(), 4u);
}

TEST_F(Capture, RepeatedPointsAreStoredOnceAndCounted) {
  ASSERT_EQ(Polyline(device.get(), {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}}), 1);
  ASSERT_EQ(Top().size(), 1u);
  PathRecord* r = Top()[0];
  EXPECT_EQ(r->pointCount, 3u);
  EXPECT_EQ(Figure(r), "(0,0) (10,0) (10,10)");
  EXPECT_EQ(BoxText(r), "0,0,10,10");
}

struct ClosedCase {
  std::vector<host::POINT> points;
  int16_t closed;
  uint32_t stored;
};

TEST_F(Capture, ClosedWhenFirstAndLastGivenPointsAreEqual) {
  const ClosedCase cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 1, 4},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 1}}, 0, 4},
      {{{7, 7}}, 1, 1},                          // a single point is closed
      {{{3, 3}, {3, 3}, {3, 3}}, 1, 1},          // so is one point given three times
      {{{5, 5}, {9, 5}}, 0, 2},                  // a slanted two-point line goes into the tree
  };
  for (const ClosedCase& c : cases) {
    BareDevice d;
    ASSERT_EQ(Polyline(d.get(), c.points), 1);
    std::vector<PathRecord*> top = Children(d.root());
    ASSERT_EQ(top.size(), 1u) << PointsText(c.points);
    EXPECT_EQ(top[0]->closed, c.closed) << PointsText(c.points);
    EXPECT_EQ(top[0]->pointCount, c.stored) << PointsText(c.points);
  }
}

TEST_F(Capture, VerticalLinesJoinAtTheSecondPoint) {
  EXPECT_EQ(Polyline(device.get(), {{10, 100}, {10, 200}}), 1);
  EXPECT_EQ(Polyline(device.get(), {{10, 200}, {10, 300}}), 1);
  EXPECT_TRUE(Top().empty());   // vertical segments wait until ENDDOC
  ASSERT_EQ(SegmentCount(store), 1);
  PathRecord* seg = reinterpret_cast<SegmentLink*>(store->verticalSegments.next)->figure;
  EXPECT_EQ(Figure(seg), "(10,100) (10,300)");
  EXPECT_EQ(BoxText(seg), "10,100,10,300");
  EXPECT_EQ(seg->pointCount, 2u);

  // Joining again, upward this time: the box keeps the former end.
  EXPECT_EQ(Polyline(device.get(), {{10, 300}, {10, 150}}), 1);
  EXPECT_EQ(SegmentCount(store), 1);
  EXPECT_EQ(Figure(seg), "(10,100) (10,150)");
  EXPECT_EQ(BoxText(seg), "10,100,10,300");

  MergeVerticalSegments(device.get());
  EXPECT_EQ(SegmentCount(store), 0);
  ASSERT_EQ(Top().size(), 1u);
  EXPECT_EQ(Top()[0], seg);
}

TEST_F(Capture, VerticalLineStartingAtAnotherOnesFirstPointIsANewFigure) {
  Polyline(device.get(), {{10, 100}, {10, 200}});
  Polyline(device.get(), {{10, 100}, {10, 50}});
  Polyline(device.get(), {{11, 200}, {11, 300}});   // other x
  EXPECT_EQ(SegmentCount(store), 3);
}

TEST_F(Capture, JoinTakesTheSegmentCapturedLast) {
  Polyline(device.get(), {{10, 100}, {10, 200}});
  Polyline(device.get(), {{10, 300}, {10, 200}});
  Polyline(device.get(), {{10, 200}, {10, 250}});
  ASSERT_EQ(SegmentCount(store), 2);
  auto* first = reinterpret_cast<SegmentLink*>(store->verticalSegments.next);
  auto* second = reinterpret_cast<SegmentLink*>(first->link.next);
  EXPECT_EQ(Figure(first->figure), "(10,100) (10,200)");
  EXPECT_EQ(Figure(second->figure), "(10,300) (10,250)");
}

TEST_F(Capture, OnePointVerticalSegmentIsNeverAJoinTarget) {
  // Equal points: one stored point, right before the next figure's first point.
  EXPECT_EQ(Polyline(device.get(), {{10, 50}, {10, 50}}), 1);
  EXPECT_EQ(Polyline(device.get(), {{10, 70}, {40, 90}, {70, 70}}), 1);
  // Starts where the next slot's point lies; that point is not the segment's own.
  EXPECT_EQ(Polyline(device.get(), {{10, 70}, {10, 120}}), 1);
  EXPECT_EQ(SegmentCount(store), 2);
  ASSERT_EQ(Top().size(), 1u);
  EXPECT_EQ(Figure(Top()[0]), "(10,70) (40,90) (70,70)");
  auto* single = reinterpret_cast<SegmentLink*>(store->verticalSegments.next);
  EXPECT_EQ(single->figure->pointCount, 1u);
  EXPECT_EQ(Figure(single->figure), "(10,50)");
}

TEST_F(Capture, VerticalSegmentWhoseSecondPointOpensTheNextBlockJoins) {
  for (int i = 0; i < kPointsPerBlock - 1; ++i) StorePoint(store, {int16_t(i % 500), int16_t(i / 500)}, false);
  Polyline(device.get(), {{20, 100}, {20, 200}});   // first point in slot 2047, second in the next block
  Polyline(device.get(), {{20, 200}, {20, 260}});
  ASSERT_EQ(SegmentCount(store), 1);
  PathRecord* seg = reinterpret_cast<SegmentLink*>(store->verticalSegments.next)->figure;
  EXPECT_EQ(seg->firstIndex, kPointsPerBlock - 1);
  EXPECT_EQ(Figure(seg), "(20,100) (20,260)");
}

TEST_F(Capture, ThreePointVerticalAndSlantedLinesGoIntoTheTreeAtOnce) {
  Polyline(device.get(), {{10, 10}, {10, 20}, {10, 30}});
  Polyline(device.get(), {{10, 40}, {12, 60}});
  EXPECT_EQ(Top().size(), 2u);
  EXPECT_EQ(SegmentCount(store), 0);
}

TEST_F(Capture, RectangleBecomesAClosedFivePointFigure) {
  EXPECT_EQ(Rectangle(device.get(), 5, 5, 50, 40), 1);
  ASSERT_EQ(Top().size(), 1u);
  EXPECT_EQ(Figure(Top()[0]), "(5,5) (50,5) (50,40) (5,40) (5,5)");
  EXPECT_EQ(Top()[0]->closed, 1);
  EXPECT_EQ(Top()[0]->pointCount, 5u);
  EXPECT_EQ(BoxText(Top()[0]), "5,5,50,40");
}

struct JobTypeCase {
  int16_t jobType;
  int16_t polyline;
  int16_t rectangle;
  size_t figures;
};

TEST_F(Capture, JobTypeDecidesTheResult) {
  const JobTypeCase cases[] = {
      {0, -1, -1, 1},   // the polyline is captured, the rectangle is left to the host
      {1, 1, 1, 2},
      {2, 1, 1, 2},
  };
  for (const JobTypeCase& c : cases) {
    BareDevice d(c.jobType);
    EXPECT_EQ(Polyline(d.get(), {{1, 1}, {30, 40}}), c.polyline) << c.jobType;
    EXPECT_EQ(Rectangle(d.get(), 100, 100, 200, 200), c.rectangle) << c.jobType;
    EXPECT_EQ(Children(d.root()).size(), c.figures) << c.jobType;
    // A vertical join answers like any capture.
    Polyline(d.get(), {{300, 1}, {300, 10}});
    EXPECT_EQ(Polyline(d.get(), {{300, 10}, {300, 20}}), c.polyline) << c.jobType;
    EXPECT_EQ(SegmentCount(d.store()), 1) << c.jobType;
  }
}

TEST_F(Capture, CallsWithoutPointsStoreNothing) {
  EXPECT_EQ(OUTPUT(device.get(), host::OS_POLYLINE, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  host::POINT one{5, 5};
  EXPECT_EQ(OUTPUT(device.get(), host::OS_POLYLINE, -3, &one, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(OUTPUT(device.get(), host::OS_POLYLINE, 4, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(OUTPUT(device.get(), host::OS_RECTANGLE, 1, &one, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(ListIsEmpty(&store->blocks));
  EXPECT_TRUE(Top().empty());
  BareDevice raster(0);
  EXPECT_EQ(OUTPUT(raster.get(), host::OS_POLYLINE, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(Capture, UnknownStylesAndScanStylesUnderVectorOnly) {
  host::POINT p[4] = {{0, 0}, {5, 5}, {9, 9}, {1, 1}};
  EXPECT_EQ(OUTPUT(device.get(), 5, 4, p, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(device.get(), 99, 4, p, nullptr, nullptr, nullptr, nullptr), -1);
  BareDevice vectorOnly(1);
  EXPECT_EQ(OUTPUT(vectorOnly.get(), host::OS_BEGINNSCAN, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(vectorOnly.get(), host::OS_ENDNSCAN, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(vectorOnly.get(), host::OS_SCANLINES, 2, p, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(device.get(), host::OS_SCANLINES, 0, p, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(device.get(), host::OS_ARC, 3, p, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(OUTPUT(nullptr, host::OS_POLYLINE, 2, p, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(ListIsEmpty(&store->blocks));
}

TEST_F(Capture, NegativeXIsCutAtTheLeftEdge) {
  Polyline(device.get(), {{-20, 10}, {30, 10}, {30, 40}});
  ASSERT_EQ(Top().size(), 1u);
  EXPECT_EQ(Figure(Top()[0]), "(0,10) (30,10) (30,40)");
  EXPECT_EQ(BoxText(Top()[0]), "0,10,30,40");
}

// Every allocation a capture makes, made to fail in turn: the call answers -1, nothing of the
// figure stays reachable, the store stays usable and DISABLE frees everything.
TEST_F(Capture, EveryAllocationMayFail) {
  struct Step {
    std::vector<host::POINT> points;
  };
  std::vector<Step> steps = {
      {{{5, 5}, {50, 5}, {50, 40}, {5, 5}}},
      {{{60, 10}, {60, 90}}},     // vertical: record and link
      {{{60, 90}, {60, 120}}},    // joins, no allocation
      {{{70, 5}, {90, 30}}},
  };
  // Enough points before to make the capture roll into a new block.
  std::vector<host::POINT> longLine;
  for (int i = 0; i < kPointsPerBlock + 10; ++i) longLine.push_back({int16_t(i % 400), int16_t(100 + i / 400)});
  steps.insert(steps.begin() + 1, Step{longLine});

  long before = host::AllocationCount();
  {
    BareDevice d;
    for (auto& s : steps) ASSERT_EQ(Polyline(d.get(), s.points), 1);
  }
  long allocations = host::AllocationCount() - before;
  ASSERT_GE(allocations, 5);
  for (long failAt = 1; failAt <= allocations; ++failAt) {
    SCOPED_TRACE("failing allocation " + std::to_string(failAt));
    BareDevice d;
    host::FailAllocationAfter(failAt);
    std::vector<int16_t> results;
    for (auto& s : steps) results.push_back(Polyline(d.get(), s.points));
    host::FailAllocationAfter(0);
    // At most one call fails; none when the failed allocation was the block appended behind a
    // full one, which the next point asks for again.
    int failed = 0;
    for (int16_t r : results) failed += r == -1;
    EXPECT_LE(failed, 1);
    // Every figure that answered 1 is whole; the failed one is nowhere.
    MergeVerticalSegments(d.get());
    size_t expectedFigures = 0;
    for (size_t i = 0; i < steps.size(); ++i)
      if (results[i] == 1 && i != 3) ++expectedFigures;   // step 3 joins step 2's segment
    if (results[2] == -1 && results[3] == 1) ++expectedFigures;   // nothing to join: a figure itself
    std::vector<PathRecord*> figures = Children(d.root());
    EXPECT_EQ(figures.size(), expectedFigures);
    for (PathRecord* r : figures) {
      std::vector<host::POINT> pts = StoredPoints(d.store(), r);
      EXPECT_EQ(pts.size(), r->pointCount);
    }
    d.Release();
    EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
  }
}

}  // namespace
}  // namespace stamp::test
