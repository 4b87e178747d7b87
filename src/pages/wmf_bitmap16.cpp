// The 16-bit layer's own bitmaps (BITMAP16, in BITBLT and STRETCHBLT records) as DIBs: one plane
// of 1 bit a pixel (monochrome: 0 black, 1 white) or 24 bits (blue, green, red), rows from the
// top, each WidthBytes long. Other depths hold indices into a display's palette, which a file
// does not carry: they stay unread.
#include <cstring>

#include "pages/wmf_record.h"

namespace stamp::pages {

bool Bitmap16ToDib(const RecordBytes& r, uint64_t offset, host::dc::Dib& out) {
  if (!r.Has(offset, 10)) return false;
  const int32_t width = r.I16(offset + 2), height = r.I16(offset + 4);
  const uint32_t widthBytes = r.U16(offset + 6);
  const uint8_t planes = r.U8(offset + 8), bits = r.U8(offset + 9);
  if (width <= 0 || height <= 0 || planes != 1 || (bits != 1 && bits != 24)) return false;
  if (widthBytes < (uint32_t(width) * bits + 7) / 8) return false;
  if (!r.Has(offset + 10, uint64_t(widthBytes) * uint64_t(height))) return false;
  const uint32_t stride = ((uint32_t(width) * bits + 31) / 32) * 4;
  auto dib = std::make_shared<host::dc::DibData>();
  dib->bits.assign(size_t(stride) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y)   // bottom-up
    std::memcpy(dib->bits.data() + size_t(height - 1 - y) * stride, r.data() + offset + 10 + uint64_t(y) * widthBytes,
                (uint32_t(width) * bits + 7) / 8);
  host::BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = width;
  hd.biHeight = height;
  hd.biPlanes = 1;
  hd.biBitCount = bits;
  hd.biSizeImage = uint32_t(dib->bits.size());
  hd.biClrUsed = bits == 1 ? 2 : 0;
  dib->info.assign(sizeof hd + (bits == 1 ? 8 : 0), 0);
  std::memcpy(dib->info.data(), &hd, sizeof hd);
  if (bits == 1) std::memset(dib->info.data() + sizeof hd + 4, 255, 3);   // entry 1 white
  out = std::move(dib);
  return true;
}

}  // namespace stamp::pages
