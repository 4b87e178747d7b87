// Global memory with 16-bit handles: allocation kinds, re-allocation and when a block may move,
// bad handles, failure injection and the live-block count that tests use to find leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/kernel.h"
#include "platform/kernel/test_hooks.h"

namespace {

using host::GMEM_FIXED;
using host::GMEM_MOVEABLE;
using host::GMEM_ZEROINIT;

// Frees what a test allocated, so the live count goes back to where it was.
class Memory : public ::testing::Test {
 protected:
  // Cancels any failure still armed by an earlier test, then takes the live count as a baseline.
  // Tests compare against that baseline because blocks may already exist.
  void SetUp() override {
    host::FailAllocationAfter(0);
    live_ = host::LiveBlockCount();
  }
  // Disarms the failure again for the next test. The count matches only if each block the test
  // made was freed here or by the test itself.
  void TearDown() override {
    for (host::HANDLE16 h : handles_) host::GlobalFree(h);
    host::FailAllocationAfter(0);
    EXPECT_EQ(host::LiveBlockCount(), live_);
  }
  // Records only real handles. 0 means failure, so tests can also use this for allocations they
  // expect to fail.
  host::HANDLE16 Alloc(uint16_t flags, uint32_t bytes) {
    host::HANDLE16 h = host::GlobalAlloc(flags, bytes);
    if (h != 0) handles_.push_back(h);
    return h;
  }
  // Call this after freeing a handle in a test and before allocating again. A freed number can be
  // given out anew, and erasing it later would also drop the new block from the cleanup list.
  void Forget(host::HANDLE16 h) { std::erase(handles_, h); }
  long live_ = 0;
  std::vector<host::HANDLE16> handles_;
};

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST_F(Memory, ZeroInitialisedOnRequest) {
  for (uint16_t kind : {GMEM_FIXED, GMEM_MOVEABLE}) {
    // Dirty the allocator first so that a non-zeroed block would likely show old bytes.
    host::HANDLE16 dirty = host::GlobalAlloc(kind, 4096);
    std::memset(host::GlobalLock(dirty), 0xAB, 4096);
    host::GlobalUnlock(dirty);
    host::GlobalFree(dirty);
    host::HANDLE16 h = Alloc(kind | GMEM_ZEROINIT, 4096);
    ASSERT_NE(h, 0);
    EXPECT_EQ(host::GlobalSize(h), 4096u);
    void* p = host::GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 4096));
    host::GlobalUnlock(h);
  }
}

TEST_F(Memory, LockCountsAndFree) {
  host::HANDLE16 h = Alloc(GMEM_MOVEABLE, 16);
  void* a = host::GlobalLock(h);
  void* b = host::GlobalLock(h);
  EXPECT_EQ(a, b);
  // The result tells whether the block is still locked, not whether the call worked: two locks
  // give true, then false. The extra unlock must not push the count below zero.
  EXPECT_TRUE(host::GlobalUnlock(h)) << "still locked once";
  EXPECT_FALSE(host::GlobalUnlock(h)) << "now unlocked";
  EXPECT_FALSE(host::GlobalUnlock(h)) << "unlock of an unlocked block";
  EXPECT_EQ(host::GlobalFree(h), 0);
  Forget(h);
  EXPECT_EQ(host::GlobalLock(h), nullptr) << "a freed handle is dead";
  EXPECT_EQ(host::GlobalFree(h), h) << "double free refused";
}

TEST_F(Memory, ZeroByteBlockHasAnAddress) {
  host::HANDLE16 h = Alloc(GMEM_FIXED, 0);
  ASSERT_NE(h, 0);
  // Callers treat a null address as failure, so even an empty block needs a real one.
  EXPECT_NE(host::GlobalLock(h), nullptr);
  EXPECT_EQ(host::GlobalSize(h), 0u);
  host::GlobalUnlock(h);
}

TEST_F(Memory, BadHandles) {
  for (host::HANDLE16 bad : {host::HANDLE16(0), host::HANDLE16(0xFFFF), host::HANDLE16(0xFFFE)}) {
    EXPECT_EQ(host::GlobalLock(bad), nullptr);
    EXPECT_FALSE(host::GlobalUnlock(bad));
    // GlobalFree answers 0 on success and returns the handle itself when it refuses.
    EXPECT_EQ(host::GlobalFree(bad), bad);
    EXPECT_EQ(host::GlobalSize(bad), 0u);
    EXPECT_EQ(host::GlobalReAlloc(bad, 10, GMEM_MOVEABLE), 0);
  }
}

TEST_F(Memory, ReAllocKeepsContentAndZeroesGrowth) {
  host::HANDLE16 h = Alloc(GMEM_MOVEABLE, 8);
  std::memcpy(host::GlobalLock(h), "abcdefgh", 8);
  host::GlobalUnlock(h);
  // The handle stays the same even if the block moves, but the address may not, so the pointer is
  // fetched again with a new lock.
  ASSERT_EQ(host::GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(host::GlobalSize(h), 4096u);
  auto* p = static_cast<char*>(host::GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  EXPECT_TRUE(AllZero(p + 8, 4096 - 8));
  host::GlobalUnlock(h);
  // Shrinking keeps the first bytes; growing again zeroes what comes back.
  ASSERT_EQ(host::GlobalReAlloc(h, 4, 0), h);
  EXPECT_EQ(host::GlobalSize(h), 4u);
  // Bytes 4 to 7 held efgh before the shrink. They must come back as zeros and not as that old
  // content.
  ASSERT_EQ(host::GlobalReAlloc(h, 8, GMEM_ZEROINIT), h);
  p = static_cast<char*>(host::GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  host::GlobalUnlock(h);
}

struct MoveCase {
  // Used as the suffix of the generated test name, so it must be unique in the table and free of
  // spaces and punctuation.
  const char* name;
  uint16_t allocFlags;
  bool locked;
  uint16_t reallocFlags;
  bool mayGrow;   // growing beyond the block's room is allowed (the block may move)
};

class MemoryMove : public Memory, public ::testing::WithParamInterface<MoveCase> {};

// A block that may not move (a fixed one, or a locked moveable one, unless the call passes
// GMEM_MOVEABLE) must keep its address: a pointer from an earlier lock stays good.
TEST_P(MemoryMove, GrowsOnlyWhereItMayMove) {
  const MoveCase& c = GetParam();
  host::HANDLE16 h = Alloc(c.allocFlags, 64);
  void* before = host::GlobalLock(h);
  std::memset(before, 0x5A, 64);
  // After this unlock the old pointer is kept only to compare addresses; nothing reads through it.
  if (!c.locked) host::GlobalUnlock(h);
  // 65536 bytes is one more than 16 bits can hold, so this also checks that sizes are carried in
  // full.
  host::HANDLE16 r = host::GlobalReAlloc(h, 1 << 16, c.reallocFlags);
  if (c.mayGrow) {
    EXPECT_EQ(r, h);
    EXPECT_EQ(host::GlobalSize(h), 1u << 16);
  } else {
    // A refused call returns 0 and leaves the block as it was, still 64 bytes and still valid.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(host::GlobalSize(h), 64u);
  }
  void* after = host::GlobalLock(h);
  if (!c.mayGrow) {
    EXPECT_EQ(after, before);
  }
  // Byte 63 is the last one of the original block, so a move that copied too little would show
  // here.
  EXPECT_EQ(static_cast<uint8_t*>(after)[63], 0x5A);
  // Shrinking never moves.
  EXPECT_EQ(host::GlobalReAlloc(h, 32, 0), h);
  EXPECT_EQ(host::GlobalLock(h), after);
  // GlobalUnlock returns true while locks remain, so this drops them all: three in the locked
  // cases, two in the others.
  while (host::GlobalUnlock(h)) {
  }
}

// A fixed block stays put even when unlocked, and a lock pins a moveable one. GMEM_MOVEABLE in the
// re-allocation call overrides both, which is why those rows may grow.
const MoveCase kMoveCases[] = {
    {"FixedUnlocked", GMEM_FIXED, false, 0, false},
    {"FixedWithMoveableCall", GMEM_FIXED, true, GMEM_MOVEABLE, true},
    {"MoveableUnlocked", GMEM_MOVEABLE, false, 0, true},
    {"MoveableLocked", GMEM_MOVEABLE, true, 0, false},
    {"MoveableLockedWithMoveableCall", GMEM_MOVEABLE, true, GMEM_MOVEABLE | GMEM_ZEROINIT, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MemoryMove, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Memory, FailureInjectionHitsTheNthAllocationOnce) {
  const long start = host::AllocationCount();
  // Counting starts here: the two allocations are first and second, and the re-allocation is the
  // third, which fails. The fourth succeeds, and the total of 4 includes the failed one.
  host::FailAllocationAfter(3);
  EXPECT_NE(Alloc(GMEM_FIXED, 8), 0);
  host::HANDLE16 second = Alloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(second, 0);
  EXPECT_EQ(host::GlobalReAlloc(second, 100, GMEM_MOVEABLE), 0) << "a re-allocation counts too";
  EXPECT_EQ(host::GlobalSize(second), 8u) << "a failed re-allocation leaves the block";
  EXPECT_NE(Alloc(GMEM_FIXED, 8), 0) << "only once";
  EXPECT_EQ(host::AllocationCount() - start, 4);

  host::FailAllocationAfter(1);
  host::FailAllocationAfter(0);
  EXPECT_NE(Alloc(GMEM_FIXED, 8), 0) << "0 cancels";

  host::FailAllocationAfter(1);
  const long live = host::LiveBlockCount();
  EXPECT_EQ(Alloc(GMEM_FIXED, 8), 0);
  EXPECT_EQ(host::LiveBlockCount(), live) << "a failed allocation leaves no block";
}

TEST_F(Memory, HandlesAreReusedAndCounted) {
  const long live = host::LiveBlockCount();
  host::HANDLE16 a = Alloc(GMEM_FIXED, 8);
  host::HANDLE16 b = Alloc(GMEM_FIXED, 8);
  EXPECT_NE(a, b);
  EXPECT_EQ(host::LiveBlockCount(), live + 2);
  host::GlobalFree(a);
  Forget(a);
  EXPECT_EQ(host::LiveBlockCount(), live + 1);
  // Works only because a was forgotten first: c gets the same number, and the list must hold it
  // once.
  host::HANDLE16 c = Alloc(GMEM_FIXED, 8);
  EXPECT_EQ(c, a) << "a freed slot is given out again";
}

}  // namespace
