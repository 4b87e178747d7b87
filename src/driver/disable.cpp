// DISABLE: releases every block the device record owns, in a fixed order. The record's own
// memory belongs to the host. Each block is unlocked, freed, and its fields cleared, so that a
// second DISABLE finds nothing left to free.
#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"
#include "vector/vector.h"

namespace stamp {

namespace {

void ReleaseLocked(host::HANDLE16& handle, uint8_t*& address) {
  if (address != nullptr) host::GlobalUnlock(handle);
  if (handle != 0) host::GlobalFree(handle);
  handle = 0;
  address = nullptr;
}

}  // namespace

void DISABLE(void* device) {
  if (!IsDeviceRecord(device)) return;
  DeviceRecord* d = static_cast<DeviceRecord*>(device);
  // The band in flight finishes first; the second band buffer goes with the band memory.
  ReleaseBandOverlap(d);
  // A job never ended leaves the fast consumer's state (and its stripes' threads) behind.
  DropFastConsumerJob(d);

  if (d->bandMemory != 0) {
    host::GlobalUnlock(d->bandMemory);
    host::GlobalFree(d->bandMemory);
  }
  d->bandMemory = 0;
  d->band.bmBits = nullptr;

  // Point blocks, the records of the tree, and segment links still pending when no ENDDOC came.
  ReleasePathStore(d);

  // STARTDOC allocates ringSize rows, or one when ringSize is 0.
  int32_t rows = d->ringSize > 0 ? d->ringSize : 1;
  if (rows > kRingSlots) rows = kRingSlots;
  for (int32_t i = 0; i < rows; ++i) ReleaseLocked(d->ringHandles[i], d->ringRows[i]);

  ReleaseLocked(d->previousRowHandle, d->previousRow);
  ReleaseFence(d);
  // Normally gone at ENDDOC; a job that was aborted or never ended still holds it.
  ReleaseScratchPoints(d);
}

}  // namespace stamp
