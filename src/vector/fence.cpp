// The fence: the first closed figure is not cut but becomes the outline that bounds the raster.
//
//   tree before:  parent ── x ── F ── y          F the first closed figure (pre-order)
//                                └── f1, f2
//   tree after:   parent ── x ── f1 ── f2 ── y   F's children take its place, in order
//
// F's outline becomes a FenceTable: one edge per non-horizontal side, upper end first, sorted by
// the upper end's y. F's record is freed; its points stay in the block chain, owned by no figure,
// and are never cut.
//
// The table is allocated before F leaves the tree. When it cannot be had, the tree is left as it
// was, no table exists, fenceBuilt stays 0 and the next NEXTBAND tries again; should memory never
// come, F stays in the tree and is cut like any other figure instead of being lost.
#include <algorithm>
#include <cstddef>

#include "vector/sibling_index.h"
#include "vector/vector_internal.h"

namespace stamp {

int32_t FindFirstClosed(PathRecord* record, int /*depth*/, void* context) {
  if (record->parent == nullptr || record->closed == 0) return 0;
  *static_cast<PathRecord**>(context) = record;
  return 1;
}

int16_t EdgeTopCompare(const FenceEdge* a, const FenceEdge* b) { return a->y0 > b->y0 ? 1 : -1; }

namespace {

// Moves the fence's children into its place and takes it out of the tree.
void TakeOutOfTree(PathRecord* fence) {
  ForgetSiblingIndexes();   // the lists change here behind the indexes' back
  PathRecord* parent = fence->parent;
  PathRecord* noted = PrevSibling(fence);
  ListUnlink(&fence->link);
  for (ListLink* l = fence->children.next; l != &fence->children;) {
    ListLink* next = l->next;
    PathRecord* child = RecordOf(ListUnlink(l));
    AddChildAfter(parent, noted, child);   // a null noted sibling puts it first
    noted = child;
    l = next;
  }
}

// Stores the sides of the fence's outline; returns how many.
int32_t CollectEdges(const PathRecord* fence, PathStore* store, FenceEdge* edges, int32_t room) {
  int32_t stored = 0;
  PointBlock* block = fence->firstBlock;
  uint32_t index = fence->firstIndex;
  bool havePrevious = false;
  int32_t qx = 0, qy = 0;
  for (uint32_t visited = 0; visited < fence->pointCount && block != nullptr; ++visited) {
    const PointBlock::Slot* next = NextStoredSlot(store, block, index);
    if (next == nullptr) break;
    const PointBlock::Slot& slot = *next;
    int32_t px = int32_t(slot.x & ~kStartMark);
    int32_t py = slot.y;
    if (havePrevious && qy != py && stored < room) {
      FenceEdge& e = edges[stored++];
      if (qy < py)
        e = FenceEdge{qx, qy, px, py};
      else
        e = FenceEdge{px, py, qx, qy};
    }
    havePrevious = true;
    qx = px;
    qy = py;
  }
  return stored;
}

}  // namespace

int16_t BuildFence(DeviceRecord* device) {
  if (device == nullptr || device->fenceBuilt != 0 || device->paths.blocks.next == nullptr) return 0;
  PathStore* store = &device->paths;
  PathRecord* fence = nullptr;
  if (WalkPreOrder(&store->root, FindFirstClosed, 0, &fence) != 1 || fence == nullptr) return 0;

  // Room for pointCount - 1 edges, and never less than one so the table is always whole.
  uint32_t room = fence->pointCount > 1 ? fence->pointCount - 1 : 1;
  uint32_t bytes = uint32_t(offsetof(FenceTable, edges)) + room * uint32_t(sizeof(FenceEdge));
  host::HANDLE16 handle;
  auto* table = static_cast<FenceTable*>(AllocLockedBlock(bytes, &handle));
  if (table == nullptr) return 0;

  TakeOutOfTree(fence);
  table->minX = fence->minX;
  table->minY = fence->minY;
  table->maxX = fence->maxX;
  table->maxY = fence->maxY;
  table->edgeCount = int32_t(fence->pointCount > 0 ? fence->pointCount - 1 : 0);
  FenceEdge* edges = &table->edges[0];
  int32_t stored = CollectEdges(fence, store, edges, int32_t(room));
  FreePathRecord(fence);
  table->edgeCount = stored;
  // Ascending upper y; edges that start at the same height keep no defined order.
  std::sort(edges, edges + stored,
            [](const FenceEdge& a, const FenceEdge& b) { return EdgeTopCompare(&b, &a) > 0; });
  device->fenceHandle = handle;
  device->fence = table;
  device->fenceBuilt = 1;
  return 1;
}

void ReleaseFence(DeviceRecord* device) {
  if (device == nullptr || device->fenceHandle == 0) return;
  FreeLockedBlock(device->fenceHandle);
  device->fenceHandle = 0;
  device->fence = nullptr;
}

}  // namespace stamp
