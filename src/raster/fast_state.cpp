// Job state of the fast band consumer: set-up and the table of jobs in progress.
//
// The device record has no room for the consumer's own rows, so they are kept here, one entry a
// device, under a key of the job's identity (spool job, ring and previous-row buffers, geometry).
// An entry is only used when its key and its consumed-row count match the device at the call;
// anything else (a new job: no row consumed yet; rows consumed by another consumer) starts anew
// or leaves the job to the painter. FinishPendingRows (from FlushRowRing at ENDDOC) lets go of an
// entry; an entry of a job that was aborted stays until its device starts another job or the
// program ends, never used for a different job.
//
// The buffers are plain heap memory, not the host's global memory: they are the consumer's own
// scratch, not part of the device record's blocks.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "raster/fast_state.h"
#include "raster/raster.h"

namespace stamp::fast {
namespace {

// Contexts may print on different threads (each one a call at a time): the table is shared, each
// entry is used only by calls for its own device.
std::mutex gJobsMutex;

std::vector<std::unique_ptr<JobState>>& Jobs() {
  static std::vector<std::unique_ptr<JobState>> jobs;
  return jobs;
}

}  // namespace

JobKey KeyOf(DeviceRecord* device) {
  JobKey key{};
  key.device = device;
  key.spoolJob = device->spoolJob;
  key.ring0 = device->ringRows[0];
  key.previousRow = device->previousRow;
  key.delay = device->rowDelay;
  key.width = uint16_t(device->bandWidth);
  key.height = device->pixelsDown;
  key.ringRows = RingRowCount(device);
  key.power = device->RasterPower;
  return key;
}

uint8_t* JobState::Dest(DeviceRecord* device, int32_t r) const {
  return RingRow(device, r) + colBase;
}

std::unique_ptr<JobState> NewJobState(DeviceRecord* device) {
  const int32_t W = uint16_t(device->bandWidth);
  return NewStripeState(device, 0, W, 0, W);
}

std::unique_ptr<JobState> NewStripeState(DeviceRecord* device, int32_t lo, int32_t hi,
                                         int32_t outLo, int32_t outHi) {
  const int32_t D = device->rowDelay;
  const int32_t W = hi - lo;
  if (D < 1 || D > kMaxDelay || W < 1) return nullptr;

  auto st = std::unique_ptr<JobState>(new (std::nothrow) JobState);
  if (st == nullptr) return nullptr;
  st->key = KeyOf(device);
  st->D = D;
  st->W = W;
  st->H = device->pixelsDown;
  st->fill = uint8_t(device->RasterPower);
  st->colBase = lo;
  st->outLo = outLo;
  st->outHi = outHi;

  // A cell keeps the lowest level painted into it, so its level is that of the nearest image
  // pixel only when levels do not fall with distance. The shoulder profile never does; a table
  // that did would be left to the painter.
  for (int32_t d = 0; d < kTableSize; ++d)
    st->table[d] = d < D ? std::min(st->fill, device->ProfileLevels[d]) : st->fill;
  st->table[0] = 0;
  for (int32_t d = 1; d < kTableSize; ++d)
    if (st->table[d] < st->table[d - 1]) return nullptr;
  st->tableBlocks = D / 16 + 1;
  st->rows = RowTables(uint8_t(D));

  st->stride = (W + 2 * kMargin + 63) / 64 * 64;
  const int32_t rows = 2 * D + 5;
  st->memory.reset(new (std::nothrow) uint8_t[size_t(rows) * size_t(st->stride)]);
  st->words.reset(new (std::nothrow) uint64_t[size_t((W + 63) / 64)]);
  if (st->memory == nullptr || st->words == nullptr) return nullptr;
  std::memset(st->memory.get(), D, size_t(rows) * size_t(st->stride));
  uint8_t* next = st->memory.get() + kMargin;
  auto take = [&]() {
    uint8_t* row = next;
    next += st->stride;
    return row;
  };
  for (int32_t m = 0; m < D; ++m) st->x[m] = {take(), true};
  for (int32_t m = 0; m < D; ++m) st->hb[m] = {take(), true};
  st->farRow = take();
  st->a = take();
  st->s = take();
  st->t = take();
  st->t2 = take();
  return st;
}

JobState* FindJobState(DeviceRecord* device) {
  std::lock_guard lock(gJobsMutex);
  for (auto& job : Jobs())
    if (job->key.device == device) return job.get();
  return nullptr;
}

namespace {

void DropLocked(DeviceRecord* device) {
  auto& jobs = Jobs();
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                            [device](const auto& job) { return job->key.device == device; }),
             jobs.end());
}

}  // namespace

JobState* KeepJobState(std::unique_ptr<JobState> state) {
  std::lock_guard lock(gJobsMutex);
  DropLocked(state->key.device);
  Jobs().push_back(std::move(state));
  return Jobs().back().get();
}

void DropJobState(DeviceRecord* device) {
  std::lock_guard lock(gJobsMutex);
  DropLocked(device);
}

int32_t KeptJobStates() {
  std::lock_guard lock(gJobsMutex);
  return int32_t(Jobs().size());
}

}  // namespace stamp::fast
