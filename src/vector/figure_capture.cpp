// Capture of one figure into the path store, band by band.
//
// The host replays the page into every band. A figure is taken when none of its points lies above
// the band's top; one reaching above it was taken in an earlier band and is skipped.
//
// Two-point vertical lines wait in their own list: a later vertical line that starts where a
// waiting one ends (its second point) extends that one instead of becoming a figure. A waiting
// segment whose two points were equal holds one point only and has no second point: it is never
// a target (its single slot is followed by another figure's first point, which is not its own).
//
// Decisions kept here:
// - A join answers what any capture answers: 1, or -1 under job type 0 so the host still draws it.
// - A figure whose points cannot all be stored (no new point block) is given up: its record is
//   freed, the points already stored stay behind their start mark owned by no figure (never cut),
//   and the call answers -1 so the host draws the line by other means.
// - A vertical segment whose link cannot be made is given up the same way (record freed), not left
//   behind unreachable.
#include "vector/vector_internal.h"

namespace stamp {
namespace {

bool IsVerticalPair(const host::POINT* points, int16_t count) {
  return count == 2 && points[0].x == points[1].x;
}

// The slot after the record's first point, or null when the record stored only one point.
PointBlock::Slot* SecondSlot(PathStore* store, PathRecord* record) {
  PointBlock* block = record->firstBlock;
  if (block == nullptr || record->pointCount < 2 || record->firstIndex >= block->count) return nullptr;
  uint32_t index = uint32_t(record->firstIndex) + 1;
  if (index < block->count) return &block->points[index];
  ListLink* next = block->link.next;
  if (next == &store->blocks || BlockOf(next)->count == 0) return nullptr;
  return &BlockOf(next)->points[0];
}

void Widen(PathRecord* record, host::POINT p) {
  if (p.x < record->minX) record->minX = p.x;
  if (p.y < record->minY) record->minY = p.y;
  if (p.x > record->maxX) record->maxX = p.x;
  if (p.y > record->maxY) record->maxY = p.y;
}

}  // namespace

SegmentLink* FindVerticalJoin(PathStore* store, host::POINT first) {
  first = StoredPoint(first);
  SegmentLink* found = nullptr;
  for (ListLink* l = store->verticalSegments.next; l != &store->verticalSegments; l = l->next) {
    SegmentLink* link = SegmentOf(l);
    const PointBlock::Slot* second = SecondSlot(store, link->figure);
    if (second == nullptr) continue;
    if (int16_t(second->x & ~kStartMark) == first.x && second->y == first.y) found = link;
  }
  return found;
}

void ExtendVertical(PathRecord* record, host::POINT second) {
  // A record with two stored points has its second slot right after the first one, or in slot 0
  // of the block that follows; a one-point record has none and is left alone.
  if (record == nullptr || record->firstBlock == nullptr || record->pointCount < 2) return;
  second = StoredPoint(second);
  PointBlock* block = record->firstBlock;
  uint32_t index = uint32_t(record->firstIndex) + 1;
  PointBlock::Slot* slot = index < block->count ? &block->points[index]
                                                 : &BlockOf(block->link.next)->points[0];
  slot->x = uint16_t(second.x);
  slot->y = second.y;
  Widen(record, second);
}

int16_t CaptureFigure(DeviceRecord* device, const host::POINT* points, int16_t count) {
  const int16_t result = device->JobType == 0 ? -1 : 1;
  if (points == nullptr || count <= 0) return result;
  for (int16_t i = 0; i < count; ++i)
    if (points[i].y < device->bandRect.top) return result;

  PathStore* store = &device->paths;
  const bool vertical = IsVerticalPair(points, count);
  if (vertical) {
    if (SegmentLink* join = FindVerticalJoin(store, points[0])) {
      ExtendVertical(join->figure, points[1]);
      return result;
    }
  }

  PathRecord* record = NewPathRecord(store, points, count);
  if (record == nullptr) return -1;
  store->lastPoint = host::POINT{-1, -1};
  for (int16_t i = 0; i < count; ++i) {
    int16_t stored = StorePoint(store, points[i], i == 0);
    if (stored == kPointDropped) {
      DiscardPathRecord(record);
      return -1;
    }
    if (stored == 1) {
      ++record->pointCount;
      Widen(record, StoredPoint(points[i]));
      if (record->firstBlock == nullptr) {
        // The record was made with no slot to point at (no block yet, or the last one full).
        PointBlock* block;
        uint16_t index;
        if (LastStoredSlot(store, &block, &index) != nullptr) {
          record->firstBlock = block;
          record->firstIndex = index;
        }
      }
    }
  }

  if (vertical) {
    if (AddSegmentLink(store, record) == nullptr) {
      DiscardPathRecord(record);
      return -1;
    }
  } else {
    InsertFigure(&store->root, record);
  }
  return result;
}

}  // namespace stamp
