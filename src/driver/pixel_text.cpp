// PIXEL, STRBLT and EXTTEXTOUT: single pixels and text, drawn by the DIB engine into the band at
// band coordinates, or into a memory bitmap unchanged. Text thus always ends up as pixels of the
// band and is engraved with the raster pass.
#include <limits>

#include "driver/entry.h"
#include "host/dib.h"
#include "raster/raster.h"

namespace stamp {
namespace {

constexpr uint32_t kNothingDrawn = 0x80000000u;

bool Fits16(int32_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

}  // namespace

uint32_t PIXEL(void* device, int16_t x, int16_t y, host::PCOLOR colour,
               const host::DRAWMODE* drawMode) {
  if (device == nullptr) return kNothingDrawn;
  if (IsNotMemoryBitmap(device)) {
    auto* record = static_cast<DeviceRecord*>(device);
    const int32_t bandY = int32_t(y) - record->bandRect.top;
    if (bandY < 0 || bandY >= int32_t(uint16_t(record->bandRows))) return kNothingDrawn;
    return uint32_t(int32_t(host::DMPIXEL(&record->band, x, int16_t(bandY), colour, drawMode)));
  }
  return uint32_t(
      int32_t(host::DMPIXEL(static_cast<host::BITMAP*>(device), x, y, colour, drawMode)));
}

uint32_t STRBLT(void* device, int16_t x, int16_t y, const host::RECT* clip, const char* text,
                int16_t count, const void* physFont, const host::DRAWMODE* drawMode,
                const void* textXform) {
  return EXTTEXTOUT(device, x, y, clip, text, count, physFont, drawMode, textXform, nullptr,
                    nullptr, 0);
}

uint32_t EXTTEXTOUT(void* device, int16_t x, int16_t y, const host::RECT* clip, const char* text,
                    int16_t count, const void* physFont, const host::DRAWMODE* drawMode,
                    const void* textXform, const int16_t* charWidths, const host::RECT* opaque,
                    uint16_t options) {
  if (device == nullptr) return kNothingDrawn;
  if (!IsDeviceRecord(device))
    return uint32_t(host::DMEXTTEXTOUT(static_cast<host::BITMAP*>(device), x, y, clip, text,
                                       count, physFont, drawMode, textXform, charWidths, opaque,
                                       options));
  auto* record = static_cast<DeviceRecord*>(device);
  // Text placed more than 32767 pixels away from the band cannot reach it; its moved position
  // would wrap around into the band.
  if (!Fits16(int32_t(x) - record->bandRect.left) || !Fits16(int32_t(y) - record->bandRect.top))
    return kNothingDrawn;
  PointToBand(record, &x, &y);

  host::RECT clipCopy{}, opaqueCopy{};
  host::RECT* clipArg = nullptr;
  host::RECT* opaqueArg = nullptr;
  if (clip != nullptr) {
    clipCopy = *clip;
    if (clipCopy.left == 0 && clipCopy.top == 0 && clipCopy.right == 0 && clipCopy.bottom == 0)
      clipCopy = record->bandRect;
    clipArg = &clipCopy;
  }
  if (opaque != nullptr) {
    opaqueCopy = *opaque;
    opaqueArg = &opaqueCopy;
  }
  if (clipArg != nullptr && RectToBand(record, clipArg) == 0) return kNothingDrawn;
  if (opaqueArg != nullptr && RectToBand(record, opaqueArg) == 0) return kNothingDrawn;
  return uint32_t(host::DMEXTTEXTOUT(&record->band, x, y, clipArg, text, count, physFont, drawMode,
                                     textXform, charWidths, opaqueArg, options));
}

}  // namespace stamp
