// Lists, tree operations and the two walks, on records made by the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vector_fixture.h"

namespace stamp::test {
namespace {

// Builds small trees by hand and checks the links and the exact order in which the walks reach
// each record. Make labels a record through minX, the AddChild functions hang it under a parent,
// and Label or Record turns what is found into text to compare. Here liveAtStart is taken after
// the device is made, so a test that ends at the same count has freed every record it added.
struct Tree : ::testing::Test {
  BareDevice device;
  long liveAtStart = host::LiveBlockCount();

  // A record labelled by its minX.
  PathRecord* Make(int16_t label) {
    PathRecord* r = NewPathRecord(device.store(), nullptr, 0);
    EXPECT_NE(r, nullptr);
    r->minX = label;
    return r;
  }
};

std::string Label(const PathRecord* r) { return std::to_string(r->minX); }

struct Visit {
  std::vector<std::string> seen;
  int16_t stopAt = -1000;
};

// The visitor for both walks: it notes label and depth, such as "4@2", and returns 7 at the record
// to stop at. The root is told by its null parent, since it carries no label and its minX must not
// be matched.
int32_t Record(PathRecord* r, int depth, void* context) {
  auto* v = static_cast<Visit*>(context);
  v->seen.push_back((r->parent ? Label(r) : std::string("root")) + "@" + std::to_string(depth));
  return r->parent != nullptr && r->minX == v->stopAt ? 7 : 0;
}

TEST_F(Tree, ListsInsertUnlinkAndReportEmptiness) {
  ListLink head, a, b, c;
  ListInit(&head);
  EXPECT_TRUE(ListIsEmpty(&head));
  // In an empty list head.prev is the head itself, so the same call appends to an empty list and
  // to a filled one.
  ListInsertAfter(&a, head.prev);   // append
  ListInsertAfter(&c, head.prev);   // append
  ListInsertAfter(&b, &a);
  EXPECT_FALSE(ListIsEmpty(&head));
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.next, &head);
  EXPECT_EQ(head.prev, &c);
  EXPECT_EQ(c.prev, &b);
  EXPECT_EQ(ListUnlink(&b), &b);
  // An unlinked node points to itself and keeps no pointer to its old neighbours.
  EXPECT_EQ(b.next, &b);
  EXPECT_EQ(b.prev, &b);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.prev, &a);
  ListUnlink(&a);
  ListUnlink(&c);
  EXPECT_TRUE(ListIsEmpty(&head));
}

TEST_F(Tree, ChildrenGoFirstLastAndAfterASibling) {
  PathRecord* root = device.root();
  PathRecord *r1 = Make(1), *r2 = Make(2), *r3 = Make(3), *r4 = Make(4);
  AddChildLast(root, r2);        // into an empty list
  AddChildFirst(root, r1);
  AddChildLast(root, r4);
  AddChildAfter(root, r2, r3);
  EXPECT_EQ(TreeText(root, Label), "1 2 3 4");
  EXPECT_EQ(PrevSibling(r1), nullptr);
  EXPECT_EQ(PrevSibling(r3), r2);
  EXPECT_EQ(PrevSibling(nullptr), nullptr);
  PathRecord* r5 = Make(5);
  // A null sibling means the front. It pairs with PrevSibling, which gives null for a first child,
  // so adding after PrevSibling(p) puts a record right before p in either case.
  AddChildAfter(root, nullptr, r5);
  EXPECT_EQ(TreeText(root, Label), "5 1 2 3 4");
  EXPECT_EQ(r5->parent, root);
}

TEST_F(Tree, WalksVisitInTheirOrderWithDepths) {
  // root ── 1 ── 2 ── 3
  //         └ 4   └ 5 ── 6
  PathRecord* root = device.root();
  PathRecord *r1 = Make(1), *r2 = Make(2), *r3 = Make(3), *r4 = Make(4), *r5 = Make(5),
             *r6 = Make(6);
  AddChildLast(root, r1);
  AddChildLast(root, r2);
  AddChildLast(root, r3);
  AddChildLast(r1, r4);
  AddChildLast(r2, r5);
  AddChildLast(r5, r6);

  Visit pre;
  EXPECT_EQ(WalkPreOrder(root, Record, 0, &pre), 0);
  EXPECT_EQ(pre.seen, (std::vector<std::string>{"root@0", "1@1", "4@2", "2@1", "5@2", "6@3", "3@1"}));

  Visit post;
  // The start depth is added to each level: the root reports 10, and record 6, three levels down,
  // reports 13.
  EXPECT_EQ(WalkPostOrder(root, Record, 10, &post), 0);
  EXPECT_EQ(post.seen,
            (std::vector<std::string>{"4@12", "1@11", "6@13", "5@12", "2@11", "3@11", "root@10"}));
}

TEST_F(Tree, ANonZeroResultEndsTheWalkAndIsReturned) {
  PathRecord* root = device.root();
  PathRecord *r1 = Make(1), *r2 = Make(2), *r3 = Make(3);
  AddChildLast(root, r1);
  AddChildLast(root, r2);
  AddChildLast(r2, r3);

  Visit pre;
  pre.stopAt = 2;
  EXPECT_EQ(WalkPreOrder(root, Record, 0, &pre), 7);
  EXPECT_EQ(pre.seen, (std::vector<std::string>{"root@0", "1@1", "2@1"}));

  Visit post;
  post.stopAt = 3;
  EXPECT_EQ(WalkPostOrder(root, Record, 0, &post), 7);
  // Record 3 is a child of 2 and comes before it here, so the stop leaves out both 2 and the root.
  EXPECT_EQ(post.seen, (std::vector<std::string>{"1@1", "3@2"}));

  // A visitor that stops at the root sees no child.
  auto stopAtRoot = [](PathRecord*, int, void* c) -> int32_t {
    ++*static_cast<int*>(c);
    return 1;
  };
  int calls = 0;
  EXPECT_EQ(WalkPreOrder(root, stopAtRoot, 0, &calls), 1);
  EXPECT_EQ(calls, 1);
}

TEST_F(Tree, PostOrderOfALeafVisitsItOnce) {
  PathRecord* r1 = Make(1);
  AddChildLast(device.root(), r1);
  Visit post;
  // The walk starts at a record that has a parent and must end there rather than climb on to the
  // root. Depth counts from the starting record, hence 0.
  WalkPostOrder(r1, Record, 0, &post);
  EXPECT_EQ(post.seen, (std::vector<std::string>{"1@0"}));
}

TEST_F(Tree, PostOrderVisitorMayFreeTheRecordItIsGiven) {
  PathRecord* root = device.root();
  for (int16_t i = 1; i <= 4; ++i) AddChildLast(root, Make(i));
  AddChildLast(Children(root)[1], Make(20));
  AddChildLast(Children(root)[1], Make(21));
  // The walk may not read a record after its visitor returns, so it needs the next step
  // beforehand. Children come first: 20 and 21 are gone before 2 is freed. The root is handed over
  // last, and FreePathRecord leaves it in place.
  auto freeIt = [](PathRecord* r, int, void*) -> int32_t {
    FreePathRecord(r);
    return 0;
  };
  EXPECT_EQ(WalkPostOrder(root, freeIt, 0, nullptr), 0);
  EXPECT_TRUE(ListIsEmpty(&root->children));
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);   // the root itself is never freed
}

TEST_F(Tree, DeepNestingNeedsNoMachineStack) {
  constexpr int kDepth = 20000;
  PathRecord* parent = device.root();
  for (int i = 0; i < kDepth; ++i) {
    PathRecord* r = Make(int16_t(i % 30000));
    // Each record becomes the only child of the one before, giving a chain of 20000 levels. The
    // labels stay below 30000 and so fit in 16 bits.
    AddChildFirst(parent, r);
    parent = r;
  }
  struct Depths {
    int maxDepth = 0;
    long visits = 0;
  } d;
  auto note = [](PathRecord*, int depth, void* c) -> int32_t {
    auto* x = static_cast<Depths*>(c);
    ++x->visits;
    if (depth > x->maxDepth) x->maxDepth = depth;
    return 0;
  };
  Depths post;
  // Both walks and the release run on the small stack, where one call frame per level would run
  // out; building the chain needs no such limit because it is a plain loop.
  RunOnSmallStack([&] {
    EXPECT_EQ(WalkPreOrder(device.root(), note, 0, &d), 0);
    EXPECT_EQ(WalkPostOrder(device.root(), note, 0, &post), 0);
    device.Release();   // frees the chain without recursion
  });
  EXPECT_EQ(d.maxDepth, kDepth);
  // One more visit than the depth, because the root is visited too, at depth 0.
  EXPECT_EQ(d.visits, kDepth + 1);
  EXPECT_EQ(post.visits, kDepth + 1);
  EXPECT_EQ(host::LiveBlockCount(), liveAtStart);
}

}  // namespace
}  // namespace stamp::test
