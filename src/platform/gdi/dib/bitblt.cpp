// DMBITBLT: block transfers with the 256 ternary raster operations.
//
// Destination D, source S (a one-bit memory bitmap) and pattern P (the brush, aligned to the
// destination's origin) combine by the operation's index byte, eight pixels at a time. The
// rectangle is cut to the destination and the clip of the source (a source pixel outside its
// bitmap is no pixel at all), each cut moving both rectangles alike.
//
// Source bits are first gathered into a row buffer aligned to the destination's bytes:
//
//   source row   ...[s s s s s s s s][s s s ...      (any bit offset)
//   buffer          [S S S S S S S S][S S S ...      (dest byte grid)
//
// All source rows are gathered before any destination row is written, so a source overlapping
// the destination in one bitmap is read as it was before the transfer, whatever the direction.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

// Eight source pixels starting at pixel p of a row (p may be negative or run past the row's
// end: those pixels read as 0 and are masked off by the caller).
uint8_t SourceByte(const uint8_t* row, int64_t rowBytes, int64_t p) {
  const int64_t byte = FloorDiv(p, 8);
  const int shift = int(p - byte * 8);
  auto at = [&](int64_t i) -> uint16_t { return (i >= 0 && i < rowBytes) ? row[i] : 0; };
  const uint16_t pair = uint16_t((at(byte) << 8) | at(byte + 1));
  return uint8_t(pair >> (8 - shift));
}

// Source pixels for destination bytes b0..b1 (pixel offset dx from destination to source).
void GatherRow(const uint8_t* row, int64_t rowBytes, int64_t b0, int64_t b1, int64_t dx,
               uint8_t* out) {
  const int64_t first = b0 * 8 + dx;
  if ((first & 7) == 0 && first >= 0 && (b1 * 8 + dx) / 8 < rowBytes) {
    std::memcpy(out, row + first / 8, size_t(b1 - b0 + 1));
    return;
  }
  for (int64_t b = b0; b <= b1; ++b) out[b - b0] = SourceByte(row, rowBytes, b * 8 + dx);
}

}  // namespace
}  // namespace host::dib

namespace host {

int16_t DMBITBLT(BITMAP* dest, int16_t destX, int16_t destY, BITMAP* src, int16_t srcX,
                 int16_t srcY, int16_t width, int16_t height, uint32_t rop,
                 const void* physBrush, const DRAWMODE* drawMode) {
  using namespace dib;
  Surface d;
  if (!MakeSurface(dest, d)) return 0;
  if (width <= 0 || height <= 0) return 0;
  const uint8_t index = uint8_t(rop >> 16);
  const bool useSource = Rop3UsesSource(index);
  const bool usePattern = Rop3UsesPattern(index);
  Surface s;
  if (useSource && !MakeSurface(src, s)) return 0;
  PhysBrush brushCopy;
  const PhysBrush* brush = ReadBrush(physBrush, brushCopy) ? &brushCopy : nullptr;
  if (usePattern && brush == nullptr) return 0;
  const DrawState state = ReadDrawMode(drawMode);
  uint8_t pattern[8];
  BrushPatternBits(brush, state, pattern);

  int64_t x0 = destX, y0 = destY, x1 = int64_t(destX) + width, y1 = int64_t(destY) + height;
  const int64_t dx = useSource ? int64_t(srcX) - destX : 0;
  const int64_t dy = useSource ? int64_t(srcY) - destY : 0;
  if (useSource) {
    x0 = std::max(x0, -dx);
    y0 = std::max(y0, -dy);
    x1 = std::min(x1, int64_t(s.width) - dx);
    y1 = std::min(y1, int64_t(s.height) - dy);
  }
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, d.width);
  y1 = std::min<int64_t>(y1, d.height);
  if (x0 >= x1 || y0 >= y1) return 1;

  const int64_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const size_t rowSpan = size_t(b1 - b0 + 1);
  std::vector<uint8_t> gathered;
  if (useSource) {
    gathered.resize(rowSpan * size_t(y1 - y0));
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* row = s.Row(int32_t(y + dy));
      uint8_t* out = gathered.data() + size_t(y - y0) * rowSpan;
      GatherRow(row, s.rowBytes, b0, b1, dx, out);
    }
  }
  const uint8_t first = uint8_t(0xFF >> (x0 & 7));
  const uint8_t last = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  const Rop3Terms terms = MakeRop3Terms(index);
  std::vector<uint8_t> zeros(useSource ? 0 : rowSpan, 0);
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = d.Row(int32_t(y)) + b0;
    const uint8_t p = pattern[y & 7];
    const uint64_t p64 = uint64_t(p) * 0x0101010101010101ull;
    const uint8_t* srow = useSource ? gathered.data() + size_t(y - y0) * rowSpan : zeros.data();
    auto one = [&](size_t i, uint8_t mask) {
      const uint8_t result = Rop3Evaluate<uint8_t>(terms, p, srow[i], row[i]);
      row[i] = uint8_t((row[i] & ~mask) | (result & mask));
    };
    if (rowSpan == 1) {
      one(0, uint8_t(first & last));
      continue;
    }
    one(0, first);
    size_t i = 1;
    // Whole words between the partial first and last bytes, eight bytes at a time.
    for (; i + 8 < rowSpan; i += 8) {
      uint64_t sw, dw;
      std::memcpy(&sw, srow + i, 8);
      std::memcpy(&dw, row + i, 8);
      dw = Rop3Evaluate<uint64_t>(terms, p64, sw, dw);
      std::memcpy(row + i, &dw, 8);
    }
    for (; i + 1 < rowSpan; ++i) one(i, 0xFF);
    one(rowSpan - 1, last);
  }
  return 1;
}

}  // namespace host
