// Nesting and order of figures.
//
// Every captured figure is placed into a tree by its box as it arrives:
//
//   root ── A (closed) ── a1, a2        a figure within a closed figure's box is its child;
//        ── B (open)                    siblings stand by key (minY, minX, maxY, maxX);
//        ── C (closed) ── c1 ── c11     a closed arrival gathers the siblings within its box.
//
// InsertFigure(parent, R) walks down while R lies within a sibling (a tail step, done as a loop).
// A sibling P that R gathers while R already has children must itself be inserted into R, which
// only ever touches R's subtree, never the lists the walk is going through. Such insertions are
// therefore put off: P waits on a pending list, with its parent field naming R, and runs after the
// current placement, in the same order as nested calls would have run them (an insertion's own
// put-off insertions come before those put off earlier). The pending list reuses P's own sibling
// link, so nesting of any depth costs no memory and no machine stack.
//
// A record with many children keeps an index of them (sibling_index.h): the first sibling that
// holds R, the siblings R gathers and the last sibling whose key is not smaller come from it,
// block by block, instead of from a visit of every sibling; they are the same siblings.
#include <memory>

#include "vector/sibling_index.h"
#include "vector/vector_internal.h"

namespace stamp {
namespace {

bool BoxWithin(const PathRecord* inner, const PathRecord* outer) {
  return outer->minX <= inner->minX && outer->minY <= inner->minY && inner->maxX <= outer->maxX &&
         inner->maxY <= outer->maxY;
}

int16_t Order(int16_t a, int16_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Takes sibling out of parent's children into record: as record's first child when it has none
// yet, else onto the pending list after *cursor.
void Gather(PathRecord* parent, const std::shared_ptr<SiblingIndex>& index, PathRecord* record,
            PathRecord* sibling, ListLink** cursor) {
  if (index != nullptr)
    index->Unlinking(sibling);
  else
    SiblingUnlinking(parent, sibling);
  ListUnlink(&sibling->link);
  if (ListIsEmpty(&record->children)) {
    AddChildFirst(record, sibling);
    SiblingLinked(record, sibling);
  } else {
    sibling->parent = record;
    ListInsertAfter(&sibling->link, *cursor);
    *cursor = &sibling->link;
  }
}

// R goes before last (the last sibling whose key is not smaller), or last when there is none.
void Link(PathRecord* parent, const std::shared_ptr<SiblingIndex>& index, PathRecord* record,
          PathRecord* last, bool found) {
  PathRecord* position = found ? PrevSibling(last) : nullptr;
  if (found && position != nullptr)
    AddChildAfter(parent, position, record);
  else if (found)
    AddChildFirst(parent, record);
  else
    AddChildLast(parent, record);
  if (index != nullptr)
    index->Linked(record);
  else
    SiblingLinked(parent, record);
}

// One level of an insertion with the parent's sibling index: the same answers as the visit of
// every sibling below, found block by block. Returns the sibling to descend into, or null when
// R was placed here.
PathRecord* PlaceByIndex(PathRecord* parent, const std::shared_ptr<SiblingIndex>& index,
                         PathRecord* record, ListLink** cursor) {
  const bool closed = record->closed != 0;
  // A closed R goes into the first sibling whose box holds its own, an open one only into a
  // closed such sibling.
  PathRecord* descend = index->FirstHolding(record, !closed);
  if (closed)
    for (PathRecord* sibling : index->WithinBefore(record, descend))
      Gather(parent, index, record, sibling, cursor);
  if (descend != nullptr) return descend;
  PathRecord* last = index->LastNotSmaller(record);
  Link(parent, index, record, last, last != nullptr);
  return nullptr;
}

// One insertion: R finds its place under parent (descending as far as it goes). Siblings that R
// gathers into a non-empty R are queued after *cursor, which advances past each of them.
void PlaceFigure(PathRecord* parent, PathRecord* record, ListLink** cursor) {
  for (;;) {
    if (ListIsEmpty(&parent->children)) {
      AddChildFirst(parent, record);
      SiblingLinked(parent, record);
      return;
    }
    if (std::shared_ptr<SiblingIndex> index = SiblingIndexOf(parent)) {
      PathRecord* descend = PlaceByIndex(parent, index, record, cursor);
      if (descend == nullptr) return;
      parent = descend;
      continue;
    }
    PathRecord* last = nullptr;
    bool found = false;
    PathRecord* descend = nullptr;
    for (ListLink* l = parent->children.next; l != &parent->children;) {
      PathRecord* sibling = RecordOf(l);
      ListLink* following = l->next;
      if (record->closed != 0) {
        int16_t c = BoxContains(record, sibling);
        if (c == -1) {
          descend = sibling;
          break;
        }
        if (c == 1) {
          Gather(parent, nullptr, record, sibling, cursor);
          l = following;
          continue;
        }
      } else if (sibling->closed != 0 && BoxInside(record, sibling) == -1) {
        descend = sibling;
        break;
      }
      if (KeyCompare(record, sibling) <= 0) {
        last = sibling;
        found = true;
      }
      l = following;
    }
    if (descend != nullptr) {
      parent = descend;
      continue;
    }
    Link(parent, nullptr, record, last, found);
    return;
  }
}

}  // namespace

int16_t BoxContains(const PathRecord* record, const PathRecord* other) {
  if (BoxWithin(record, other)) return -1;
  if (BoxWithin(other, record)) return 1;
  return 0;
}

int16_t BoxInside(const PathRecord* record, const PathRecord* other) {
  return BoxWithin(record, other) ? -1 : 1;
}

int16_t KeyCompare(const PathRecord* record, const PathRecord* other) {
  if (int16_t c = Order(record->minY, other->minY)) return c;
  if (int16_t c = Order(record->minX, other->minX)) return c;
  if (int16_t c = Order(record->maxY, other->maxY)) return c;
  return Order(record->maxX, other->maxX);
}

int16_t InsertFigure(PathRecord* parent, PathRecord* record) {
  if (parent == nullptr || record == nullptr) return 1;
  ListLink pending;
  ListInit(&pending);
  ListLink* cursor = &pending;
  PlaceFigure(parent, record, &cursor);
  while (!ListIsEmpty(&pending)) {
    PathRecord* next = RecordOf(ListUnlink(pending.next));
    cursor = &pending;
    PlaceFigure(next->parent, next, &cursor);
  }
  return 1;
}

void MergeVerticalSegments(DeviceRecord* device) {
  if (device == nullptr || device->paths.verticalSegments.next == nullptr) return;
  PathStore* store = &device->paths;
  for (ListLink* l = store->verticalSegments.next; l != &store->verticalSegments;) {
    ListLink* next = l->next;
    SegmentLink* link = SegmentOf(l);
    InsertFigure(&store->root, link->figure);
    FreeSegmentLink(link);
    l = next;
  }
}

}  // namespace stamp
