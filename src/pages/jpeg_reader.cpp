// JPEG images through libjpeg-turbo: decoded to 8-bit grey and turned upright by the EXIF
// orientation the camera or editor wrote.
//
// The size is checked against kMaxImageSide and kMaxImagePixels from the header, before any pixel
// is allocated. libjpeg reports errors by a jump out of the decoder; nothing with a destructor
// lives in the frames it leaves (the pixels are in a vector of the caller's frame, sized before
// decoding starts). Warnings about damaged data are not printed; an image that ends early keeps
// the rows it has, the rest white.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}
void OnMessage(j_common_ptr, int) {}

uint16_t Get16(const uint8_t* p, bool little) { return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p, bool little) {
  return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment; 1 when there is none.
[[gnu::noinline]] int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t n = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const uint32_t ifd = Get32(tiff + 4, little);
  if (ifd > n || n - ifd < 2) return 1;
  const uint16_t entries = Get16(tiff + ifd, little);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
    if (at + 12 > n) break;
    if (Get16(tiff + at, little) == 0x0112) {
      const int v = Get16(tiff + at + 8, little);
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

}  // namespace

bool ReadJpeg(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnMessage;
  err.base.output_message = [](j_common_ptr) {};
  std::vector<uint8_t> grey;   // sized before any jump can leave it half made
  std::vector<uint8_t> row;
  int orientation = 1;
  uint32_t width = 0, height = 0;
  bool tooLarge = false;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&info);
    error = std::string("the JPEG cannot be read (") + err.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  width = info.image_width;
  height = info.image_height;
  if (width == 0 || height == 0 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide) ||
      int64_t(width) * int64_t(height) > kMaxImagePixels)
    tooLarge = true;
  if (tooLarge) {
    jpeg_destroy_decompress(&info);
    error = "the JPEG is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels, larger than the " + std::to_string(kMaxImageSide) + " pixels a side (and " +
            std::to_string(kMaxImagePixels / 1'000'000) + " megapixels) that are read";
    return false;
  }
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1) orientation = ExifOrientation(m->data, m->data_length);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  if (info.density_unit == 1 && info.X_density > 0) {
    out.dpiX = info.X_density;
    out.dpiY = info.Y_density;
  } else if (info.density_unit == 2 && info.X_density > 0) {
    out.dpiX = info.X_density * 2.54;
    out.dpiY = info.Y_density * 2.54;
  }
  // Upright pictures are decoded straight into the DIB's rows (bottom-up, rows of four bytes);
  // turned ones into rows from the top, then turned.
  const bool upright = orientation == 1;
  const uint32_t rowBytes = upright ? (width + 3) & ~3u : width;
  grey.assign(size_t(rowBytes) * size_t(height), 255);
  row.assign(size_t(width) * 4, 0);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* g = grey.data() + (upright ? size_t(height - 1 - y) : y) * rowBytes;
    if (!cmyk) {
      std::memcpy(g, row.data(), width);
      continue;
    }
    // Adobe's inverted CMYK: each channel already holds 255 - ink.
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned c = row[4 * x], m = row[4 * x + 1], yl = row[4 * x + 2], k = row[4 * x + 3];
      g[x] = uint8_t((5 * (c * k / 255) + 9 * (m * k / 255) + 2 * (yl * k / 255)) / 16);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  // Upright: orientations 5 to 8 swap the sides.
  const bool swap = orientation >= 5;
  const uint32_t w = swap ? height : width, h = swap ? width : height;
  const uint32_t stride = (w + 3) & ~3u;
  auto dib = std::make_shared<host::dc::DibData>();
  if (upright) dib->bits = std::move(grey);
  else dib->bits.assign(size_t(stride) * h, 255);
  for (uint32_t y = 0; !upright && y < h; ++y) {
    uint8_t* dst = dib->bits.data() + size_t(h - 1 - y) * stride;   // bottom-up
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sx = x, sy = y;   // the source pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = width - 1 - x; break;
        case 3: sx = width - 1 - x; sy = height - 1 - y; break;
        case 4: sy = height - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = height - 1 - x; break;
        case 7: sx = width - 1 - y; sy = height - 1 - x; break;
        case 8: sx = width - 1 - y; sy = x; break;
        default: break;
      }
      dst[x] = grey[size_t(sy) * width + sx];
    }
  }
  SetGreyDibInfo(*dib, w, h, out.dpiX, out.dpiY);
  if (swap) std::swap(out.dpiX, out.dpiY);
  out.dib = dib;
  out.width = int32_t(w);
  out.height = int32_t(h);
  return true;
}

}  // namespace stamp::pages
