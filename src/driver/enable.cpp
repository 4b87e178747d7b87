// ENABLE: the capability block, or the device record built in the host's memory.
//
// Both styles start from the settings EXTDEVICEMODE gives for the device and port merged with the
// caller's record, and from the page geometry those settings give. The record is then filled in
// a fixed order; everything not set stays 0.
#include <algorithm>
#include <cstring>

#include "driver/driver.h"
#include "driver/entry.h"
#include "driver/gdiinfo.h"
#include "driver/geometry.h"
#include "host/kernel.h"
#include "raster/raster.h"
#include "vector/vector.h"

namespace stamp {

namespace {

constexpr int16_t kCapabilityBlockSize = 110;
constexpr size_t kNameField = sizeof(DeviceRecord::portName);   // 31 characters and the NUL

void CopyName(char (&field)[kNameField], const char* text) {
  std::memset(field, 0, kNameField);
  if (text == nullptr) return;
  std::strncpy(field, text, kNameField - 1);
}

// Percent settings go into the job as levels and three-digit fields. A record merged from an
// application is not range-checked, and a level above 127 would carry the ramp bit of the segment
// encoding, so the copies are kept within 0 .. 100.
int16_t Percent(int16_t v) { return std::clamp<int16_t>(v, 0, 100); }

void CopySettings(DeviceRecord* d, const DeviceSettings& s) {
  d->RasterPower = Percent(s.RasterPower);
  d->RasterSpeed = Percent(s.RasterSpeed);
  d->VectorPower = Percent(s.VectorPower);
  d->VectorSpeed = Percent(s.VectorSpeed);
  d->JobType = s.JobType;
  d->StampMode = s.StampMode;
  d->StampBits = s.StampBits;
  d->StampEdges = s.StampEdges;
  d->Compression = s.Compression;
  d->VectorRate = Percent(s.VectorRate);
  d->AutoRate = s.AutoRate;
  d->AutoFocus = s.AutoFocus;
}

void BuildDeviceRecord(DeviceRecord* d, const DeviceSettings& s, const PageGeometry& g,
                       const char* deviceName, const char* port) {
  std::memset(d, 0, sizeof(DeviceRecord));
  d->signature = kDeviceSignature;
  d->pageWidth = g.pageWidth;
  d->pageLength = g.pageLength;
  d->pixelsAcross = g.pixelsAcross;
  d->pixelsDown = g.pixelsDown;
  d->resolutionX = g.resolutionX;
  d->resolutionY = g.resolutionY;
  CopySettings(d, s);
  d->rowBytes = RowBytesFor(d->pixelsAcross);
  d->bandRows = BandRowsFor(d->rowBytes, d->pixelsDown);
  InitPathStore(&d->paths);
  InitBandBitmap(d);
  if (port != nullptr) CopyName(d->portName, port);
  CopyName(d->deviceName, deviceName);

  // S and E are kept as asked: BuildShoulderProfile narrows a delay the ring cannot hold and tells
  // the user. The ring itself has room for kRingSlots rows, so its size stops there.
  d->shoulderRows = ShoulderRowsFor(s.StampShoulders, d->resolutionX);
  int32_t delay = int32_t(std::max<int16_t>(d->shoulderRows, 0)) + std::max<int16_t>(d->StampBits, 0);
  d->ringSize = std::min<int32_t>(2 * delay, kRingSlots);   // 0 when both are 0

  d->fenceBuilt = 0;
  d->Fenced = host::ProfileReadInt("Rubber", "Fenced", 1);
  EnsureBandMemory(d);
}

}  // namespace

uint16_t DeviceRecordSize() { return uint16_t(sizeof(DeviceRecord)); }
static_assert(sizeof(DeviceRecord) <= 0xFFFF, "dpDEVICEsize is 16-bit");

int16_t ENABLE(void* info, uint16_t style, const char* deviceName, const char* port,
               const DeviceSettings* input) {
  if (info == nullptr) return 0;
  DeviceSettings settings{};
  if (EXTDEVICEMODE(0, 0, &settings, deviceName, port, input, nullptr, DM_COPY | DM_MODIFY) < 0)
    return 0;
  const PageGeometry geometry = ComputePageGeometry(settings);
  if (style & kInquireInfo) {
    FillGdiInfo(static_cast<host::GDIINFO*>(info), settings.JobType, geometry);
    return kCapabilityBlockSize;
  }
  // A record enabled again without DISABLE lets go of its band in flight and second buffer.
  ReleaseBandOverlap(static_cast<DeviceRecord*>(info));
  BuildDeviceRecord(static_cast<DeviceRecord*>(info), settings, geometry, deviceName, port);
  return 1;
}

}  // namespace stamp
