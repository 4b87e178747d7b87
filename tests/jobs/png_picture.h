// A PNG picture decoded with libpng, for tests that read the preview back pixel by pixel.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/jobs.h"

namespace stamp::jobs::test {

// Holds tightly packed 8-bit RGB rows, top row first. Decode fills the size and bytes together,
// and At and Count rely on the two matching.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(uint32_t x, uint32_t y) const {
    // Three bytes a pixel with no row padding: in a picture 40 wide, (12, 18) starts at byte (18 *
    // 40 + 12) * 3 = 2196. Nothing checks the range, so x and y must lie inside the picture.
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
  // x1 and y1 are excluded, so an empty range gives 0.
  int Count(Rgb c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) n += At(x, y) == c;
    return n;
  }
};

inline ::testing::AssertionResult Decode(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return ::testing::AssertionFailure() << "cannot read " << path << ": " << image.message;
  }
  // Must follow the begin call, which fills in the file's own format, and precede PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    return ::testing::AssertionFailure() << "cannot decode " << path << ": " << image.message;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace stamp::jobs::test
