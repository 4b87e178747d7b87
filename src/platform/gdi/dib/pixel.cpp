// DMPIXEL: one pixel set through the draw mode's Rop2, or read.
#include "platform/gdi/dib/dib_engine.h"

namespace host {

int16_t DMPIXEL(BITMAP* dest, int16_t x, int16_t y, PCOLOR colour, const DRAWMODE* drawMode) {
  using namespace dib;
  Surface s;
  const bool inside = MakeSurface(dest, s) && x >= 0 && y >= 0 && x < s.width && y < s.height;
  // A null draw mode means read, and colour is then ignored.
  if (drawMode == nullptr) {
    // 0x8000 cannot be mistaken for a pixel, which reads as 0 or 1.
    if (!inside) return int16_t(0x8000);
    // The leftmost pixel is the high bit: x = 10 is byte 1, shift 5.
    return int16_t((s.Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
  }
  if (!inside || !ValidRop2(drawMode->Rop2)) return 0;
  uint8_t& byte = s.Row(y)[x >> 3];
  const int bit = 7 - (x & 7);
  const int d = (byte >> bit) & 1;
  const int v = Rop2Pixel(drawMode->Rop2, MonoOfPhysical(colour), d);
  // The byte's other seven pixels keep their values.
  byte = uint8_t((byte & ~(1 << bit)) | (v << bit));
  return 1;
}

}  // namespace host
