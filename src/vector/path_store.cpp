// The path store: points in a chain of PointBlocks, one PathRecord per figure, segment links.
//
//   blocks:  [PointBlock 0: 2048 slots] <-> [PointBlock 1] <-> ... <-> [last: always a free slot]
//   a figure: slots from (firstBlock, firstIndex) on, across blocks, up to the next start mark
//
// Every block, record and link is one zero-initialised fixed global block, locked for its life and
// owned by the device record until DISABLE.
//
// Decisions kept here:
// - x below 0 is stored as 0 (x never exceeds 32767 in a signed 16-bit point): bit 15 of a stored x
//   is the start mark, and a negative x would set it. A figure's first point is therefore never
//   (-1, -1), the value lastPoint is reset to, so every figure's first point is stored and marked.
// - When the block after a full one cannot be had, the last block stays full. The next StorePoint
//   tries to append a block again; failing that, it drops the point, leaves lastPoint alone and
//   returns kPointDropped, so the capture can give the figure up instead of writing past a block.
// - The store serves the one document of its device record and is emptied only by DISABLE.
// - DISABLE without ENDDOC finds vertical segments still pending: their links and their records
//   are freed too, so nothing the record owns outlives it.
#include "vector/sibling_index.h"
#include "vector/vector_internal.h"

namespace stamp {

void InitPathStore(PathStore* store) {
  ListInit(&store->blocks);
  ListInit(&store->root.link);
  ListInit(&store->root.children);
  ListInit(&store->verticalSegments);
  store->root.parent = nullptr;
  store->lastPoint = host::POINT{-1, -1};
}

int16_t NewPointBlock(PathStore* store) {
  host::HANDLE16 handle;
  auto* block = static_cast<PointBlock*>(AllocLockedBlock(sizeof(PointBlock), &handle));
  if (block == nullptr) return 0;
  block->handle = handle;
  block->count = 0;
  ListInsertAfter(&block->link, store->blocks.prev);
  return 1;
}

host::POINT StoredPoint(host::POINT point) {
  if (point.x < 0) point.x = 0;
  return point;
}

int16_t StorePoint(PathStore* store, host::POINT point, bool start) {
  point = StoredPoint(point);
  if (point.x == store->lastPoint.x && point.y == store->lastPoint.y) return 0;
  if (ListIsEmpty(&store->blocks) || BlockOf(store->blocks.prev)->count >= kPointsPerBlock) {
    if (NewPointBlock(store) == 0) return kPointDropped;
  }
  store->lastPoint = point;
  PointBlock* last = BlockOf(store->blocks.prev);
  PointBlock::Slot& slot = last->points[last->count];
  slot.x = uint16_t(uint16_t(point.x) | (start ? kStartMark : 0));
  slot.y = point.y;
  ++last->count;
  // Keeps a free slot at the end of the chain; a failure here is retried by the next store.
  if (last->count == kPointsPerBlock) NewPointBlock(store);
  return 1;
}

PointBlock::Slot* LastStoredSlot(PathStore* store, PointBlock** block, uint16_t* index) {
  for (ListLink* l = store->blocks.prev; l != &store->blocks; l = l->prev) {
    PointBlock* b = BlockOf(l);
    if (b->count == 0) continue;
    *block = b;
    *index = uint16_t(b->count - 1);
    return &b->points[b->count - 1];
  }
  return nullptr;
}

PathRecord* NewPathRecord(PathStore* store, const host::POINT* points, int16_t count) {
  host::HANDLE16 handle;
  auto* record = static_cast<PathRecord*>(AllocLockedBlock(sizeof(PathRecord), &handle));
  if (record == nullptr) return nullptr;
  record->handle = handle;
  ListInit(&record->children);
  ListInit(&record->link);
  record->parent = nullptr;
  if (!ListIsEmpty(&store->blocks)) {
    PointBlock* last = BlockOf(store->blocks.prev);
    // A full last block (its successor could not be had) holds no slot for the next point; the
    // capture then finds the first point where it was actually stored.
    if (last->count < kPointsPerBlock) {
      record->firstBlock = last;
      record->firstIndex = last->count;
    }
  }
  record->minX = 32767;
  record->minY = 32767;
  record->maxX = -32767;
  record->maxY = -32767;
  record->pointCount = 0;
  record->closed = 0;
  if (points != nullptr && count > 0)
    record->closed = (points[0].x == points[count - 1].x && points[0].y == points[count - 1].y) ? 1 : 0;
  return record;
}

void DiscardPathRecord(PathRecord* record) {
  if (record == nullptr || record->handle == 0) return;
  ListUnlink(&record->link);
  FreeLockedBlock(record->handle);
}

void FreePathRecord(PathRecord* record) {
  if (record == nullptr || record->parent == nullptr) return;
  ForgetSiblingIndexes();   // no index may outlive a record it names
  DiscardPathRecord(record);
}

SegmentLink* AddSegmentLink(PathStore* store, PathRecord* record) {
  host::HANDLE16 handle;
  auto* link = static_cast<SegmentLink*>(AllocLockedBlock(sizeof(SegmentLink), &handle));
  if (link == nullptr) return nullptr;
  link->handle = handle;
  link->figure = record;
  ListInsertAfter(&link->link, store->verticalSegments.prev);
  return link;
}

void FreeSegmentLink(SegmentLink* link) {
  if (link == nullptr) return;
  ListUnlink(&link->link);
  FreeLockedBlock(link->handle);
}

namespace {

// Frees every record below the root in the order of a post-order walk (children first, siblings
// in order). It walks by the parent links and needs no memory, so DISABLE cannot fail part way.
void FreeTree(PathRecord* root) {
  PathRecord* node = root;
  for (;;) {
    while (!ListIsEmpty(&node->children)) node = RecordOf(node->children.next);
    if (node == root) return;
    PathRecord* parent = node->parent;
    FreePathRecord(node);   // unlinks it: the parent's next child, if any, is now its first
    node = parent;
  }
}

}  // namespace

void ReleasePathStore(DeviceRecord* device) {
  if (device == nullptr) return;
  PathStore* store = &device->paths;
  // Nothing to release in a record that never had its store set up.
  if (store->blocks.next == nullptr) return;
  for (ListLink* l = store->blocks.next; l != &store->blocks;) {
    ListLink* next = l->next;
    FreeLockedBlock(BlockOf(l)->handle);
    l = next;
  }
  ListInit(&store->blocks);
  if (!ListIsEmpty(&store->root.children)) FreeTree(&store->root);
  for (ListLink* l = store->verticalSegments.next; l != &store->verticalSegments;) {
    ListLink* next = l->next;
    SegmentLink* link = SegmentOf(l);
    DiscardPathRecord(link->figure);
    FreeSegmentLink(link);
    l = next;
  }
}

}  // namespace stamp
