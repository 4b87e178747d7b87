// The life of a job: STARTDOC opens the spool job, writes the header and raster set-up and makes
// the raster machinery (the RowRing, the previous row, the shoulder profile); ENDDOC drains the
// raster rows, writes the vector pass and the trailer and closes the job; ABORTDOC deletes it.
//
// Spooler results are not examined: a job that could not be opened shows in the spooler's own
// answers and in its error report, which the host program reads.
#include <algorithm>
#include <cstring>

#include "driver/driver.h"
#include "driver/job_control.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "raster/raster.h"
#include "vector/vector.h"

namespace stamp {

namespace {

constexpr const char* kDefaultDocumentName = "Kerfling";

// A fixed block of bytes, locked, filled with value. A block that cannot be had stays absent
// (handle 0, no address). One already there (a second document on the same record) is reused,
// so that nothing is allocated twice.
void MakeFilledRow(host::HANDLE16& handle, uint8_t*& address, uint32_t bytes, uint8_t value) {
  if (handle == 0) {
    handle = host::GlobalAlloc(host::GMEM_FIXED, bytes);
    if (handle == 0) return;
  }
  if (address == nullptr) {
    address = static_cast<uint8_t*>(host::GlobalLock(handle));
    if (address == nullptr) {
      host::GlobalFree(handle);
      handle = 0;
      return;
    }
  }
  std::memset(address, value, bytes);
}

}  // namespace

int16_t NewFrame(DeviceRecord* device, const void*, void*) {
  host::EndSpoolPage(device->spoolJob);
  host::StartSpoolPage(device->spoolJob);
  return 1;
}

int16_t AbortDoc(DeviceRecord* device, const void*, void*) {
  // spoolJob keeps its value; the spooler answers later calls on the deleted job as failures.
  if (device->spoolJob != 0) host::DeleteJob(device->spoolJob, 0);
  return 0;
}

int16_t StartDoc(DeviceRecord* device, const void* input, void*) {
  const char* name = input != nullptr ? static_cast<const char*>(input) : kDefaultDocumentName;
  device->spoolJob = host::OpenJob(device->portName, name, device->abortDC);
  host::StartSpoolPage(device->spoolJob);
  WriteJobHeader(device, name);
  WriteRasterSetup(device);

  // Rows of one level per pixel, filled with the full background level.
  const int32_t rows = std::min<int32_t>(device->ringSize > 0 ? device->ringSize : 1, kRingSlots);
  const uint8_t background = uint8_t(device->RasterPower & 0xFF);
  const uint32_t rowLength = uint32_t(std::max<int16_t>(device->bandWidth, 0));
  for (int32_t i = 0; i < rows; ++i)
    MakeFilledRow(device->ringHandles[i], device->ringRows[i], rowLength, background);
  // The band row above the first one: all background.
  MakeFilledRow(device->previousRowHandle, device->previousRow, uint32_t(device->rowBytes), 0xFF);

  BuildShoulderProfile(device);
  return 1;
}

int16_t EndDoc(DeviceRecord* device, const void*, void*) {
  FlushRowRing(device);
  ReleaseScratchPoints(device);
  WriteVectorSetup(device);
  MergeVerticalSegments(device);
  WriteCutPaths(device);
  WriteJobTrailer(device);
  host::EndSpoolPage(device->spoolJob);
  host::CloseJob(device->spoolJob);
  return 1;
}

}  // namespace stamp
