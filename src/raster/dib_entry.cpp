// STRETCHDIBITS and SETDIBITSTODEVICE: the host's entry points for device-independent bitmaps.
// What DrawDIB does not handle (another destination, reading bits back, compressed bitmaps,
// other raster operations, a mirrored destination, a header that does not hold together) gets -1,
// and the host draws it by its own means.
#include <limits>

#include "driver/entry.h"
#include "raster/raster.h"

namespace stamp {

int16_t STRETCHDIBITS(void* dest, int16_t getSet, int16_t destX, int16_t destY, int16_t destWidth,
                      int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth,
                      int16_t srcHeight, const void* bits, uint32_t bitsBytes,
                      const host::BITMAPINFO* info, uint32_t infoBytes, const void* /*translate*/,
                      uint32_t rop, const void* /*physBrush*/, const host::DRAWMODE* drawMode,
                      const host::RECT* clip) {
  if (!IsDeviceRecord(dest) || getSet != 0) return -1;
  if (info == nullptr || infoBytes < sizeof(host::BITMAPINFOHEADER)) return -1;
  if (info->bmiHeader.biCompression != 0 || rop != host::SRCCOPY || destHeight < 0) return -1;
  const DibSource dib{info, infoBytes, static_cast<const uint8_t*>(bits), bitsBytes};
  return DrawDIB(static_cast<DeviceRecord*>(dest), destX, destY, destWidth, destHeight, srcX, srcY,
                 srcWidth, srcHeight, dib, drawMode, clip);
}

int16_t SETDIBITSTODEVICE(void* dest, int16_t x, int16_t y, uint16_t firstScan, uint16_t scanCount,
                          const host::RECT* clip, const host::DRAWMODE* drawMode, const void* bits,
                          uint32_t bitsBytes, host::BITMAPINFO* info, uint32_t infoBytes,
                          const void* translate) {
  if (!IsDeviceRecord(dest)) return -1;
  if (info == nullptr || infoBytes < sizeof(host::BITMAPINFOHEADER)) return -1;
  host::BITMAPINFOHEADER& header = info->bmiHeader;
  constexpr int32_t kMax16 = std::numeric_limits<int16_t>::max();
  constexpr int32_t kMin16 = std::numeric_limits<int16_t>::min();
  // Extents that 16-bit destination coordinates cannot carry.
  if (header.biHeight < 0 || header.biWidth <= 0 || header.biWidth > kMax16 || scanCount > kMax16)
    return -1;
  const int64_t top = int64_t(y) + header.biHeight - firstScan - scanCount;
  if (top < kMin16 || top > kMax16) return -1;

  const int32_t savedHeight = header.biHeight;
  header.biHeight = scanCount;
  const int16_t result = STRETCHDIBITS(
      dest, 0, x, int16_t(top), int16_t(header.biWidth), int16_t(scanCount), 0, 0,
      int16_t(header.biWidth), int16_t(scanCount), bits, bitsBytes, info, infoBytes, translate,
      host::SRCCOPY, nullptr, drawMode, clip);
  header.biHeight = savedHeight;
  return result;
}

}  // namespace stamp
