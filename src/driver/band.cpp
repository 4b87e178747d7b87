// The band bitmap: its BITMAP header, its memory and its wipe.
//
// A band of more than 64 KiB is kept in 64 KiB segments that hold whole rows only:
//
//   segment 0: row 0 | row 1 | ... | row s-1 | fill     (s = 65536 / rowBytes rows,
//   segment 1: row s | ...                    | fill      fill = 65536 - s * rowBytes bytes)
//   ...
//   last:      rows up to R - 1, no fill
//
// R is the band height rounded up to a multiple of 8, so the memory always holds whole 8-row
// groups; its size is (R / s) * 65536 + (R % s) * rowBytes. A smaller band is one block of
// bandRows rows.
#include <cstring>

#include "driver/driver.h"
#include "host/kernel.h"

namespace stamp {

namespace {

int32_t RoundedRows(const DeviceRecord* device) {
  return (int32_t(device->band.bmHeight) + 7) / 8 * 8;
}

}  // namespace

void LayOutBandBitmap(DeviceRecord* device, bool segmented) {
  host::BITMAP& bm = device->band;
  const int32_t rowBytes = device->rowBytes;
  // Rows of 2 bytes would make 32768 rows a segment, more than bmScanSegment holds; such a band
  // (at most 65534 bytes) never needs segments, so it stays one block.
  if (!segmented || rowBytes <= 0 || int32_t(host::kSegmentBytes) / rowBytes > INT16_MAX) {
    bm.bmSegmentIndex = 0;
    bm.bmScanSegment = 0;
    bm.bmFillBytes = 0;
    device->bandBytes = uint32_t(rowBytes) * uint32_t(device->bandRows);
    return;
  }
  // rowBytes is at most 4096 (the page is at most 32766 pixels across), so 16 <= s <= 16384.
  const int32_t s = int32_t(host::kSegmentBytes) / rowBytes;
  const int32_t r = RoundedRows(device);
  bm.bmSegmentIndex = host::kHugeSelectorIncrement;
  bm.bmScanSegment = int16_t(s);
  bm.bmFillBytes = int16_t(int32_t(host::kSegmentBytes) - s * rowBytes);
  device->bandBytes = uint32_t(r / s) * host::kSegmentBytes + uint32_t(r % s) * uint32_t(rowBytes);
}

void InitBandBitmap(DeviceRecord* device) {
  if (device == nullptr) return;
  host::BITMAP& bm = device->band;
  device->bandWidth = device->pixelsAcross;
  device->bandBytes = uint32_t(device->rowBytes) * uint32_t(device->bandRows);
  bm.bmType = 0;
  bm.bmWidth = device->pixelsAcross;
  bm.bmHeight = int16_t(uint16_t(uint32_t(device->bandRows)));   // the low 16 bits
  bm.bmWidthBytes = int16_t(device->rowBytes);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 1;
  bm.bmWidthPlanes = uint32_t(uint16_t(bm.bmHeight)) * uint32_t(uint16_t(bm.bmWidthBytes));
  bm.bmlpPDevice = device;
  bm.bmReserved1 = 0;
  bm.bmReserved2 = 0;
  LayOutBandBitmap(device, device->bandBytes > host::kSegmentBytes);
}

int16_t EnsureBandMemory(DeviceRecord* device) {
  if (device == nullptr) return 0;
  if (device->bandMemory != 0) return 1;
  host::HANDLE16 handle = host::GlobalAlloc(host::GMEM_FIXED, device->bandBytes);
  if (handle == 0) return 0;
  void* bits = host::GlobalLock(handle);
  if (bits == nullptr) {
    host::GlobalFree(handle);
    return 0;
  }
  device->bandMemory = handle;
  device->band.bmBits = static_cast<uint8_t*>(bits);
  ClearBand(device);
  return 0;
}

void ClearBand(DeviceRecord* device) {
  if (device == nullptr || device->bandMemory == 0 || device->band.bmBits == nullptr) return;
  const host::BITMAP& bm = device->band;
  uint8_t* bits = bm.bmBits;
  const size_t rowBytes = size_t(device->rowBytes);
  if (bm.bmSegmentIndex == 0) {
    std::memset(bits, 0xFF, size_t(uint16_t(bm.bmHeight)) * rowBytes);
    return;
  }
  // Segment by segment: the whole rows of each, never its fill bytes.
  const int32_t s = bm.bmScanSegment;
  size_t segment = 0;
  for (int32_t left = RoundedRows(device); left > 0; left -= s, segment += host::kSegmentBytes) {
    const int32_t rows = left < s ? left : s;
    std::memset(bits + segment, 0xFF, size_t(rows) * rowBytes);
  }
}

}  // namespace stamp
