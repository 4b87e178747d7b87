// A segment-encoded raster row put together in memory: the bytes of every command EmitRasterRow
// writes for the row, one after another, and the length of each write, so that the row goes to
// the spooler in one WriteSpoolPieces call with the same writes as one WriteSpool call each.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/device_record.h"
#include "raster/raster.h"

namespace stamp {

struct EncodedRow {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t used = 0;
  std::vector<uint32_t> lengths;   // the writes: lengths[k] bytes each, in order
  uint32_t pieces = 0;             // lengths in use
  std::vector<uint64_t> masks;     // scratch: pairs of equal and of rising neighbours
};

// The spans of row y that EmitRasterRow writes, left to right, into spans; the count, or -1 when
// the row writes nothing (fenced, and no fence, or the row outside it).
int32_t SpansOfRow(const DeviceRecord* device, int32_t y, std::vector<RowSpan>& spans);

// Row y's commands in segment encoding from levels (the row's RowRing row) and its spans:
// "\033*p<y>Y", then for each span "\033*p<x0>X" and its segments, one write each.
void EncodeSegmentRow(int32_t y, const uint8_t* levels, const RowSpan* spans, int32_t count,
                      EncodedRow& row);

// Hands the row to the device's spool job. Returns WriteSpoolPieces' answer.
int32_t WriteEncodedRow(const DeviceRecord* device, const EncodedRow& row);

// Row writes for EmitRasterRow's segment encoding: a row put together first and handed on in one
// call (on, the default), or every command a WriteSpool call of its own, as the reference for
// the writes. Returns the setting before. Meant for tests and benchmarks.
bool UseRowPieces(bool on);
bool RowPiecesInUse();

}  // namespace stamp
