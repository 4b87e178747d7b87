// Band consumption: each band's rows become RowRing rows, in page order, segment by segment.
//
//   one block:     [row 0 ........................ row R-1]
//   64 KiB layout: [P rows | fill][P rows | fill] ... [rows mod P]
//                   each segment is one run; a run's last row has no row below it here,
//                   which the shoulders treat as background (the final levels are the same).
//
// Every band ends one spool page, so output leaves the spooler band by band.
#include <algorithm>
#include <functional>

#include "driver/driver.h"
#include "host/spool.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"

namespace stamp {
namespace {

// The fast consumer gives the painter's rows in time independent of the shoulder width.
ConsumeBandRowsFn gConsumeBandRows = &ConsumeBandRowsFast;

}  // namespace

ConsumeBandRowsFn SelectConsumeBandRows(ConsumeBandRowsFn fn) {
  const ConsumeBandRowsFn previous = gConsumeBandRows;
  gConsumeBandRows = fn != nullptr ? fn : &ConsumeBandRowsPainter;
  return previous;
}

void ConsumeBandRows(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                     int32_t stride) {
  gConsumeBandRows(device, first, count, rows, stride);
}

namespace {

// One band's rows as FlushBand found them: what its consumption needs once the device draws on.
struct BandJob {
  DeviceRecord* device;
  uint8_t* bits;
  int32_t top, rows, stride, perSegment;   // perSegment 0: one block
  ConsumeBandRowsFn consume;
};

void ConsumeBand(const BandJob& job) {
  DeviceRecord* device = job.device;
  // On several threads the band goes to the stripes whole, segments and all.
  if (job.consume == &ConsumeBandRowsFast &&
      ConsumeBandStriped(device, job.top, job.rows, BandRows{job.bits, job.stride, job.perSegment})) {
  } else if (job.perSegment == 0) {
    job.consume(device, job.top, job.rows, job.bits, job.stride);
  } else {
    const int32_t full = job.rows / job.perSegment;
    for (int32_t k = 0; k < full; ++k)
      job.consume(device, job.top + k * job.perSegment, job.perSegment,
                  job.bits + size_t(k) * host::kSegmentBytes, job.stride);
    if (job.rows % job.perSegment != 0)
      job.consume(device, job.top + full * job.perSegment, job.rows % job.perSegment,
                  job.bits + size_t(full) * host::kSegmentBytes, job.stride);
  }
  host::EndSpoolPage(device->spoolJob);
  host::StartSpoolPage(device->spoolJob);
}

// A band is consumed on the flusher while the next is drawn when the fast consumer has threads
// to spare, the band is full (so that its consumption leaves all of it white) and NEXTBAND hands
// out a band with rows next (the last one is consumed before NEXTBAND answers, so the job is
// whole then).
bool Overlaps(const DeviceRecord* device, const BandJob& job, bool drawsOn) {
  return drawsOn && job.consume == &ConsumeBandRowsFast && ConsumerThreads() >= 2 &&
         job.rows == device->bandRows;
}

}  // namespace

void FlushBand(DeviceRecord* device, bool drawsOn) {
  if (device == nullptr || device->JobType == 1 || device->bandMemory == 0) return;
  // The band before this one is done with the ring and the spooler before this one starts.
  AwaitBandFlush(device);
  uint8_t* bits = device->band.bmBits;
  if (bits != nullptr && !RowRingReady(device)) {
    // No raster rows for this job; the band is still left white for the next one.
    ClearBand(device);
  } else if (bits != nullptr) {
    const int32_t top = device->bandRect.top;
    const host::BITMAP& band = device->band;
    const bool segmented = band.bmSegmentIndex != 0 && band.bmScanSegment > 0;
    BandJob job;
    job.device = device;
    job.bits = bits;
    job.top = top;
    // The band never holds more rows than its memory has room for.
    job.rows = std::clamp<int32_t>(int32_t(device->bandRect.bottom) - top, 0, device->bandRows);
    job.stride = device->rowBytes;
    job.perSegment = segmented ? int32_t(band.bmScanSegment) : 0;
    job.consume = gConsumeBandRows;
    if (Overlaps(device, job, drawsOn)) {
      uint8_t* next = nullptr;
      try {
        next = HandBandOn(device, [job] { ConsumeBand(job); });
      } catch (...) {   // no memory for the work: consumed here instead
      }
      if (next != nullptr) {
        device->band.bmBits = next;
        return;
      }
    }
    ConsumeBand(job);
    return;
  }
  host::EndSpoolPage(device->spoolJob);
  host::StartSpoolPage(device->spoolJob);
}

}  // namespace stamp
