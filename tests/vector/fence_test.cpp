// The fence: the first closed figure leaves the tree, its children take its place, and its outline
// becomes the edge table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kernel/test_hooks.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

// Upper end first, then the lower one: the left side of a box from 0,0 to 100,50 reads "0,0,0,50".
std::string EdgeText(const FenceEdge& e) {
  return std::to_string(e.x0) + "," + std::to_string(e.y0) + "," + std::to_string(e.x1) + "," +
         std::to_string(e.y1);
}

// The edges lie one behind another from edges[0] on, and edgeCount alone tells where they end.
// With a count of 0 the loop reads none.
std::vector<std::string> Edges(const FenceTable* t) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < t->edgeCount; ++i) out.push_back(EdgeText((&t->edges[0])[i]));
  return out;
}

std::string TableBox(const FenceTable* t) {
  return std::to_string(t->minX) + "," + std::to_string(t->minY) + "," + std::to_string(t->maxX) +
         "," + std::to_string(t->maxY);
}

// Of the four sides only the two upright ones reach the table; horizontal sides give no edge. In
// the tree text a figure's children stand in brackets behind its box, so losing the outer box and
// its brackets shows that both children moved up to the root.
TEST(Fence, RectangleAroundEverythingBecomesTheFenceAndIsNotCut) {
  BareDevice device;
  Polyline(device.get(), {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}});
  Rectangle(device.get(), 10, 10, 20, 20);
  Polyline(device.get(), {{30, 30}, {60, 40}});
  EXPECT_EQ(TreeText(device.root()), "0,0,100,50[10,10,20,20 30,30,60,40]");
  ASSERT_EQ(BuildFence(device.get()), 1);
  EXPECT_EQ(device->fenceBuilt, 1);
  EXPECT_NE(device->fenceHandle, 0);
  EXPECT_EQ(TreeText(device.root()), "10,10,20,20 30,30,60,40");
  const FenceTable* t = device->fence;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TableBox(t), "0,0,100,50");
  std::vector<std::string> edges = Edges(t);
  // Both edges start at y 0 and the table promises no order among equal tops, so the test sorts
  // them before comparing.
  std::sort(edges.begin(), edges.end());
  EXPECT_EQ(edges, (std::vector<std::string>{"0,0,0,50", "100,0,100,50"}));

  RecordedJob job(device.get());
  WriteCutPaths(device.get());
  // The fence's points stay in the chain but are cut by nobody; the figure before it is whole.
  EXPECT_EQ(Joined(job.Take()), "YP050;ZS050;PU10,10;PD20,10,20,20,10,20,10,10PU30,30;PD60,40");
}

// Each side is turned so that its upper end comes first: (30,50) to (0,40) is stored as
// 0,40,30,50. The tops are then 10, 10 and 40, which fixes the place of the last edge only; the
// first two may come in either order.
TEST(Fence, TriangleEdgesSortedByTheirUpperEnd) {
  BareDevice device;
  Polyline(device.get(), {{10, 10}, {30, 50}, {0, 40}, {10, 10}});
  ASSERT_EQ(BuildFence(device.get()), 1);
  const FenceTable* t = device->fence;
  EXPECT_EQ(TableBox(t), "0,10,30,50");
  std::vector<std::string> edges = Edges(t);
  ASSERT_EQ(edges.size(), 3u);
  std::vector<std::string> firstTwo(edges.begin(), edges.begin() + 2);
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(firstTwo, (std::vector<std::string>{"10,10,0,40", "10,10,30,50"}));
  EXPECT_EQ(edges[2], "0,40,30,50");
  EXPECT_TRUE(ListIsEmpty(&device.root()->children));
}

// Only y0 is compared, and a tie answers -1 in place of 0, so callers must not use the result to
// detect equal edges. The zigzag checks the sort on a larger table: neighbouring points differ by
// 37 or 64 in y, so none of its 400 sides is horizontal.
TEST(Fence, EdgeTopCompareOrdersByUpperY) {
  FenceEdge low{0, 5, 0, 9}, high{0, 2, 0, 9}, same{7, 5, 3, 8};
  EXPECT_EQ(EdgeTopCompare(&low, &high), 1);
  EXPECT_EQ(EdgeTopCompare(&high, &low), -1);
  EXPECT_EQ(EdgeTopCompare(&low, &same), -1);   // never 0
  BareDevice device;
  std::vector<host::POINT> zigzag;
  for (int i = 0; i < 400; ++i) zigzag.push_back({int16_t(i), int16_t((i * 37) % 101)});
  zigzag.push_back(zigzag.front());
  Polyline(device.get(), zigzag);
  ASSERT_EQ(BuildFence(device.get()), 1);
  const FenceTable* t = device->fence;
  EXPECT_GT(t->edgeCount, 300);
  for (int32_t i = 1; i < t->edgeCount; ++i) {
    const FenceEdge* e = &t->edges[0];
    EXPECT_LE(e[i - 1].y0, e[i].y0);
    // Strictly less: a horizontal edge, or one stored with its lower end first, would fail here.
    EXPECT_LT(e[i].y0, e[i].y1);
  }
}

// The open line in front is passed over, as only a closed figure can be the fence. The fence's two
// children must land between the two open lines in their old order, and the inner rectangle stays
// below its own parent.
TEST(Fence, ChildrenTakeTheFencesPlaceAmongItsSiblings) {
  BareDevice device;
  Polyline(device.get(), {{0, 5}, {500, 5}});               // open, first
  Rectangle(device.get(), 10, 10, 200, 200);                // the fence
  Rectangle(device.get(), 20, 20, 40, 40);
  Rectangle(device.get(), 22, 22, 30, 30);
  Polyline(device.get(), {{50, 20}, {70, 30}});
  Polyline(device.get(), {{0, 300}, {500, 300}});           // open, last
  EXPECT_EQ(TreeText(device.root()),
            "0,5,500,5 10,10,200,200[20,20,40,40[22,22,30,30] 50,20,70,30] 0,300,500,300");
  ASSERT_EQ(BuildFence(device.get()), 1);
  EXPECT_EQ(TreeText(device.root()),
            "0,5,500,5 20,20,40,40[22,22,30,30] 50,20,70,30 0,300,500,300");
  // A later closed figure never replaces it.
  EXPECT_EQ(BuildFence(device.get()), 0);
}

// Nesting goes by bounding box, so the rectangles sink below an open polyline whose box is
// 0,0,300,300. The search therefore has to go down into children, and the fence's child must
// become the first child of the polyline, not of the root.
TEST(Fence, NestedFenceFirstInPreOrderWithNoSiblingBefore) {
  BareDevice device;
  Polyline(device.get(), {{0, 0}, {300, 300}, {0, 300}});   // open, holds everything
  Rectangle(device.get(), 10, 10, 100, 100);                // closed: into the polyline's box
  Rectangle(device.get(), 20, 20, 30, 30);
  std::string before = TreeText(device.root());
  ASSERT_EQ(BuildFence(device.get()), 1);
  EXPECT_EQ(before, "0,0,300,300[10,10,100,100[20,20,30,30]]");
  EXPECT_EQ(TreeText(device.root()), "0,0,300,300[20,20,30,30]");
}

TEST(Fence, OpenFiguresOnlyGiveNoFence) {
  BareDevice device;
  EXPECT_EQ(BuildFence(device.get()), 0);   // nothing drawn yet
  Polyline(device.get(), {{0, 0}, {10, 10}});
  Polyline(device.get(), {{5, 5}, {10, 10}, {20, 5}});
  Polyline(device.get(), {{40, 10}, {40, 50}});             // waiting segments are no candidates
  // Joined to the segment before, this brings its end back to (40,10), equal to its start, yet it
  // is still no candidate while it waits outside the tree.
  Polyline(device.get(), {{40, 50}, {40, 10}});
  EXPECT_EQ(BuildFence(device.get()), 0);
  EXPECT_EQ(device->fenceBuilt, 0);
  EXPECT_EQ(device->fence, nullptr);
  EXPECT_EQ(Children(device.root()).size(), 2u);
}

// Tree order decides, not the order of drawing: the rectangle captured second has the smaller minX
// and comes first. The other one stays in the tree as a figure to be cut.
TEST(Fence, OfTwoClosedFiguresSideBySideTheFirstInOrderIsTheFence) {
  BareDevice device;
  Rectangle(device.get(), 200, 10, 300, 100);
  Rectangle(device.get(), 10, 10, 100, 100);   // first by key (smaller minX)
  ASSERT_EQ(BuildFence(device.get()), 1);
  EXPECT_EQ(TableBox(device->fence), "10,10,100,100");
  EXPECT_EQ(TreeText(device.root()), "200,10,300,100");
}

TEST(Fence, TableThatCannotBeAllocatedLeavesTheTreeAsItWas) {
  long live = host::LiveBlockCount();
  {
    BareDevice device;
    Rectangle(device.get(), 0, 0, 100, 100);
    Rectangle(device.get(), 10, 10, 20, 20);
    std::string before = TreeText(device.root());
    // Makes the very next allocation fail, which is the one for the table; 0 switches the failure
    // off again. A failed build must leave fenceBuilt at 0, or the later attempt would be refused.
    host::FailAllocationAfter(1);
    EXPECT_EQ(BuildFence(device.get()), 0);
    host::FailAllocationAfter(0);
    EXPECT_EQ(device->fenceBuilt, 0);
    EXPECT_EQ(device->fenceHandle, 0);
    EXPECT_EQ(TreeText(device.root()), before);
    {
      RecordedJob job(device.get());   // never built: the figure is cut, not lost
      WriteCutPaths(device.get());
      EXPECT_EQ(Joined(job.Take()),
                "YP050;ZS050;PU10,10;PD20,10,20,20,10,20,10,10PU0,0;PD100,0,100,100,0,100,0,0");
    }
    EXPECT_EQ(BuildFence(device.get()), 1);   // the next band tries again
    EXPECT_EQ(TreeText(device.root()), "10,10,20,20");
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// A single point counts as closed, so it is taken as the fence. A result of 1 therefore does not
// promise any edges, and code reading the table must cope with edgeCount 0.
TEST(Fence, SinglePointClosedFigureGivesATableWithoutEdges) {
  BareDevice device;
  Polyline(device.get(), {{7, 7}});
  ASSERT_EQ(BuildFence(device.get()), 1);
  EXPECT_EQ(device->fence->edgeCount, 0);
  EXPECT_EQ(TableBox(device->fence), "7,7,7,7");
}

TEST(Fence, ReleaseFreesTheTable) {
  long live = host::LiveBlockCount();
  BareDevice device;
  Rectangle(device.get(), 0, 0, 10, 10);
  ASSERT_EQ(BuildFence(device.get()), 1);
  ReleaseFence(device.get());
  EXPECT_EQ(device->fence, nullptr);
  EXPECT_EQ(device->fenceHandle, 0);
  // As BuildFence refuses once this flag is set, releasing the table does not let another closed
  // figure be taken out of the tree as a second fence.
  EXPECT_EQ(device->fenceBuilt, 1);   // never cleared again
  // Released by hand because the device is still in scope when the blocks are counted, and the
  // starting count was read before it existed.
  device.Release();
  EXPECT_EQ(host::LiveBlockCount(), live);
}

}  // namespace
}  // namespace stamp::test
