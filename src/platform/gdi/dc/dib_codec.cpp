// Device-independent bitmaps on the host's side: the header checked against the sizes the caller
// gave, RLE8 and RLE4 decoded, rows turned over, and pixels turned into the driver's grey.
//
// Every read is checked against the byte counts of the header block and of the bits: a bitmap
// that claims more than it holds is refused with a reason, never read past its end. Rows of a
// BI_RGB bitmap are `stride` bytes apart, stride = ((bitCount x width + 31) / 32) x 4, computed in
// 64 bits; rows are stored bottom-up unless the height is negative.
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc/dc_internal.h"
#include "raster/raster.h"

namespace host::dc {
namespace {

// Turns a bitmap as an application hands it over into forms the drawing code can use.
// ReadDibLayout is the gate: decoding, normalizing and validating each call it first and take
// sizes, stride and colour count from the DibLayout it fills. Compressed pixels then go through
// DecodeRle, while BI_RGB rows are read in place. DecodeDib yields grey rows from the top, which
// GreyIsBlack can reduce to black and white, and NormalizeDib yields another DIB with its rows
// from the bottom. Nothing is kept between calls.
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2;
// With both sides held to this, width x height stays below 2^30 and the 32-bit row sizes further
// down cannot overflow.
constexpr int32_t kMaxSide = 32767;

// The weights add up to 16, so white stays 255 and black 0; pure red gives 5 x 255 / 16 = 79.
uint8_t GreyOf(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((5 * r + 9 * g + 2 * b) / 16); }

// The table starts after biSize bytes, not after 40, so longer headers work too. Call it after
// ReadDibLayout has checked biSize and the table's length.
const RGBQUAD* Palette(const DibData& dib) {
  return reinterpret_cast<const RGBQUAD*>(dib.info.data() + dib.Info()->bmiHeader.biSize);
}

// The index or colour of pixel x of a BI_RGB row.
uint32_t IndexAt(const uint8_t* row, uint16_t bitCount, int32_t x) {
  switch (bitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: return 0;
  }
}

uint8_t GreyAt(const uint8_t* row, uint16_t bitCount, int32_t x, const std::vector<uint8_t>& table) {
  switch (bitCount) {
    case 1: case 4: case 8: {
      const uint32_t i = IndexAt(row, bitCount, x);
      // A colour table may be shorter than the pixel depth allows; an index past its end counts as
      // black.
      return i < table.size() ? table[i] : 0;
    }
    case 16: {
      const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
      // Repeating the top bits in the low ones stretches 0..31 over the full 0..255: 31 becomes
      // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
      auto five = [](int c) { return uint8_t((c << 3) | (c >> 2)); };
      return GreyOf(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    }
    // Pixel bytes are stored blue, green, red, hence the falling offsets.
    case 24: return GreyOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return GreyOf(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return 255;
  }
}

// Above 8 bits per pixel `colours` is 0, so the table is empty and no palette byte is read.
std::vector<uint8_t> GreyTable(const DibData& dib, const DibLayout& l) {
  std::vector<uint8_t> table(l.colours);
  const RGBQUAD* pal = Palette(dib);
  for (uint32_t i = 0; i < l.colours; ++i)
    table[i] = GreyOf(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue);
  return table;
}

// Decodes an RLE bitmap into indices, rows from the bottom; `skipped` marks pixels no run set.
bool DecodeRle(const DibData& dib, const DibLayout& l, std::vector<uint8_t>& indices,
               std::vector<uint8_t>& skipped, std::string& error) {
  const size_t w = size_t(l.width), h = size_t(l.height);
  indices.assign(w * h, 0);
  skipped.assign(w * h, 1);
  const uint8_t* p = dib.bits.data();
  const size_t n = dib.bits.size();
  size_t i = 0;
  size_t x = 0, y = 0;   // y counts from the bottom
  const bool four = l.compression == BI_RLE4;
  // x advances even when the pixel falls outside, so a run past the right edge is dropped there
  // and does not wrap into the next row.
  auto put = [&](uint8_t index) {
    if (x < w && y < h) {
      indices[y * w + x] = index;
      skipped[y * w + x] = 0;
    }
    ++x;
  };
  while (true) {
    if (i + 2 > n) {
      error = "the RLE bits end before their end-of-bitmap mark";
      return false;
    }
    const uint8_t count = p[i], value = p[i + 1];
    i += 2;
    if (count != 0) {
      // In RLE4 the two nibbles alternate, high one first: count 5 with value 0x12 gives 1, 2, 1,
      // 2, 1.
      for (uint32_t k = 0; k < count; ++k) put(four ? uint8_t((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {   // end of line
      x = 0;
      ++y;
    } else if (value == 1) {   // end of bitmap
      return true;
    } else if (value == 2) {   // delta
      if (i + 2 > n) {
        error = "the RLE bits end inside a move";
        return false;
      }
      // A move goes right and up; the pixels it passes over keep their `skipped` mark.
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {   // absolute run of `value` pixels, padded to a 16-bit word
      // Five RLE4 pixels take 3 bytes, and the odd count adds one byte of padding below.
      const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (i + bytes > n) {
        error = "the RLE bits end inside a literal run";
        return false;
      }
      for (uint32_t k = 0; k < value; ++k)
        put(four ? uint8_t((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k]);
      // The padding byte may lie past the end of the data; the check at the head of the loop
      // catches that before the next read.
      i += bytes + (bytes & 1);
    }
    if (y > h + 1) return true;   // moved past the top: nothing more can land
  }
}

}  // namespace

// The order of the checks matters: each relies on fields the earlier ones have accepted. `out` is
// written only on success.
bool ReadDibLayout(const DibData& dib, DibLayout& out, std::string& error) {
  if (dib.info.size() < sizeof(BITMAPINFOHEADER)) {
    error = "the bitmap header is shorter than 40 bytes";
    return false;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.info.data(), sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > dib.info.size()) {
    error = "the bitmap header gives a size it does not have";
    return false;
  }
  // The lower bound on the height also makes it possible to negate it below, which the smallest
  // 32-bit value would not survive.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > kMaxSide || h.biHeight > kMaxSide ||
      h.biHeight < -kMaxSide) {
    error = "the bitmap is " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
            " pixels (sides of 1 to 32767 can be drawn)";
    return false;
  }
  if (h.biPlanes != 1) {
    error = "the bitmap has " + std::to_string(h.biPlanes) + " planes";
    return false;
  }
  const uint16_t bc = h.biBitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) {
    error = "the bitmap has " + std::to_string(bc) + " bits per pixel";
    return false;
  }
  // Bitmaps with their own colour masks are refused here, which is why 16-bit pixels can be read
  // as 5-5-5 elsewhere.
  if (!(h.biCompression == BI_RGB || (h.biCompression == BI_RLE8 && bc == 8) ||
        (h.biCompression == BI_RLE4 && bc == 4))) {
    error = "the bitmap's compression " + std::to_string(h.biCompression) + " cannot be read";
    return false;
  }
  uint32_t colours = 0;
  if (bc <= 8) {
    // Zero means a full table, for example 16 entries at 4 bits.
    colours = h.biClrUsed != 0 ? h.biClrUsed : (1u << bc);
    if (colours > (1u << bc)) {
      error = "the colour table has more entries than the pixels can name";
      return false;
    }
    if (uint64_t(h.biSize) + uint64_t(colours) * 4 > dib.info.size()) {
      error = "the colour table runs past the header block";
      return false;
    }
  }
  // Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes.
  const uint64_t stride = (uint64_t(bc) * uint64_t(h.biWidth) + 31) / 32 * 4;
  const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The length of RLE data cannot be told from the size of the picture, so DecodeRle checks it
  // while reading.
  if (h.biCompression == BI_RGB && stride * uint64_t(height) > dib.bits.size()) {
    error = "the bitmap's bits hold " + std::to_string(dib.bits.size()) + " bytes, " +
            std::to_string(stride * uint64_t(height)) + " are needed";
    return false;
  }
  out = DibLayout{h.biWidth, height, h.biHeight < 0, bc, h.biCompression, colours, uint32_t(stride)};
  return true;
}

// `out` is filled in before RLE data is decoded, so its contents count only when the result is
// true.
bool DecodeDib(const DibData& dib, GreyImage& out, std::string& error) {
  DibLayout l;
  if (!ReadDibLayout(dib, l, error)) return false;
  out.width = l.width;
  out.height = l.height;
  out.oneBit = l.bitCount == 1;
  // White is the starting value because pixels that no RLE run sets are left as they are here.
  out.grey.assign(size_t(l.width) * size_t(l.height), 255);
  const std::vector<uint8_t> table = GreyTable(dib, l);
  if (l.compression == BI_RGB) {
    for (int32_t y = 0; y < l.height; ++y) {
      // In a bottom-up bitmap 10 rows high, the top row, y = 0, is stored row 9.
      const int32_t stored = l.topDown ? y : l.height - 1 - y;
      const uint8_t* row = dib.bits.data() + size_t(stored) * l.stride;
      uint8_t* dst = out.grey.data() + size_t(y) * l.width;
      for (int32_t x = 0; x < l.width; ++x) dst[x] = GreyAt(row, l.bitCount, x, table);
    }
    return true;
  }
  std::vector<uint8_t> indices, skipped;
  if (!DecodeRle(dib, l, indices, skipped, error)) return false;
  for (int32_t y = 0; y < l.height; ++y) {
    const int32_t stored = l.topDown ? y : l.height - 1 - y;
    for (int32_t x = 0; x < l.width; ++x) {
      const size_t i = size_t(stored) * l.width + x;
      if (skipped[i]) continue;
      out.grey[size_t(y) * l.width + x] = indices[i] < table.size() ? table[indices[i]] : 0;
    }
  }
  return true;
}

// Returns the same object when nothing has to change, else a new one, leaving the source
// untouched. A null bitmap gives null with no error text.
Dib NormalizeDib(const Dib& dib, bool flipX, bool flipY, std::string& error) {
  DibLayout l;
  if (dib == nullptr || !ReadDibLayout(*dib, l, error)) return nullptr;
  // The driver draws 1, 4, 8 and 24 bits per pixel; 16 and 32 go to it as 24.
  const bool wide = l.bitCount == 16 || l.bitCount == 32;
  // Bitmaps the driver reads as they are go as they are; RLE ones it hands back to the host.
  if (!l.topDown && !flipX && !flipY && !wide) return dib;

  auto out = std::make_shared<DibData>();
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib->info.data(), sizeof h);
  uint16_t bitCount = l.bitCount;
  uint32_t colours = l.colours;
  // Entries are copied as raw bytes: blue, green, red, reserved.
  std::vector<uint8_t> palette(dib->info.begin() + h.biSize, dib->info.begin() + h.biSize + colours * 4);

  // Source rows as BI_RGB rows, bottom-up, before any turning.
  std::vector<uint8_t> rows;
  uint32_t stride = l.stride;
  if (l.compression == BI_RGB) {
    rows.resize(size_t(stride) * l.height);
    for (int32_t y = 0; y < l.height; ++y) {
      const int32_t stored = l.topDown ? l.height - 1 - y : y;
      std::memcpy(rows.data() + size_t(y) * stride, dib->bits.data() + size_t(stored) * stride, stride);
    }
  } else {
    std::vector<uint8_t> indices, skipped;
    if (!DecodeRle(*dib, l, indices, skipped, error)) return nullptr;
    // Pixels no run sets are left white, as far as the palette has a white.
    uint8_t white = 0;
    // The added white takes the old count as its index. For a 16-colour RLE4 bitmap that is 16,
    // too big for a nibble, so the result is always written with 8 bits.
    if (colours < 256) {
      palette.insert(palette.end(), {0xFF, 0xFF, 0xFF, 0});
      white = uint8_t(colours++);
    } else {
      // A full table has no room for another entry, so the lightest one stands in; of equals, the
      // first wins.
      int best = -1;
      for (uint32_t i = 0; i < colours; ++i) {
        const int g = GreyOf(palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]);
        if (g > best) {
          best = g;
          white = uint8_t(i);
        }
      }
    }
    bitCount = 8;
    stride = (uint32_t(l.width) + 3) / 4 * 4;
    rows.assign(size_t(stride) * l.height, 0);
    for (int32_t y = 0; y < l.height; ++y) {
      const int32_t stored = l.topDown ? l.height - 1 - y : y;
      for (int32_t x = 0; x < l.width; ++x) {
        const size_t i = size_t(stored) * l.width + x;
        rows[size_t(y) * stride + x] = skipped[i] ? white : indices[i];
      }
    }
  }

  // RLE bitmaps have 4 or 8 bits, so rows reaching this step are plain copies of the source's and
  // still have its stride.
  if (wide) {
    const uint32_t stride24 = (uint32_t(l.width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rgb(size_t(stride24) * l.height, 0);
    for (int32_t y = 0; y < l.height; ++y) {
      const uint8_t* src = rows.data() + size_t(y) * stride;
      uint8_t* dst = rgb.data() + size_t(y) * stride24;
      for (int32_t x = 0; x < l.width; ++x) {
        if (l.bitCount == 32) {
          // Copies blue, green and red and drops the fourth byte.
          std::memcpy(dst + 3 * x, src + 4 * x, 3);
        } else {
          const uint16_t v = uint16_t(src[2 * x] | (src[2 * x + 1] << 8));
          auto five = [](int c) { return uint8_t((c << 3) | (c >> 2)); };
          dst[3 * x] = five(v & 31);
          dst[3 * x + 1] = five((v >> 5) & 31);
          dst[3 * x + 2] = five((v >> 10) & 31);
        }
      }
    }
    rows = std::move(rgb);
    stride = stride24;
    bitCount = 24;
  }

  // The zeros matter for mirrored 1 and 4 bit rows, whose pixels are OR-ed in one at a time.
  std::vector<uint8_t> bits(rows.size(), 0);
  const uint32_t bytesPerPixel = bitCount >= 8 ? bitCount / 8 : 0;
  for (int32_t y = 0; y < l.height; ++y) {
    const uint8_t* src = rows.data() + size_t(flipY ? l.height - 1 - y : y) * stride;
    uint8_t* dst = bits.data() + size_t(y) * stride;
    if (!flipX) {
      std::memcpy(dst, src, stride);
      continue;
    }
    for (int32_t x = 0; x < l.width; ++x) {
      // Mirroring runs over the pixels, not the padded row: at width 10, x = 0 takes pixel 9, and
      // padding stays at the right.
      const int32_t sx = l.width - 1 - x;
      if (bytesPerPixel != 0) {
        std::memcpy(dst + size_t(x) * bytesPerPixel, src + size_t(sx) * bytesPerPixel, bytesPerPixel);
      } else {
        const uint32_t v = IndexAt(src, bitCount, sx);
        if (bitCount == 1)
          dst[x >> 3] = uint8_t(dst[x >> 3] | (v << (7 - (x & 7))));
        else
          dst[x >> 1] = uint8_t(dst[x >> 1] | ((x & 1) ? v : (v << 4)));
      }
    }
  }

  // The header shrinks to its 40-byte form so that the palette can follow directly, and the
  // positive height states that rows are now bottom-up.
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biHeight = l.height;
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = uint32_t(bits.size());
  // The count includes a white entry added above, for example 17.
  h.biClrUsed = bitCount <= 8 ? colours : 0;
  out->info.resize(sizeof h + palette.size());
  std::memcpy(out->info.data(), &h, sizeof h);
  if (!palette.empty()) std::memcpy(out->info.data() + sizeof h, palette.data(), palette.size());
  out->bits = std::move(bits);
  return out;
}

// RLE data is decoded in full and the pixels thrown away, since only a complete pass shows whether
// the runs end properly.
bool ValidateDib(const DibData& dib, std::string& error) {
  DibLayout l;
  if (!ReadDibLayout(dib, l, error)) return false;
  if (l.compression == BI_RGB) return true;
  std::vector<uint8_t> indices, skipped;
  return DecodeRle(dib, l, indices, skipped, error);
}

bool GreyIsBlack(uint8_t grey, bool oneBit, int32_t x, int32_t y) {
  // One-bit bitmaps are not dithered: a palette colour of grey 128 comes out white.
  if (oneBit || grey == 0) return grey == 0;
  if (grey == 255) return false;
  // The pattern repeats every 8 pixels in both directions. A threshold of 100 makes grey 99 black
  // and grey 100 white. The pattern follows the x and y passed in, so callers drawing in pieces
  // need coordinates with a common origin.
  return stamp::DitherMatrix[(x & 7) * 8 + (y & 7)] > grey;
}

}  // namespace host::dc
