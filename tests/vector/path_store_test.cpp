// The path store: point blocks, repeats, start marks, records and links, and what DISABLE frees.
#include <gtest/gtest.h>

#include "platform/kernel/test_hooks.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

// Runs the store's functions against a device with no job behind it and compares block counts,
// indexes and marks with values worked out by hand. The tests share one store per case: Fill
// brings it near a block boundary, then StorePoint, NewPathRecord or Polyline is called and
// Block(n) looks at the result. liveAtStart stands before device because members are initialized
// in that order, so the leak checks compare with the count from before the device existed.
struct Store : ::testing::Test {
  long liveAtStart = host::LiveBlockCount();
  BareDevice device;
  PathStore* store = device.store();

  // The cast needs the list link to be the block's first member. The list is circular, so an n
  // past the end comes back to the head, which is no block; the tests check BlockCount first where
  // the number of blocks is in question.
  PointBlock* Block(int n) {
    ListLink* l = store->blocks.next;
    while (n-- > 0) l = l->next;
    return reinterpret_cast<PointBlock*>(l);
  }
  // Neighbouring points differ, so none is dropped as a repeat and the block count grows by
  // exactly the number asked for. Numbering restarts at (0,0) in each call: after 2047 points the
  // last is (46,2), so a following Fill(1) still stores its point.
  void Fill(int points) {
    for (int i = 0; i < points; ++i) StorePoint(store, {int16_t(i % 1000), int16_t(i / 1000)}, false);
  }
};

TEST_F(Store, RepeatedPointIsStoredOnce) {
  EXPECT_EQ(StorePoint(store, {3, 4}, true), 1);
  EXPECT_EQ(StorePoint(store, {3, 4}, false), 0);
  EXPECT_EQ(Block(0)->count, 1);
  EXPECT_EQ(StorePoint(store, {5, 6}, false), 1);
  // Only the last stored point is compared, so (3,4) is kept again once (5,6) lies between.
  EXPECT_EQ(StorePoint(store, {3, 4}, false), 1);
  ASSERT_EQ(Block(0)->count, 3);
  EXPECT_EQ(Block(0)->points[0].x, 3 | kStartMark);
  EXPECT_EQ(Block(0)->points[1].x, 5);
  EXPECT_EQ(Block(0)->points[2].x, 3);
  EXPECT_EQ(Block(0)->points[2].y, 4);
}

TEST_F(Store, NegativeXIsKeptAtZeroAndNeverTakesTheStartMark) {
  EXPECT_EQ(StorePoint(store, {-1, -1}, false), 1);   // not taken for the reset lastPoint
  EXPECT_EQ(StorePoint(store, {-300, 7}, false), 1);
  // The comparison uses the kept form: -300 became 0, so (0,7) equals lastPoint and nothing is
  // stored. Only x is raised to zero; the y of -1 stays.
  EXPECT_EQ(StorePoint(store, {0, 7}, false), 0);     // same point once kept
  EXPECT_EQ(Block(0)->points[0].x, 0);
  EXPECT_EQ(Block(0)->points[0].y, -1);
  EXPECT_EQ(Block(0)->points[1].x, 0);
  EXPECT_EQ(store->lastPoint.x, 0);
}

TEST_F(Store, TheLastBlockAlwaysKeepsAFreeSlot) {
  Fill(kPointsPerBlock - 1);
  EXPECT_EQ(BlockCount(store), 1);
  Fill(1);   // the 2048th point: the next block is appended at once
  EXPECT_EQ(BlockCount(store), 2);
  EXPECT_EQ(Block(0)->count, kPointsPerBlock);
  EXPECT_EQ(Block(1)->count, 0);
}

TEST_F(Store, RecordMadeBeforeAnyBlockHasNoFirstBlock) {
  host::POINT pts[3] = {{1, 1}, {5, 1}, {1, 1}};
  PathRecord* r = NewPathRecord(store, pts, 3);
  ASSERT_NE(r, nullptr);
  // A record notes where its next point will go, not where a point already is. With no block there
  // is nothing to name, while after one stored point the second record gets index 1. Closed comes
  // from comparing the first and last of the points passed in: (1,1) to (1,1) is closed, and (1,1)
  // to (5,1) is not.
  EXPECT_EQ(r->firstBlock, nullptr);
  EXPECT_EQ(r->closed, 1);
  EXPECT_EQ(r->pointCount, 0u);
  // The box starts inside out, so the first point taken into it sets both the minimum and the
  // maximum.
  EXPECT_EQ(BoxText(r), "32767,32767,-32767,-32767");
  StorePoint(store, {9, 9}, true);
  PathRecord* s = NewPathRecord(store, pts, 2);
  EXPECT_EQ(s->firstBlock, Block(0));
  EXPECT_EQ(s->firstIndex, 1);
  EXPECT_EQ(s->closed, 0);
  DiscardPathRecord(r);
  DiscardPathRecord(s);
}

TEST_F(Store, FailedBlockAfterAFullOneDropsPointsWithoutWritingPastIt) {
  Fill(kPointsPerBlock - 1);
  host::FailAllocationAfter(1);   // the block that should follow the full one
  // The point itself still fits in the last slot, so the call reports success although the block
  // after it could not be made.
  EXPECT_EQ(StorePoint(store, {7000, 1}, false), 1);
  host::FailAllocationAfter(0);
  ASSERT_EQ(BlockCount(store), 1);
  EXPECT_EQ(Block(0)->count, kPointsPerBlock);

  host::FailAllocationAfter(1);   // the retry fails too: the point is dropped
  EXPECT_EQ(StorePoint(store, {7001, 1}, true), kPointDropped);
  // A dropped point must not become lastPoint, or the same point sent again would pass for a
  // repeat and be lost.
  EXPECT_EQ(store->lastPoint.x, 7000);
  EXPECT_EQ(BlockCount(store), 1);
  host::FailAllocationAfter(0);

  EXPECT_EQ(StorePoint(store, {7002, 1}, true), 1);   // memory is back
  ASSERT_EQ(BlockCount(store), 2);
  EXPECT_EQ(Block(1)->count, 1);
  EXPECT_EQ(Block(1)->points[0].x, 7002 | kStartMark);
}

TEST_F(Store, RecordAfterAFullBlockFindsItsFirstPointInTheNextOne) {
  // These lines leave one full block and no successor. Index 2048 of Block(0) would be past its
  // end, so the record has to wait for the new block and start at index 0 there.
  Fill(kPointsPerBlock - 1);
  host::FailAllocationAfter(1);
  Fill(1);
  host::FailAllocationAfter(0);
  ASSERT_EQ(Polyline(device.get(), {{10, 10}, {20, 30}, {40, 10}}), 1);
  PathRecord* r = Children(device.root()).at(0);
  ASSERT_EQ(BlockCount(store), 2);
  EXPECT_EQ(r->firstBlock, Block(1));
  EXPECT_EQ(r->firstIndex, 0);
  EXPECT_EQ(PointsText(StoredPoints(store, r)), "(10,10) (20,30) (40,10)");
}

TEST_F(Store, FigureStartingInTheLastSlotContinuesInTheNextBlock) {
  Fill(kPointsPerBlock - 1);
  ASSERT_EQ(Polyline(device.get(), {{100, 100}, {200, 150}, {300, 100}}), 1);
  PathRecord* r = Children(device.root()).at(0);
  EXPECT_EQ(r->firstBlock, Block(0));
  // 2047 points fill slots 0 to 2046, so the figure's first point takes slot 2047 and the other
  // two go to the next block. StoredPoints has to cross that boundary by the block chain to read
  // all three.
  EXPECT_EQ(r->firstIndex, kPointsPerBlock - 1);
  EXPECT_EQ(Block(1)->points[0].x, 200);
  EXPECT_EQ(PointsText(StoredPoints(store, r)), "(100,100) (200,150) (300,100)");
  EXPECT_EQ(r->pointCount, 3u);
}

TEST_F(Store, FreePathRecordLeavesTheRootAlone) {
  FreePathRecord(device.root());
  FreePathRecord(nullptr);
  EXPECT_EQ(device.root()->parent, nullptr);
  EXPECT_TRUE(ListIsEmpty(&device.root()->children));
}

TEST_F(Store, SegmentLinksKeepCaptureOrder) {
  PathRecord* a = NewPathRecord(store, nullptr, 0);
  PathRecord* b = NewPathRecord(store, nullptr, 0);
  SegmentLink* la = AddSegmentLink(store, a);
  SegmentLink* lb = AddSegmentLink(store, b);
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(store->verticalSegments.next, &la->link);
  EXPECT_EQ(la->link.next, &lb->link);
  EXPECT_EQ(lb->figure, b);
  // Freeing a link takes it out of the list but leaves its figure alive, which is why both records
  // are discarded separately below.
  FreeSegmentLink(la);
  EXPECT_EQ(store->verticalSegments.next, &lb->link);
  FreeSegmentLink(lb);
  EXPECT_TRUE(ListIsEmpty(&store->verticalSegments));
  DiscardPathRecord(a);
  DiscardPathRecord(b);
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
}

TEST_F(Store, ReleaseFreesBlocksTreeAndPendingSegments) {
  // Three full blocks, plus the empty one appended when the third fills.
  Fill(3 * kPointsPerBlock);
  Rectangle(device.get(), 0, 0, 100, 100);
  Rectangle(device.get(), 10, 10, 20, 20);
  Polyline(device.get(), {{5, 5}, {50, 60}});
  Polyline(device.get(), {{30, 5}, {30, 60}});   // waits as a vertical segment: no ENDDOC comes
  EXPECT_EQ(SegmentCount(store), 1);
  EXPECT_GT(host::LiveBlockCount(), liveAtStart);
  device.Release();
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
  EXPECT_TRUE(ListIsEmpty(&store->blocks));
  device.Release();   // a second release finds nothing left
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
}

TEST_F(Store, EveryAllocationOfNewBlockRecordAndLinkMayFail) {
  host::FailAllocationAfter(1);
  EXPECT_EQ(NewPointBlock(store), 0);
  EXPECT_TRUE(ListIsEmpty(&store->blocks));
  host::FailAllocationAfter(1);
  EXPECT_EQ(NewPathRecord(store, nullptr, 0), nullptr);
  // The failure is not switched off before this call, so the record can be made only because the
  // armed failure was used up by the call before.
  PathRecord* r = NewPathRecord(store, nullptr, 0);
  host::FailAllocationAfter(1);
  EXPECT_EQ(AddSegmentLink(store, r), nullptr);
  EXPECT_TRUE(ListIsEmpty(&store->verticalSegments));
  host::FailAllocationAfter(0);
  DiscardPathRecord(r);
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
}

}  // namespace
}  // namespace stamp::test
