// Pre-order and post-order walks of the nesting tree.
//
// The walks keep their path in a heap vector instead of recursing, so a page of thousands of
// nested figures costs a few bytes per level and no machine stack. Visiting order and the moments
// at which links are read are those of the plain recursive walk:
//   pre-order:  visit the record; then each child's walk, the next child read only after the walk
//               of the one before has returned;
//   post-order: for each child, the following child is read first and then the child's walk runs;
//               then visit the record. Since nothing of a child is read after its visit, the
//               visitor may free the record it is given.
// A non-zero visitor result ends a walk and is its result.
#include <new>
#include <vector>

#include "vector/vector_internal.h"

namespace stamp {
namespace {

constexpr size_t kInitialLevels = 64;

struct PreFrame {
  PathRecord* record;
  ListLink* child;   // child whose walk ran last; null before the first
};

struct PostFrame {
  PathRecord* record;
  ListLink* next;    // child whose walk comes next, read before the previous one descended
  int depth;
};

}  // namespace

int32_t WalkPreOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context) {
  if (record == nullptr || visitor == nullptr) return 0;
  int32_t result = visitor(record, depth, context);
  if (result != 0) return result;
  try {
    std::vector<PreFrame> path;
    path.reserve(kInitialLevels);
    path.push_back({record, nullptr});
    while (!path.empty()) {
      PreFrame& top = path.back();
      ListLink* next = top.child != nullptr ? top.child->next : top.record->children.next;
      if (next == &top.record->children) {
        path.pop_back();
        continue;
      }
      top.child = next;
      PathRecord* child = RecordOf(next);
      int childDepth = depth + int(path.size());
      result = visitor(child, childDepth, context);
      if (result != 0) return result;
      path.push_back({child, nullptr});
    }
  } catch (const std::bad_alloc&) {
    return kWalkNoMemory;
  }
  return result;
}

int32_t WalkPostOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context) {
  if (record == nullptr || visitor == nullptr) return 0;
  try {
    std::vector<PostFrame> path;
    path.reserve(kInitialLevels);
    path.push_back({record, record->children.next, depth});
    for (;;) {
      PostFrame& top = path.back();
      if (top.next == &top.record->children) {
        PathRecord* done = top.record;
        int doneDepth = top.depth;
        path.pop_back();
        int32_t result = visitor(done, doneDepth, context);
        if (result != 0 || path.empty()) return result;
        continue;
      }
      PathRecord* child = RecordOf(top.next);
      top.next = child->link.next;
      int childDepth = top.depth + 1;
      path.push_back({child, child->children.next, childDepth});
    }
  } catch (const std::bad_alloc&) {
    return kWalkNoMemory;
  }
}

}  // namespace stamp
