// The RowRing: N = 2D rows of one power level per pixel; page row r lives in slot r mod N.
//
//   consumed:   ... i-D  i-D+1 ... i ... i+D-1
//                   │    └── painted by rows up to D-1 away ──┘
//                   └── final once row i is consumed: emitted, then refilled with L
//
// Contract with EmitRasterRow: rows are offered in increasing order, each exactly once, D rows
// after they were consumed, or at ENDDOC by FlushRowRing.
//
// Between calls outputRow tracks consumption: after page row i is consumed it is i - D, the row
// handed to EmitRasterRow right then (a negative value while fewer than D + 1 rows have been
// consumed and nothing was handed over). BuildShoulderProfile starts it at -D - 1, no row
// consumed. So rows consumed = outputRow + D + 1, and the rows still waiting at ENDDOC are
// outputRow + 1 .. outputRow + D.
//
// A ring row or the previous-row buffer that STARTDOC could not allocate leaves the ring not
// ready: BuildShoulderProfile has told the user once, and no raster row is consumed or written
// for the job (the band is still wiped and the spool page still cut).
#include <algorithm>
#include <cstring>

#include "host/spool.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"

namespace stamp {

int32_t RingRowCount(const DeviceRecord* device) {
  if (device->ringSize <= 0) return 1;
  return std::min<int32_t>(device->ringSize, kRingSlots);
}

uint8_t* RingRow(const DeviceRecord* device, int32_t r) {
  if (r < 0) return nullptr;
  return device->ringRows[r % RingRowCount(device)];
}

bool RowRingReady(const DeviceRecord* device) {
  if (device == nullptr || device->previousRow == nullptr) return false;
  const int32_t n = RingRowCount(device);
  if (device->rowDelay < 0 || n < 2 * int32_t(device->rowDelay)) return false;
  for (int32_t k = 0; k < n; ++k)
    if (device->ringRows[k] == nullptr) return false;
  return true;
}

int32_t RowsConsumed(const DeviceRecord* device) {
  return device->outputRow + int32_t(device->rowDelay) + 1;
}

void FlushRowRing(DeviceRecord* device) {
  if (device == nullptr || device->JobType == 1) return;
  AwaitBandFlush(device);   // the ring's last rows come from the band in flight
  if (!RowRingReady(device)) return;
  FinishPendingRows(device);   // rows the fast consumer still holds as distances
  const int32_t first = std::max<int32_t>(device->outputRow + 1, 0);
  // Rows past the page's end were never consumed; the cap also makes a second call harmless.
  const int32_t end = std::min<int32_t>(RowsConsumed(device), device->pixelsDown);
  const uint8_t fill = uint8_t(device->RasterPower);
  for (int32_t r = first; r < end; ++r) {
    device->outputRow = r;
    EmitRasterRow(device);
    std::memset(RingRow(device, r), fill, size_t(uint16_t(device->bandWidth)));
  }
}

}  // namespace stamp
