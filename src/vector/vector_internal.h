// Helpers shared by the files of the vector folder only. Every record that sits in a list begins
// with its ListLink, so a link pointer and the record pointer are the same address.
#pragma once
#include <cstdint>

#include "driver/device_record.h"
#include "host/kernel.h"
#include "vector/vector.h"

namespace stamp {

inline PathRecord* RecordOf(ListLink* link) { return reinterpret_cast<PathRecord*>(link); }
inline PointBlock* BlockOf(ListLink* link) { return reinterpret_cast<PointBlock*>(link); }
inline SegmentLink* SegmentOf(ListLink* link) { return reinterpret_cast<SegmentLink*>(link); }

inline PointBlock* FirstBlock(PathStore* store) {
  return ListIsEmpty(&store->blocks) ? nullptr : BlockOf(store->blocks.next);
}

// The stored point at (block, index), then the cursor moves on, crossing into the following
// blocks; null after the last used slot of the last block. A figure's points run from its
// (firstBlock, firstIndex) up to the next start-marked point.
inline const PointBlock::Slot* NextStoredSlot(PathStore* store, PointBlock*& block, uint32_t& index) {
  while (index >= block->count) {
    ListLink* next = block->link.next;
    if (next == &store->blocks) return nullptr;
    block = BlockOf(next);
    index = 0;
  }
  return &block->points[index++];
}

// A zero-initialised fixed block, locked for its whole life. Null when it cannot be had (the
// memory is freed again when only the lock failed).
inline void* AllocLockedBlock(uint32_t bytes, host::HANDLE16* handle) {
  *handle = host::GlobalAlloc(host::GMEM_FIXED | host::GMEM_ZEROINIT, bytes);
  if (*handle == 0) return nullptr;
  void* data = host::GlobalLock(*handle);
  if (data == nullptr) {
    host::GlobalFree(*handle);
    *handle = 0;
  }
  return data;
}

inline void FreeLockedBlock(host::HANDLE16 handle) {
  host::GlobalUnlock(handle);
  host::GlobalFree(handle);
}

}  // namespace stamp
