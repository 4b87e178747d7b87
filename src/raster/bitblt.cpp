// BITBLT: block transfers onto the band.
//
// Transfers onto the device are clipped to the band and moved into band coordinates; the source
// origin moves by as much as the destination's did. Pattern-only operations with a brush the
// driver realised itself are filled by the driver's span filler; everything else goes to the DIB
// engine with the band as destination. Transfers between memory bitmaps pass unchanged.
#include <algorithm>

#include "driver/entry.h"
#include "host/dib.h"
#include "raster/raster.h"

namespace stamp {
namespace {

struct PatternOp {
  uint8_t index;   // bits 16..23 of the ternary code
  int16_t rop2;
};

// The twelve operations that combine only the pattern with the destination. The constant ones
// (0x00, 0x55, 0xAA, 0xFF) and every one that reads the source are not here.
constexpr PatternOp kPatternOps[] = {
    {0x05, host::R2_NOTMERGEPEN}, {0x0A, host::R2_MASKNOTPEN}, {0x0F, host::R2_NOTCOPYPEN},
    {0x50, host::R2_MASKPENNOT},  {0x5A, host::R2_XORPEN},     {0x5F, host::R2_NOTMASKPEN},
    {0xA0, host::R2_MASKPEN},     {0xA5, host::R2_NOTXORPEN},  {0xAF, host::R2_MERGENOTPEN},
    {0xF0, host::R2_COPYPEN},     {0xF5, host::R2_MERGEPENNOT}, {0xFA, host::R2_MERGEPEN},
};

// A transfer from the device itself reads the band: its header is the source, in band
// coordinates. The DIB engine never sees a DeviceRecord.
host::BITMAP* SourceBitmap(void* src, int16_t* srcX, int16_t* srcY) {
  if (src == nullptr || !IsDeviceRecord(src)) return static_cast<host::BITMAP*>(src);
  auto* from = static_cast<DeviceRecord*>(src);
  PointToBand(from, srcX, srcY);
  return &from->band;
}

}  // namespace

int16_t PatternOnlyRop2(uint32_t rop) {
  const uint8_t index = uint8_t(rop >> 16);
  for (const PatternOp& op : kPatternOps)
    if (op.index == index) return op.rop2;
  return 0;
}

int16_t PatternBlt(DeviceRecord* device, int16_t x, int16_t y, int16_t width, int16_t height,
                   const uint8_t pattern[32], int16_t rop2) {
  host::DRAWMODE mode{};
  mode.Rop2 = rop2;
  const int32_t right = int32_t(x) + width;
  for (int32_t row = y; row < int32_t(y) + height; ++row) {
    const host::POINT points[2] = {{0, int16_t(row)},
                                   {x, int16_t(std::min<int32_t>(right, INT16_MAX))}};
    FillBandSpans(device, 0, 2, points, pattern, &mode);
  }
  return 1;
}

int16_t BITBLT(void* dest, int16_t destX, int16_t destY, void* src, int16_t srcX, int16_t srcY,
               int16_t width, int16_t height, uint32_t rop, const void* physBrush,
               const host::DRAWMODE* drawMode) {
  if (dest == nullptr) return 0;
  if (!IsDeviceRecord(dest)) {
    host::BITMAP* source = SourceBitmap(src, &srcX, &srcY);
    return host::DMBITBLT(static_cast<host::BITMAP*>(dest), destX, destY, source, srcX, srcY,
                          width, height, rop, physBrush, drawMode);
  }
  auto* device = static_cast<DeviceRecord*>(dest);
  const DriverBrush* brush = FindDriverBrush(device, physBrush);

  // Clip in 32 bits: x + width may not fit 16.
  const host::RECT& band = device->bandRect;
  const int32_t left = std::max<int32_t>(destX, band.left);
  const int32_t top = std::max<int32_t>(destY, band.top);
  const int32_t right = std::min<int32_t>(int32_t(destX) + width, band.right);
  const int32_t bottom = std::min<int32_t>(int32_t(destY) + height, band.bottom);
  if (right <= left || bottom <= top) return 1;
  srcX = int16_t(srcX + (left - destX));
  srcY = int16_t(srcY + (top - destY));
  int16_t x = int16_t(left), y = int16_t(top);
  width = int16_t(right - left);
  height = int16_t(bottom - top);
  PointToBand(device, &x, &y);

  if (brush != nullptr) {
    if (const int16_t rop2 = PatternOnlyRop2(rop); rop2 != 0)
      return PatternBlt(device, x, y, width, height, brush->pattern, rop2);
  }
  host::BITMAP* source = SourceBitmap(src, &srcX, &srcY);
  return host::DMBITBLT(&device->band, x, y, source, srcX, srcY, width, height, rop, physBrush,
                        drawMode);
}

}  // namespace stamp
