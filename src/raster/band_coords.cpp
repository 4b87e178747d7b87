// Band coordinates: page pixels minus the band's top-left corner. Memory bitmaps have no band,
// so their coordinates pass unchanged. Arithmetic is the host's 16-bit arithmetic; the wrap is
// written out with casts.
#include "host/user.h"
#include "raster/raster.h"

namespace stamp {

int16_t PointToBand(void* device, int16_t* x, int16_t* y) {
  if (!IsDeviceRecord(device)) return 1;
  const auto* record = static_cast<const DeviceRecord*>(device);
  if (x != nullptr) *x = int16_t(*x - record->bandRect.left);
  if (y != nullptr) *y = int16_t(*y - record->bandRect.top);
  return 1;
}

int16_t RectToBand(void* device, host::RECT* rect) {
  if (rect == nullptr || !IsDeviceRecord(device)) return 1;
  const auto* record = static_cast<const DeviceRecord*>(device);
  host::RECT inside;
  if (!host::IntersectRect(&inside, rect, &record->bandRect)) {
    *rect = inside;
    return 0;
  }
  // Inside the band every coordinate minus the band's corner stays within 16 bits.
  host::OffsetRect(&inside, int16_t(-record->bandRect.left), int16_t(-record->bandRect.top));
  *rect = inside;
  return 1;
}

}  // namespace stamp
