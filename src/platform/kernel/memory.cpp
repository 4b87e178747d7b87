// Global memory with 16-bit handles.
//
// A handle indexes a table of blocks; handle 0 is never given out. Fixed blocks keep their address
// for life unless a re-allocation passes GMEM_MOVEABLE. Moveable blocks may move when re-allocated
// while unlocked. The table is guarded by a
// mutex so that the host's threads (the setup page's server, a print run) can share it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/kernel.h"
#include "platform/kernel/test_hooks.h"

namespace host {
namespace {

struct Block {
  void* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;   // bytes allocated; at least 1 and at least size
  uint16_t flags = 0;
  uint32_t locks = 0;
  bool used = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Block> blocks = std::vector<Block>(1);   // slot 0 stays unused
  std::vector<HANDLE16> freeSlots;
  long allocations = 0;   // counts every allocation attempt, for failure injection
  long failAt = 0;        // the allocation number that fails; 0 = none
  long liveBlocks = 0;
};

Table& T() {
  static Table table;
  return table;
}

bool ShouldFail(Table& t) {
  ++t.allocations;
  if (t.failAt != 0 && t.allocations == t.failAt) {
    t.failAt = 0;
    return true;
  }
  return false;
}

Block* Find(Table& t, HANDLE16 h) {
  if (h == 0 || h >= t.blocks.size() || !t.blocks[h].used) return nullptr;
  return &t.blocks[h];
}

}  // namespace

HANDLE16 GlobalAlloc(uint16_t flags, uint32_t bytes) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  if (ShouldFail(t)) return 0;
  size_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
  } else {
    if (t.blocks.size() > 0xFFFF) return 0;   // the handle table is full
    slot = t.blocks.size();
  }
  // A zero-byte block still has an address, as it does on the host.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (data == nullptr) return 0;
  if (slot == t.blocks.size()) t.blocks.emplace_back(); else t.freeSlots.pop_back();
  t.blocks[slot] = Block{data, bytes, bytes ? bytes : 1, flags, 0, true};
  ++t.liveBlocks;
  return HANDLE16(slot);
}

// Whether a block may move is the host's rule: when the call passes GMEM_MOVEABLE (the caller
// will lock it again), or when the block is moveable and not locked. A block that may not move
// only changes size within the room it already has; growing beyond that fails. A block that may
// move always moves when it grows, so that a pointer kept across the call shows up as a fault in
// the sanitizer build instead of working by luck.
HANDLE16 GlobalReAlloc(HANDLE16 handle, uint32_t bytes, uint16_t flags) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, handle);
  if (b == nullptr) return 0;
  if (ShouldFail(t)) return 0;
  const bool mayMove = (flags & GMEM_MOVEABLE) || ((b->flags & GMEM_MOVEABLE) && b->locks == 0);
  if (bytes > b->capacity) {
    if (!mayMove) return 0;
    void* data = std::malloc(bytes);
    if (data == nullptr) return 0;
    std::memcpy(data, b->data, b->size);
    std::free(b->data);
    b->data = data;
    b->capacity = bytes;
  }
  if ((flags & GMEM_ZEROINIT) && bytes > b->size)
    std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
  b->size = bytes;
  return handle;
}

void* GlobalLock(HANDLE16 handle) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, handle);
  if (b == nullptr) return nullptr;
  ++b->locks;
  return b->data;
}

bool GlobalUnlock(HANDLE16 handle) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, handle);
  if (b == nullptr || b->locks == 0) return false;
  --b->locks;
  return b->locks != 0;
}

HANDLE16 GlobalFree(HANDLE16 handle) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, handle);
  if (b == nullptr) return handle;
  std::free(b->data);
  *b = Block{};
  t.freeSlots.push_back(handle);
  --t.liveBlocks;
  return 0;
}

uint32_t GlobalSize(HANDLE16 handle) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, handle);
  return b ? b->size : 0;
}

void FailAllocationAfter(long n) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  t.failAt = n > 0 ? t.allocations + n : 0;
}

long AllocationCount() {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return t.allocations;
}

long LiveBlockCount() {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return t.liveBlocks;
}

}  // namespace host
