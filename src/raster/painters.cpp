// The painter reference for band consumption. Every image pixel on an edge paints the shoulder
// levels into the RowRing cells around it; a cell keeps the lowest level painted into it. This
// is the reference a faster consumer must match byte for byte.
//
//   EdgeAbove  PaintUp     column x, rows i - t:        ProfileLevels[t]
//   EdgeBelow  PaintDown   column x, rows i + t:        ProfileLevels[t]
//   EdgeLeft   PaintLeft   row i, columns x - dx:       ProfileLevels[dx]
//                          with EdgeAbove/EdgeBelow also the square above/below it:
//                          ProfileSquare[dx][dy]
//   EdgeRight  PaintRight  the mirror of PaintLeft
//
// Offsets stay below D and inside the page, rows 0 .. H - 1 and columns 0 .. W - 1. Net effect
// once every row within D - 1 of a pixel is consumed: a background pixel at distance d (larger of
// row and column offset) from the nearest image pixel ends at ProfileLevels[d] when d < D and at
// L otherwise; image pixels end at 0.
//
// The band bitmap's rows are padded to 16 pixels; pixels from W on are background whatever the
// bits hold, so no level is written outside a ring row.
#include <algorithm>
#include <cstring>

#include "raster/raster.h"

namespace stamp {
namespace {

inline void Lower(uint8_t* cell, uint8_t level) {
  if (level < *cell) *cell = level;
}

inline int32_t Width(const DeviceRecord* device) { return uint16_t(device->bandWidth); }

// Bits of byte b that lie at or beyond the row's width W, set (background).
inline uint8_t PadMask(int32_t b, int32_t width) {
  const int32_t firstPixel = 8 * b;
  if (firstPixel >= width) return 0xFF;
  if (firstPixel + 8 <= width) return 0;
  return uint8_t(0xFF >> (width - firstPixel));
}

// Paints rows i + sign * dy for dy = 1 .. rows over columns x + sign2 * dx.
void PaintSquare(DeviceRecord* device, int32_t i, int32_t x, int32_t dxMax, int32_t colStep,
                 int32_t dyMax, int32_t rowStep) {
  for (int32_t dy = 1; dy <= dyMax; ++dy) {
    uint8_t* row = RingRow(device, i + rowStep * dy);
    for (int32_t dx = 0; dx <= dxMax; ++dx)
      Lower(&row[x + colStep * dx], device->ProfileSquare[dx][dy]);
  }
}

void PaintSideways(DeviceRecord* device, int32_t i, int32_t x, uint8_t flags, int32_t dxMax,
                   int32_t colStep) {
  const int32_t D = device->rowDelay;
  const int32_t H = device->pixelsDown;
  uint8_t* row = RingRow(device, i);
  for (int32_t dx = 0; dx <= dxMax; ++dx) Lower(&row[x + colStep * dx], device->ProfileLevels[dx]);
  if ((flags & EdgeAbove) != 0) PaintSquare(device, i, x, dxMax, colStep, std::min(D - 1, i), -1);
  if ((flags & EdgeBelow) != 0)
    PaintSquare(device, i, x, dxMax, colStep, std::min(D - 1, H - 1 - i), +1);
}

}  // namespace

void PaintUp(DeviceRecord* device, int32_t i, int32_t x) {
  const int32_t tMax = std::min<int32_t>(device->rowDelay - 1, i);
  for (int32_t t = 0; t <= tMax; ++t) Lower(&RingRow(device, i - t)[x], device->ProfileLevels[t]);
}

void PaintDown(DeviceRecord* device, int32_t i, int32_t x) {
  const int32_t tMax = std::min<int32_t>(device->rowDelay - 1, device->pixelsDown - 1 - i);
  for (int32_t t = 0; t <= tMax; ++t) Lower(&RingRow(device, i + t)[x], device->ProfileLevels[t]);
}

void PaintLeft(DeviceRecord* device, int32_t i, int32_t x, uint8_t flags) {
  PaintSideways(device, i, x, flags, std::min<int32_t>(device->rowDelay - 1, x), -1);
}

void PaintRight(DeviceRecord* device, int32_t i, int32_t x, uint8_t flags) {
  PaintSideways(device, i, x, flags,
                std::min<int32_t>(device->rowDelay - 1, Width(device) - 1 - x), +1);
}

void MarkRowEdges(DeviceRecord* device, uint8_t* row, int32_t i, const uint8_t* nextRow) {
  const int32_t width = Width(device);
  const int32_t bytes = device->rowBytes;
  uint8_t* previous = device->previousRow;
  uint8_t* levels = RingRow(device, i);
  bool leftIsImage = true;   // the pixel left of column 0 counts as image
  for (int32_t b = 0; b < bytes; ++b) {
    const uint8_t pixels = uint8_t(row[b] | PadMask(b, width));
    const uint8_t above = previous[b];
    previous[b] = pixels;
    if (pixels == 0xFF) {
      leftIsImage = false;
      row[b] = 0xFF;
      continue;
    }
    row[b] = 0xFF;
    // The right neighbour of the byte's last pixel: the next byte's first, or image at the end.
    const bool lastByte = b + 1 == bytes;
    const uint8_t nextByte = lastByte ? 0 : uint8_t(row[b + 1] | PadMask(b + 1, width));
    const uint8_t below = nextRow != nullptr ? nextRow[b] : 0xFF;
    for (int bit = 7; bit >= 0; --bit) {
      const bool isImage = ((pixels >> bit) & 1) == 0;
      if (isImage) {
        const int32_t x = 8 * b + (7 - bit);
        const bool rightIsBackground =
            bit > 0 ? ((pixels >> (bit - 1)) & 1) != 0 : (nextByte & 0x80) != 0;
        uint8_t flags = 0;
        if (!leftIsImage) flags |= EdgeLeft;
        if (((above >> bit) & 1) != 0) flags |= EdgeAbove;
        if (rightIsBackground) flags |= EdgeRight;
        if (((below >> bit) & 1) != 0) flags |= EdgeBelow;
        if ((flags & EdgeAbove) != 0) PaintUp(device, i, x);
        if ((flags & EdgeBelow) != 0) PaintDown(device, i, x);
        if ((flags & EdgeLeft) != 0) PaintLeft(device, i, x, flags);
        if ((flags & EdgeRight) != 0) PaintRight(device, i, x, flags);
        levels[x] = 0;
      }
      leftIsImage = isImage;
    }
  }
}

void ConsumeBandRowsPainter(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                            int32_t stride) {
  const int32_t D = device->rowDelay;
  const int32_t H = device->pixelsDown;
  const uint8_t fill = uint8_t(device->RasterPower);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = first + k;
    uint8_t* row = rows + size_t(k) * size_t(stride);
    // Rows outside the page have no place in the ring; they are only wiped.
    if (i < 0 || i >= H) {
      std::memset(row, 0xFF, size_t(stride));
      continue;
    }
    const uint8_t* next = k + 1 < count ? row + stride : nullptr;
    MarkRowEdges(device, row, i, next);
    device->outputRow = i - D;
    if (i >= D) {
      EmitRasterRow(device);
      std::memset(RingRow(device, i - D), fill, size_t(uint16_t(device->bandWidth)));
    }
  }
}

}  // namespace stamp
