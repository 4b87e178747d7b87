/*
 * Writes the header and 256-entry grey palette of an 8-bit bitmap whose pixels are already in
 * place.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "pages/pages.h"

namespace stamp::pages {

void SetGreyDibInfo(host::dc::DibData& dib, uint32_t width, uint32_t height, double dpiX, double dpiY) {
  host::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = int32_t(width);
  h.biHeight = int32_t(height);
  h.biPlanes = 1;
  h.biBitCount = 8;
  // Taken from the pixels, so dib.bits must have its final size before the call.
  h.biSizeImage = uint32_t(dib.bits.size());
  // A PNG's pHYs holds up to 2^32 - 1 pixels a metre; the header's field is signed.
  h.biXPelsPerMeter = int32_t(std::min(dpiX / 0.0254 + 0.5, double(INT32_MAX)));
  // Rounds to the nearest: 300 dpi is 11811.02 a metre, stored as 11811.
  h.biYPelsPerMeter = int32_t(std::min(dpiY / 0.0254 + 0.5, double(INT32_MAX)));
  h.biClrUsed = 256;
  dib.info.resize(sizeof h + 256 * 4);
  std::memcpy(dib.info.data(), &h, sizeof h);
  for (int i = 0; i < 256; ++i) {
    uint8_t* q = dib.info.data() + sizeof h + 4 * i;
    q[0] = q[1] = q[2] = uint8_t(i);
    q[3] = 0;
  }
}

}  // namespace stamp::pages
