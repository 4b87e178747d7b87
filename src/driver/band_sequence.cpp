// NEXTBAND: hands out the page band by band, top to bottom, and has the band handed out before
// consumed first.
//
//   call 1: (0, 0, W, B)                      nothing to flush
//   call 2: (0, B, W, min(2B, H))             flushes band 1
//   ...
//   call k: (0, 0, 0, 0) once nextBandTop > H  flushes the last band; the page is done
//
// A page whose height is a multiple of B first gets the zero-height band (0, H, W, H). The
// position is never rewound: after the end of the page every call answers the all-zero rectangle.
// The end test is the host's signed 16-bit comparison; ENABLE bounds the band height so that the
// position passes H without wrapping, and the advance stops at the 16-bit maximum, so further calls
// after the end can never wrap the position back into the page.
#include <algorithm>
#include <cstring>

#include "driver/job_control.h"
#include "raster/raster.h"
#include "vector/vector.h"

namespace stamp {

int16_t NextBand(DeviceRecord* device, const void* input, void* output) {
  if (!IsDeviceRecord(device)) return 1;
  if (device->fenceBuilt == 0) BuildFence(device);
  // The band may be consumed while the next is drawn when one with rows follows.
  if (device->bandIndex != 0) FlushBand(device, device->nextBandTop < device->pixelsDown);

  const bool pageDone = device->pixelsDown < device->nextBandTop;
  if (pageDone) {
    device->bandRect = host::RECT{0, 0, 0, 0};
  } else {
    const int32_t bottom = std::min<int32_t>(int32_t(device->nextBandTop) + device->bandRows,
                                             device->pixelsDown);
    device->bandRect = host::RECT{0, device->nextBandTop, device->pixelsAcross, int16_t(bottom)};
  }

  if (output != nullptr)
    std::memcpy(output, &device->bandRect, sizeof(host::RECT));
  else if (pageDone)
    return 0;
  // The host hands NEXTBAND a writable input block (its flags), through CONTROL's const input.
  if (input != nullptr) std::memset(const_cast<void*>(input), 0, 2 * sizeof(int16_t));

  device->bandIndex = int16_t(uint16_t(device->bandIndex) + 1u);
  const int32_t step = uint16_t(uint32_t(device->bandRows));   // the low 16 bits
  device->nextBandTop = int16_t(std::min<int32_t>(int32_t(device->nextBandTop) + step, INT16_MAX));
  return 1;
}

}  // namespace stamp
