// CONTROL: the escape entry point. The escape table below is both the dispatch and the list
// QUERYESCSUPPORT answers from, so the two cannot disagree.
//
// Escapes that read or change the device record answer 0 when the destination is a host memory
// bitmap (there is no record to work on); NEXTBAND makes its own test and answers 1.
#include <cstring>
#include <iterator>

#include "driver/entry.h"
#include "driver/job_control.h"
#include "raster/raster.h"
#include "host/kernel.h"

namespace stamp {

namespace {

using EscapeHandler = int16_t (*)(DeviceRecord* device, const void* input, void* output);

struct EscapeEntry {
  int16_t escape;
  bool needsRecord;
  EscapeHandler run;
};

int16_t ReadWord(const void* block, size_t offset) {
  int16_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, sizeof word);
  return word;
}

void WriteWord(void* block, size_t offset, int16_t word) {
  std::memcpy(static_cast<uint8_t*>(block) + offset, &word, sizeof word);
}

void WritePoint(void* block, int16_t x, int16_t y) {
  const host::POINT point{x, y};
  std::memcpy(block, &point, sizeof point);
}

int16_t Nothing(DeviceRecord*, const void*, void*) { return 1; }

int16_t QueryEscSupport(DeviceRecord*, const void* input, void*);

int16_t SetAbortProc(DeviceRecord* device, const void* input, void*) {
  if (input != nullptr) device->abortDC = ReadWord(input, 0);
  return 1;
}

int16_t GetPhysPageSize(DeviceRecord* device, const void*, void* output) {
  if (output == nullptr) return 0;
  WritePoint(output, device->pixelsAcross, device->pixelsDown);
  return 4;
}

int16_t GetZeroPoint(DeviceRecord*, const void*, void* output) {
  if (output == nullptr) return 0;
  WritePoint(output, 0, 0);
  return 4;
}

int16_t BandInfo(DeviceRecord*, const void*, void* output) {
  // The graphics and text flags; the rectangle after them is left as the caller gave it.
  if (output != nullptr) {
    WriteWord(output, 0, 1);
    WriteWord(output, 2, 1);
  }
  return 1;
}

int16_t GetVectorPenSize(DeviceRecord*, const void*, void* output) {
  if (output == nullptr) return 0;
  WritePoint(output, 1, 1);
  return 1;
}

int16_t GetVectorBrushSize(DeviceRecord*, const void* input, void* output) {
  // Reported as supported and still answered 0; only a host of minor version 95 gets the size of
  // a black brush (colour low word 0, at offset 2 of the LOGBRUSH).
  constexpr unsigned kMinorVersion95 = 95;
  if ((host::GetHostVersion() >> 8) == kMinorVersion95 && input != nullptr && output != nullptr &&
      ReadWord(input, 2) == 0)
    WritePoint(output, 0, 1);
  return 0;
}

constexpr EscapeEntry kEscapes[] = {
    {1, true, NewFrame},             // NEWFRAME
    {2, true, AbortDoc},             // ABORTDOC
    {3, false, NextBand},            // NEXTBAND
    {8, false, QueryEscSupport},     // QUERYESCSUPPORT
    {9, true, SetAbortProc},         // SETABORTPROC
    {10, true, StartDoc},            // STARTDOC
    {11, true, EndDoc},              // ENDDOC
    {12, true, GetPhysPageSize},     // GETPHYSPAGESIZE
    {13, false, GetZeroPoint},       // GETPRINTINGOFFSET
    {14, false, GetZeroPoint},       // GETSCALINGFACTOR
    {21, false, Nothing},            // SETLINECAP
    {22, false, Nothing},            // SETLINEJOIN
    {24, false, BandInfo},           // BANDINFO
    {26, false, GetVectorPenSize},   // GETVECTORPENSIZE
    {27, false, GetVectorBrushSize}, // GETVECTORBRUSHSIZE
    {4099, false, Nothing},          // EXT_DEVICE_CAPS
    {4103, false, Nothing},          // SET_BACKGROUND_COLOR
};

constexpr const EscapeEntry* FindEscape(int16_t escape) {
  for (const EscapeEntry& entry : kEscapes)
    if (entry.escape == escape) return &entry;
  return nullptr;
}
static_assert(std::size(kEscapes) == 17);
static_assert(FindEscape(27)->escape == 27 && FindEscape(4) == nullptr);

int16_t QueryEscSupport(DeviceRecord*, const void* input, void*) {
  if (input == nullptr) return 0;
  return FindEscape(ReadWord(input, 0)) != nullptr ? 1 : 0;
}

}  // namespace

int16_t CONTROL(void* device, int16_t escape, const void* input, void* output) {
  if (device == nullptr) return 0;
  const EscapeEntry* entry = FindEscape(escape);
  if (entry == nullptr) return 0;
  if (entry->needsRecord && !IsDeviceRecord(device)) return 0;
  // Every escape sees the device with no band in flight (it may read or end the job).
  if (IsDeviceRecord(device)) AwaitBandFlush(static_cast<DeviceRecord*>(device));
  return entry->run(static_cast<DeviceRecord*>(device), input, output);
}

}  // namespace stamp
