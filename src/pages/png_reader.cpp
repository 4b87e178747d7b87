// PNG images through libpng, made an 8-bit grey DIB by the driver's own grey rule.
//
// The size in the header is checked before any pixel memory is taken. Every colour type is
// expanded to 8-bit RGBA; transparency is laid over white, the background the engraver leaves
// standing; grey = (5 red + 9 green + 2 blue) / 16, stored as the index into a palette whose entry
// i is grey i, so the driver's own conversion gives the same grey back. The resolution comes from
// pHYs when its unit is the metre.
//
// libpng reports errors by longjmp: nothing with a destructor is created between setjmp and the
// end of reading, and the row buffers are made before it.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at;
  char message[256];
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + length > r->bytes->size()) png_error(png, "the file ends early");
  std::memcpy(out, r->bytes->data() + r->at, length);
  r->at += length;
}

void OnError(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reader*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

// The size the IHDR chunk claims, read from the file's bytes before libpng sees them, so that an
// image too large is refused whatever else the file holds.
bool TooLarge(const std::vector<uint8_t>& b, std::string& error) {
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
  };
  const uint32_t width = be32(16), height = be32(20);
  if (width <= uint32_t(kMaxImageSide) && height <= uint32_t(kMaxImageSide) &&
      int64_t(width) * int64_t(height) <= kMaxImagePixels)
    return false;
  error = "the PNG image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
          std::to_string(kMaxImageSide) + " on a side and " + std::to_string(kMaxImagePixels / 1000000) +
          " megapixels can be printed";
  return true;
}

bool ReadPng(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  if (TooLarge(bytes, error)) return false;
  Reader reader{&bytes, 0, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
  if (png == nullptr) {
    error = "out of memory reading the PNG file";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory reading the PNG file";
    return false;
  }
  png_set_read_fn(png, &reader, ReadBytes);
  // libpng's own limits stay above ours, so the size check below is the one that speaks.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);

  auto dib = std::make_shared<host::dc::DibData>();
  std::vector<uint8_t> rgba;          // one row, or the whole image when interlaced
  std::vector<png_bytep> rowPointers;
  volatile int stage = 0;             // 1 once the size is known to be acceptable
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = stage == 0 ? std::string("not a readable PNG file (") + reader.message + ")"
                       : std::string("the PNG file is truncated or damaged (") + reader.message + ")";
    return false;
  }
  png_read_info(png, info);
  int depth, colourType, interlace;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide) ||
      int64_t(width) * int64_t(height) > kMaxImagePixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "the PNG image is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; at most " + std::to_string(kMaxImageSide) + " on a side and " +
            std::to_string(kMaxImagePixels / 1000000) + " megapixels can be printed";
    return false;
  }
  stage = 1;
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    out.dpiX = resX * 0.0254;
    out.dpiY = resY * 0.0254;
  }

  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const uint32_t stride = (width + 3) / 4 * 4;
  const bool whole = passes > 1;
  try {
    dib->bits.assign(size_t(stride) * height, 0xFF);
    rgba.assign(size_t(width) * 4 * (whole ? height : 1), 0);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "out of memory for a PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels";
    return false;
  }
  if (whole) {
    rowPointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rowPointers.data());
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    uint8_t* row = whole ? rowPointers[y] : rgba.data();
    if (!whole) png_read_row(png, row, nullptr);
    // DIB rows are bottom-up.
    uint8_t* dst = dib->bits.data() + size_t(height - 1 - y) * stride;
    for (png_uint_32 x = 0; x < width; ++x) {
      const uint8_t* p = row + 4 * size_t(x);
      const unsigned a = p[3];
      auto over = [a](unsigned c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      dst[x] = uint8_t((5 * over(p[0]) + 9 * over(p[1]) + 2 * over(p[2])) / 16);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  SetGreyDibInfo(*dib, width, height, out.dpiX, out.dpiY);
  out.dib = dib;
  out.width = int32_t(width);
  out.height = int32_t(height);
  return true;
}

}  // namespace stamp::pages
