// Hooks of the stand-in kernel for tests and for the host program itself. The driver never
// includes this header.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Makes the n-th allocation (GlobalAlloc or GlobalReAlloc) from now on fail, once; n = 1 is the
// next one. 0 cancels.
void FailAllocationAfter(long n);
// Allocation attempts so far (to find how many a path makes) and blocks not yet freed (leaks).
long AllocationCount();
long LiveBlockCount();

// The host version GetHostVersion reports (low byte major, high byte minor); default 3.10.
void SetHostVersion(uint16_t version);

}  // namespace host
