// The driver's own solid brushes: each realised solid brush also gets a 16 x 16 dither pattern in
// one of the record's sixteen slots, looked up later by the host's physical brush (its key).
// Slots live as long as the host keeps the brush; a seventeenth solid brush gets no slot and is
// drawn by the DIB engine's own brush.
#include <cstring>

#include "raster/raster.h"

namespace stamp {

uint8_t GreyLevel(host::COLORREF colour) {
  const uint32_t red = colour & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = (colour >> 16) & 0xFF;
  return uint8_t((5 * red + 9 * green + 2 * blue) / 16);   // at most 255
}

void MakeBrushPattern(uint8_t grey, uint8_t pattern[32]) {
  if (grey == 255) {
    std::memset(pattern, 0xFF, 32);
    return;
  }
  // The 8 x 8 pattern repeats twice across (both bytes of a row) and twice down (rows r, r + 8).
  const uint8_t* rows = BrushPatterns[grey / 8];
  for (int r = 0; r < 8; ++r) {
    pattern[2 * r] = pattern[2 * r + 1] = rows[r];
    pattern[2 * (r + 8)] = pattern[2 * (r + 8) + 1] = rows[r];
  }
}

void RealizeDriverBrush(DeviceRecord* device, const host::LOGBRUSH* brush, const void* key) {
  if (device == nullptr || brush == nullptr) return;
  int slot = 0;
  while (slot < kBrushSlots && (device->brushSlotsUsed & (1u << slot)) != 0) ++slot;
  if (slot == kBrushSlots) return;
  if (brush->lbStyle != host::BS_SOLID) return;
  MakeBrushPattern(GreyLevel(brush->lbColor), device->brushSlots[slot].pattern);
  device->brushSlots[slot].key = key;
  device->brushSlotsUsed |= 1u << slot;
}

void ReleaseDriverBrush(DeviceRecord* device, const void* key) {
  if (device == nullptr) return;
  for (int slot = 0; slot < kBrushSlots; ++slot) {
    if ((device->brushSlotsUsed & (1u << slot)) != 0 && device->brushSlots[slot].key == key) {
      device->brushSlotsUsed &= ~(1u << slot);
      return;
    }
  }
}

const DriverBrush* FindDriverBrush(const DeviceRecord* device, const void* key) {
  if (device == nullptr || key == nullptr) return nullptr;
  for (int slot = 0; slot < kBrushSlots; ++slot) {
    if ((device->brushSlotsUsed & (1u << slot)) != 0 && device->brushSlots[slot].key == key)
      return &device->brushSlots[slot];
  }
  return nullptr;
}

}  // namespace stamp
