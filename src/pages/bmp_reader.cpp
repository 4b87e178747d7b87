// BMP files: the file header, the info header (the 12-byte core header and the 40-byte header
// with its later extensions), the colour table and the bits, every size checked against the file
// before it is read. The image becomes a DIB as the file holds it (1, 4, 8 or 24 bits per pixel,
// BI_RGB or RLE, bottom-up or top-down), which the driver draws or hands back to the host; 16- and
// 32-bit images (BI_RGB or BI_BITFIELDS) become 24-bit ones.
//
//   0 "BM" | size | reserved | offBits ─┐  14 bytes
//  14 info header (biSize bytes)        │
//     colour table (RGBQUAD, or RGBTRIPLE after a core header)
//     ...                               │
//     bits ◄─────────────────────────────┘
#include <cstring>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A channel of a bit field, scaled to 8 bits.
uint8_t Channel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t m = mask >> shift;
  int bits = 0;
  while (bits < 32 && ((m >> bits) & 1)) ++bits;
  const uint32_t c = (v & mask) >> shift;
  const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
  return uint8_t((uint64_t(c) * 255 + max / 2) / max);
}

}  // namespace

bool ReadBmp(const std::vector<uint8_t>& b, Image& out, std::string& error) {
  if (b.size() < 14 + 12 || b[0] != 'B' || b[1] != 'M') {
    error = "not a BMP file (too short for its headers)";
    return false;
  }
  const uint32_t offBits = Le32(b, 10);
  const uint32_t headerSize = Le32(b, 14);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 1024)) {
    error = "the BMP info header has a size of " + std::to_string(headerSize) + " bytes";
    return false;
  }
  if (14 + uint64_t(headerSize) > b.size()) {
    error = "the BMP file ends inside its info header";
    return false;
  }
  host::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  const bool core = headerSize == 12;
  if (core) {
    h.biWidth = int16_t(Le16(b, 18));
    h.biHeight = int16_t(Le16(b, 20));
    h.biPlanes = Le16(b, 22);
    h.biBitCount = Le16(b, 24);
  } else {
    h.biWidth = int32_t(Le32(b, 18));
    h.biHeight = int32_t(Le32(b, 22));
    h.biPlanes = Le16(b, 26);
    h.biBitCount = Le16(b, 28);
    h.biCompression = Le32(b, 30);
    h.biXPelsPerMeter = int32_t(Le32(b, 38));
    h.biYPelsPerMeter = int32_t(Le32(b, 42));
    h.biClrUsed = Le32(b, 46);
  }
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (h.biWidth <= 0 || height == 0 || h.biWidth > kMaxImageSide || height > kMaxImageSide ||
      int64_t(h.biWidth) * height > kMaxImagePixels) {
    error = "the BMP image is " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
            " pixels; at most " + std::to_string(kMaxImageSide) + " on a side and " +
            std::to_string(kMaxImagePixels / 1000000) + " megapixels can be printed";
    return false;
  }
  if (h.biPlanes != 1) {
    error = "the BMP image has " + std::to_string(h.biPlanes) + " planes";
    return false;
  }
  const uint16_t bc = h.biBitCount;
  const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (!((h.biCompression == BI_RGB && (bc == 1 || bc == 4 || bc == 8 || bc == 16 || bc == 24 || bc == 32)) ||
        (h.biCompression == BI_RLE8 && bc == 8) || (h.biCompression == BI_RLE4 && bc == 4) ||
        (fields && (bc == 16 || bc == 32)))) {
    error = "the BMP image has " + std::to_string(bc) + " bits per pixel with compression " +
            std::to_string(h.biCompression) + ", which cannot be read";
    return false;
  }
  if (rle && h.biHeight < 0) {
    error = "the BMP image is run-length compressed and top-down";
    return false;
  }

  // Colour table (1, 4, 8 bits) or bit masks (BI_BITFIELDS).
  const size_t tableAt = 14 + headerSize;
  uint32_t colours = 0;
  const size_t entry = core ? 3 : 4;
  if (bc <= 8) {
    colours = h.biClrUsed != 0 ? h.biClrUsed : (1u << bc);
    if (colours > (1u << bc)) {
      error = "the BMP colour table has " + std::to_string(colours) + " entries for " + std::to_string(bc) +
              "-bit pixels";
      return false;
    }
    if (tableAt + uint64_t(colours) * entry > b.size()) {
      error = "the BMP file ends inside its colour table";
      return false;
    }
  }
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (bc == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (fields) {
    // The masks follow a 40-byte header, or are part of a larger one.
    const size_t at = 14 + 40;
    if (at + 12 > b.size()) {
      error = "the BMP file ends inside its bit masks";
      return false;
    }
    for (int i = 0; i < 3; ++i) masks[i] = Le32(b, at + 4 * size_t(i));
  }
  if (offBits < 14 + headerSize || offBits > b.size()) {
    error = "the BMP bits offset " + std::to_string(offBits) + " lies outside the file";
    return false;
  }
  const size_t available = b.size() - offBits;
  const uint64_t stride = (uint64_t(bc) * uint64_t(h.biWidth) + 31) / 32 * 4;
  if (!rle && stride * uint64_t(height) > available) {
    error = "the BMP file holds " + std::to_string(available) + " bytes of pixels, " +
            std::to_string(stride * uint64_t(height)) + " are needed";
    return false;
  }

  auto dib = std::make_shared<host::dc::DibData>();
  std::vector<uint8_t> palette;
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t at = tableAt + i * entry;
    palette.insert(palette.end(), {b[at], b[at + 1], b[at + 2], 0});
  }
  if (bc == 16 || bc == 32) {
    // As 24-bit rows, same order (bottom-up or top-down).
    const uint64_t stride24 = (uint64_t(h.biWidth) * 3 + 3) / 4 * 4;
    dib->bits.assign(size_t(stride24 * uint64_t(height)), 0);
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* src = b.data() + offBits + size_t(y) * stride;
      uint8_t* dst = dib->bits.data() + size_t(y) * stride24;
      for (int32_t x = 0; x < h.biWidth; ++x) {
        const uint32_t v = bc == 16 ? uint32_t(src[2 * x] | src[2 * x + 1] << 8)
                                    : uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 |
                                          uint32_t(src[4 * x + 2]) << 16 | uint32_t(src[4 * x + 3]) << 24;
        dst[3 * x] = Channel(v, masks[2]);
        dst[3 * x + 1] = Channel(v, masks[1]);
        dst[3 * x + 2] = Channel(v, masks[0]);
      }
    }
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
  } else if (rle) {
    // The RLE decoder checks every run against the bytes there are.
    const size_t size = h.biSizeImage != 0 && h.biSizeImage <= available ? h.biSizeImage : available;
    dib->bits.assign(b.begin() + offBits, b.begin() + offBits + std::ptrdiff_t(size));
  } else {
    dib->bits.assign(b.begin() + offBits, b.begin() + offBits + std::ptrdiff_t(stride * uint64_t(height)));
  }
  h.biClrUsed = colours;
  h.biSizeImage = uint32_t(dib->bits.size());
  dib->info.resize(sizeof h + palette.size());
  std::memcpy(dib->info.data(), &h, sizeof h);
  if (!palette.empty()) std::memcpy(dib->info.data() + sizeof h, palette.data(), palette.size());

  // An RLE image is decoded once now, so that a damaged one is a clear error before printing.
  if (rle && !host::dc::ValidateDib(*dib, error)) {
    error = "the BMP image cannot be decoded: " + error;
    return false;
  }
  out.dib = dib;
  out.width = h.biWidth;
  out.height = int32_t(height);
  if (h.biXPelsPerMeter > 0) out.dpiX = h.biXPelsPerMeter * 0.0254;
  if (h.biYPelsPerMeter > 0) out.dpiY = h.biYPelsPerMeter * 0.0254;
  return true;
}

bool ReadImage(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ReadPng(bytes, out, error);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmp(bytes, out, error);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ReadJpeg(bytes, out, error);
  error = "not a PNG, BMP or JPEG image";
  return false;
}

}  // namespace stamp::pages
