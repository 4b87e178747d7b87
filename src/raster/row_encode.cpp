// Raster row commands. One row:
//
//   "\033*p<y>Y"  then for each span  "\033*p<x0>X"  and its data
//
// Raw (Compression 7):  "\033*b<n>W" and the n level bytes, written straight from the ring row.
// Segment encoding:     the span cut into flat, rising and falling runs, one command each:
//                       "\033*b<count>W" + level              (flat)
//                       "\033*b<count>W" + (first | 0x80) last (rising or falling)
//   count is the segment's length in pixels, for every segment of a span. A one-pixel span is
//   one flat segment of count 1; an empty span writes no data command in this mode (raw mode
//   writes "\033*b0W" with no data byte).
//
// Levels never exceed 100, so bit 7 of a level byte is free for the ramp flag.
//
// Raw rows go out as four writes, the levels straight from the ring row. A segment row is put
// together in memory (row_pieces.cpp) and handed to the spooler in one call that makes the same
// writes; EncodeSpan below writes each command on its own, the reference for those writes.
#include <vector>

#include "host/spool.h"
#include "host/user.h"
#include "raster/fence_rows.h"
#include "raster/row_pieces.h"
#include "raster/raster.h"
#include "raster/segment_runs.h"

namespace stamp {
namespace {

void Write(const DeviceRecord* device, const void* bytes, uint32_t length) {
  host::WriteSpool(device->spoolJob, bytes, length);
}

void WriteSpans(DeviceRecord* device, const uint8_t* levels, const RowSpan* spans, int32_t count) {
  char command[host::kFormatBufferSize];
  for (int32_t s = 0; s < count; ++s) {
    const int length = host::FormatPrint(command, "\033*p%dX", int(int16_t(spans[s].x0)));
    Write(device, command, uint32_t(length));
    EncodeSpan(device, levels, spans[s].x0, spans[s].x1);
  }
}

}  // namespace

int WriteSegment(char* buffer, uint32_t count, uint8_t first, uint8_t last) {
  // The count's last seven digits, leading zeros left out (the units digit always written).
  uint32_t value = count % 10000000u;
  char digits[8];
  int d = 0;
  do {
    digits[d++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int n = 3;   // "\033*b" is already there
  while (d > 0) buffer[n++] = digits[--d];
  buffer[n++] = 'W';
  buffer[n++] = char(first);
  if ((first & 0x80) != 0) buffer[n++] = char(last);
  return n;
}

int16_t EncodeSpan(DeviceRecord* device, const uint8_t* levels, int32_t x0, int32_t x1) {
  if (device->Compression == 7) {
    const int32_t n = x1 > x0 ? x1 - x0 : 0;
    char command[host::kFormatBufferSize];
    const int length = host::FormatPrint(command, "\033*b%dW", int(int16_t(n)));
    Write(device, command, uint32_t(length));
    if (n > 0) Write(device, levels + x0, uint32_t(n));
    return 0;
  }
  char command[16] = {'\033', '*', 'b'};
  int32_t start = x0;
  while (start < x1) {
    int32_t end = start;   // inclusive
    if (start + 1 < x1) {
      end = RunEnd(levels, start, x1);
      if (levels[start + 1] != levels[start]) {
        const int length = WriteSegment(command, uint32_t(end - start + 1),
                                        uint8_t(levels[start] | 0x80), levels[end]);
        Write(device, command, uint32_t(length));
        start = end + 1;
        continue;
      }
    }
    const int length = WriteSegment(command, uint32_t(end - start + 1), levels[start], 0);
    Write(device, command, uint32_t(length));
    start = end + 1;
  }
  return 0;
}

void EmitRasterRow(DeviceRecord* device, const uint64_t* standing) {
  if (device == nullptr) return;
  const int32_t y = device->outputRow;
  const uint8_t* levels = RingRow(device, y);
  if (levels == nullptr) return;
  thread_local std::vector<RowSpan> spans;
  const int32_t count = SpansOfRow(device, y, spans);
  if (count < 0) return;
  WriteRasterRow(device, y, levels, spans.data(), count, nullptr, standing);
}

void WriteRasterRow(DeviceRecord* device, int32_t y, const uint8_t* levels, const RowSpan* spans,
                    int32_t count, const EncodedRow* encoded, const uint64_t* standing) {
  // Every row written passes here once, in row order, on one thread, with its levels and spans.
  ObserveRow(device, y, levels, spans, count, standing);
  if (device->Compression != 7 && encoded != nullptr) {
    WriteEncodedRow(device, *encoded);
    return;
  }
  if (device->Compression != 7 && RowPiecesInUse()) {
    thread_local EncodedRow row;
    EncodeSegmentRow(y, levels, spans, count, row);
    WriteEncodedRow(device, row);
    return;
  }
  char command[host::kFormatBufferSize];
  const int length = host::FormatPrint(command, "\033*p%dY", int(int16_t(y)));
  Write(device, command, uint32_t(length));
  WriteSpans(device, levels, spans, count);
}

}  // namespace stamp
