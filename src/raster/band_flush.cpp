// Band consumption: each band's rows become RowRing rows, in page order, segment by segment.
//
//   one block:     [row 0 ........................ row R-1]
//   64 KiB layout: [P rows | fill][P rows | fill] ... [rows mod P]
//                   each segment is one run; a run's last row has no row below it here,
//                   which the shoulders treat as background (the final levels are the same).
//
// Every band ends one spool page, so output leaves the spooler band by band.
#include <algorithm>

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

void FlushBand(DeviceRecord* device) {
  if (device == nullptr || device->JobType == 1 || device->bandMemory == 0) return;
  uint8_t* bits = device->band.bmBits;
  if (bits != nullptr) {
    if (!RowRingReady(device)) {
      // No raster rows for this job; the band is still left white for the next one.
      ClearBand(device);
    } else {
      const int32_t top = device->bandRect.top;
      // The band never holds more rows than its memory has room for.
      const int32_t rows =
          std::clamp<int32_t>(int32_t(device->bandRect.bottom) - top, 0, device->bandRows);
      const int32_t stride = device->rowBytes;
      const host::BITMAP& band = device->band;
      const bool segmented = band.bmSegmentIndex != 0 && band.bmScanSegment > 0;
      // On several threads the band goes to the stripes whole, segments and all.
      if (gConsumeBandRows == &ConsumeBandRowsFast &&
          ConsumeBandStriped(device, top, rows,
                             BandRows{bits, stride, segmented ? int32_t(band.bmScanSegment) : 0})) {
      } else if (!segmented) {
        ConsumeBandRows(device, top, rows, bits, stride);
      } else {
        const int32_t perSegment = band.bmScanSegment;
        const int32_t full = rows / perSegment;
        for (int32_t k = 0; k < full; ++k)
          ConsumeBandRows(device, top + k * perSegment, perSegment,
                          bits + size_t(k) * host::kSegmentBytes, stride);
        if (rows % perSegment != 0)
          ConsumeBandRows(device, top + full * perSegment, rows % perSegment,
                          bits + size_t(full) * host::kSegmentBytes, stride);
      }
    }
  }
  host::EndSpoolPage(device->spoolJob);
  host::StartSpoolPage(device->spoolJob);
}

}  // namespace stamp
