// Bitmap records: device-independent bitmaps stretched onto the page, raster operations with the
// brush, and pattern brushes made from bitmaps.
//
// Bitmaps go to the context as they are: it checks every size against the bytes, decodes what the
// driver hands back (compressed bitmaps, raster operations other than a copy) and draws it by
// other means. Pattern brushes are read here, because the context takes a pattern as a one-bit
// bitmap: the pattern's grey (5 red + 9 green + 2 blue) / 16 below the middle is black.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages/emf_player.h"

namespace stamp::pages {
namespace {

constexpr int kMaxPatternSide = 64;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
  return v;
}

}  // namespace

void MetafilePlayer::StretchDib(const RectD& dest, int32_t srcX, int32_t srcY, int32_t srcW,
                                int32_t srcH, const host::dc::Dib& dib, uint32_t rop) {
  if (!dib) return;
  const double w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (!std::isfinite(w) || !std::isfinite(h) || w == 0 || h == 0) return;
  if (!dc().StretchDIBits(dest.left, dest.top, w, h, srcX, srcY, srcW, srcH, canvas_.Picture(dib), rop))
    skipped_.Add("bitmap the context could not read");
}

void MetafilePlayer::PatBlt(const RectD& dest, uint32_t rop) {
  const double w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (!std::isfinite(w) || !std::isfinite(h) || w == 0 || h == 0) return;
  canvas_.SelectBrush(state_.brush.brush);
  dc().PatBlt(dest.left, dest.top, w, h, rop);
}

host::dc::Brush MetafilePlayer::PatternBrush(const host::dc::DibData& dib) {
  const std::vector<uint8_t>& info = dib.info;
  const uint32_t headerSize = U32(info, 0);
  if (headerSize < 40 || headerSize > info.size()) return nullptr;
  const int32_t width = int32_t(U32(info, 4));
  const int32_t rawHeight = int32_t(U32(info, 8));
  const uint16_t bits = U16(info, 14);
  const uint32_t compression = U32(info, 16);
  uint32_t colours = U32(info, 32);
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 32767) return nullptr;
  const int32_t height = std::abs(rawHeight);
  if (height > 32767) return nullptr;
  const bool topDown = rawHeight < 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  if (compression != 0 && !(compression == 3 && bits == 32)) return nullptr;   // BI_RGB, BI_BITFIELDS
  if (bits <= 8) {
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
  } else {
    colours = 0;
  }
  const size_t table = headerSize + (compression == 3 ? 12 : 0);
  if (table + size_t(colours) * 4 > info.size()) return nullptr;
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (stride * uint64_t(height) > dib.bits.size()) return nullptr;

  const int w = std::min<int32_t>(width, kMaxPatternSide), h = std::min<int32_t>(height, kMaxPatternSide);
  auto grey = [&](int x, int y) -> int {
    const int32_t row = topDown ? y : height - 1 - y;
    const uint8_t* p = dib.bits.data() + size_t(row) * stride;
    uint8_t r, g, b;
    if (bits <= 8) {
      const int perByte = 8 / bits;
      const int shift = 8 - bits * (x % perByte + 1);
      const uint32_t index = (p[x / perByte] >> shift) & ((1u << bits) - 1);
      if (index >= colours) return 255;
      const uint8_t* c = info.data() + table + index * 4;
      b = c[0], g = c[1], r = c[2];
    } else {
      const uint8_t* c = p + size_t(x) * (bits / 8);
      b = c[0], g = c[1], r = c[2];
    }
    return (5 * r + 9 * g + 2 * b) / 16;
  };
  // Patterns smaller than the context takes are repeated to at least 8 x 8.
  const int tw = w * ((8 + w - 1) / w), th = h * ((8 + h - 1) / h);
  host::dc::BitmapRef pattern = host::dc::Bitmap::Create(tw, th, true);
  if (!pattern) return nullptr;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) pattern->Set(x, y, grey(x % w, y % h) >= 128);
  return host::dc::CreatePatternBrush(pattern);
}

}  // namespace stamp::pages
