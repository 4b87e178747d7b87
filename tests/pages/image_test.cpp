// PNG and BMP images: what they become (an 8-bit grey DIB by the driver's grey rule, or the DIB the
// file holds), their resolution, and the one-line errors for files that cannot be printed.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

// ---- Writing test files ----

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An 8-bit PNG of the given colour type from rows of bytes; pHYs when ppm is not 0.
std::vector<uint8_t> WritePng(int w, int h, int colourType, const std::vector<uint8_t>& pixels, uint32_t ppm = 0,
                              bool interlaced = false) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here with a value other than 0. The branch frees
  // both structures, marks the test as failed and returns an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "could not write the test PNG";
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, w, h, 8, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ppm != 0) png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // The channel count follows from the data: 8 bytes for 2 x 1 pixels make 4, as RGBA needs. The
  // rows below only point into pixels, which must therefore hold h full rows.
  const size_t channels = pixels.size() / (size_t(w) * h);
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + size_t(y) * w * channels);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The CRC-32 that PNG puts behind each chunk, worked out one bit at a time. 0u - (c & 1) is all
// ones if the low bit is set and 0 if not, so the constant is mixed in just when a 1 is shifted
// out.
uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// A PNG signature and an IHDR chunk (with a good CRC) claiming the size, and nothing else.
std::vector<uint8_t> PngHeaderOnly(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The type is kept with the data because the CRC covers both, while the length, 13, counts the
  // data alone: two sizes of 4 bytes and the 5 bytes after them.
  std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
  Be32(chunk, w);
  Be32(chunk, h);
  chunk.insert(chunk.end(), {8, 0, 0, 0, 0});
  Be32(v, 13);
  v.insert(v.end(), chunk.begin(), chunk.end());
  Be32(v, Crc(chunk.data(), chunk.size()));
  return v;
}

// Lowest byte first, as BMP stores its numbers, and no more than the given count of bytes: 24 in 2
// bytes becomes 24, 0.
void Le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A BMP file: headers, colour table, bits.
std::vector<uint8_t> WriteBmp(int32_t w, int32_t h, uint16_t bitCount, uint32_t compression,
                              const std::vector<uint8_t>& palette, const std::vector<uint8_t>& bits, int32_t ppm = 0) {
  std::vector<uint8_t> v = {'B', 'M'};
  // The bits start behind the 14-byte file header, the 40-byte info header and the colour table.
  // BadBmps overwrites fields by their position in this layout, so a field added or moved here
  // would shift its targets.
  const uint32_t off = 14 + 40 + uint32_t(palette.size());
  Le(v, off + uint32_t(bits.size()), 4);
  Le(v, 0, 4);
  Le(v, off, 4);
  Le(v, 40, 4);
  Le(v, uint32_t(w), 4);
  Le(v, uint32_t(h), 4);
  Le(v, 1, 2);
  Le(v, bitCount, 2);
  Le(v, compression, 4);
  Le(v, uint32_t(bits.size()), 4);
  Le(v, uint32_t(ppm), 4);
  Le(v, uint32_t(ppm), 4);
  Le(v, uint32_t(palette.size() / 4), 4);
  Le(v, 0, 4);
  v.insert(v.end(), palette.begin(), palette.end());
  v.insert(v.end(), bits.begin(), bits.end());
  return v;
}

const host::BITMAPINFOHEADER& Header(const Image& image) { return image.dib->Info()->bmiHeader; }

// ---- PNG ----

TEST(Png, BecomesAGreyDibByTheDriversRuleWithItsResolution) {
  // Two pixels: pure red and half-transparent black, over white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 0, 128};
  Image image;
  std::string error;
  // 23622 pixels per metre times 0.0254 is 599.999, hence the tolerance on 600.
  ASSERT_TRUE(ReadPng(WritePng(2, 1, PNG_COLOR_TYPE_RGBA, rgba, 23622), image, error)) << error;
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_NEAR(image.dpiX, 600, 0.1);
  ASSERT_EQ(Header(image).biBitCount, 8);
  ASSERT_EQ(Header(image).biClrUsed, 256u);
  EXPECT_EQ(image.dib->bits[0], 79) << "(5 x 255) / 16";
  EXPECT_EQ(image.dib->bits[1], 127) << "black at half coverage over white";
}

TEST(Png, RowsAreStoredBottomUpAndInterlacedFilesReadTheSame) {
  std::vector<uint8_t> grey(5 * 3);
  // The fifteen values, 0 to 238, all differ, so a swapped row or pixel shows. The second pixel of
  // the top row, 17, lands at 2 * 8 + 1, and the first of the bottom row, 10 * 17, at 0.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 17);
  Image plain, interlaced;
  std::string error;
  ASSERT_TRUE(ReadPng(WritePng(5, 3, PNG_COLOR_TYPE_GRAY, grey), plain, error)) << error;
  ASSERT_TRUE(ReadPng(WritePng(5, 3, PNG_COLOR_TYPE_GRAY, grey, 0, true), interlaced, error)) << error;
  EXPECT_EQ(plain.dpiX, 0) << "no pHYs";
  // Stride 8; the file's top row is the DIB's last.
  EXPECT_EQ(plain.dib->bits[2 * 8 + 1], 17);
  EXPECT_EQ(plain.dib->bits[0], 10 * 17);
  EXPECT_EQ(plain.dib->bits, interlaced.dib->bits);
}

TEST(Png, TruncatedAndOversizedFilesAreClearErrors) {
  std::vector<uint8_t> grey(64 * 64, 100);
  std::vector<uint8_t> file = WritePng(64, 64, PNG_COLOR_TYPE_GRAY, grey);
  file.resize(file.size() / 2);
  Image image;
  std::string error;
  EXPECT_FALSE(ReadPng(file, image, error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;

  // The file has no pixels at all, yet the error must speak of the size, so the size has to be
  // checked before pixel data is looked for. 20000 x 20000 passes the limit for a side and fails
  // on the total alone.
  EXPECT_FALSE(ReadPng(PngHeaderOnly(100000, 100000), image, error));
  EXPECT_EQ(error, "the PNG image is 100000 x 100000 pixels; at most 30000 on a side and 200 megapixels can be printed");
  EXPECT_FALSE(ReadPng(PngHeaderOnly(20000, 20000), image, error)) << "400 megapixels";
  EXPECT_NE(error.find("megapixels"), std::string::npos);

  EXPECT_FALSE(ReadPng({0x89, 'P', 'N', 'G'}, image, error));
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// ---- BMP ----

TEST(Bmp, TakesTheFilesOwnDibAndResolution) {
  // 3 x 2, 24 bits, rows padded to 12 bytes, bottom-up.
  std::vector<uint8_t> bits(24, 0);
  bits[0] = 255;   // bottom-left pixel blue
  Image image;
  std::string error;
  ASSERT_TRUE(ReadBmp(WriteBmp(3, 2, 24, 0, {}, bits, 11811), image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_NEAR(image.dpiX, 300, 0.1);
  EXPECT_EQ(Header(image).biBitCount, 24);
  // Nothing is turned or repacked: the bits come out as the file holds them, padding included.
  EXPECT_EQ(image.dib->bits, bits);
}

TEST(Bmp, ThirtyTwoBitPixelsBecomeTwentyFour) {
  const std::vector<uint8_t> bits = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
  Image image;
  std::string error;
  ASSERT_TRUE(ReadBmp(WriteBmp(2, 1, 32, 0, {}, bits), image, error)) << error;
  EXPECT_EQ(Header(image).biBitCount, 24);
  // The fourth byte of each pixel is dropped. Only 6 bytes are compared, as the 24-bit row is
  // padded to 8.
  EXPECT_EQ(std::vector<uint8_t>(image.dib->bits.begin(), image.dib->bits.begin() + 6),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(Bmp, RunLengthImagesAreCheckedWhenRead) {
  const std::vector<uint8_t> palette = {0, 0, 0, 0, 255, 255, 255, 0};
  // Four pixels of entry 1, end of line, four of entry 0, end of the bitmap. The bad version below
  // stops after a run's count, with its entry missing.
  const std::vector<uint8_t> good = {4, 1, 0, 0, 4, 0, 0, 1};
  Image image;
  std::string error;
  ASSERT_TRUE(ReadBmp(WriteBmp(4, 2, 8, 1, palette, good), image, error)) << error;
  EXPECT_EQ(Header(image).biCompression, 1u);
  EXPECT_FALSE(ReadBmp(WriteBmp(4, 2, 8, 1, palette, {4, 1, 0, 0, 4}), image, error));
  EXPECT_NE(error.find("RLE"), std::string::npos) << error;
}

struct BadBmp {
  const char* name;
  std::vector<uint8_t> file;
  const char* fragment;
};

std::vector<BadBmp> BadBmps() {
  // A good file of 86 bytes, with 4 colours at 54 and 16 bytes of pixels at 70. The patched rows
  // below change a copy of it.
  const std::vector<uint8_t> ok = WriteBmp(4, 4, 8, 0, std::vector<uint8_t>(16, 0), std::vector<uint8_t>(16, 0));
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = ok;
    std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(at));
    return f;
  };
  std::vector<uint8_t> cut = ok;
  cut.resize(ok.size() - 3);
  // Patches give the lowest byte first: 0xFF, 0x01 is 511, more colours than 8 bits can tell
  // apart. A table of 255 entries is within that range but needs 1020 bytes, more than the file
  // has. RleWithWrongDepth sets the depth and, right behind it, the compression.
  return {
      {"TooShort", {'B', 'M', 0, 0}, "not a BMP file"},
      {"HeaderSize", with(14, {7, 0, 0, 0}), "info header has a size of 7 bytes"},
      {"ZeroWidth", with(18, {0, 0, 0, 0}), "the BMP image is 0 x 4 pixels"},
      {"Huge", with(18, {0xA0, 0x86, 0x01, 0}), "the BMP image is 100000 x 4 pixels"},
      {"Planes", with(26, {2, 0}), "has 2 planes"},
      {"BitCount", with(28, {7, 0}), "7 bits per pixel"},
      {"RleWithWrongDepth", with(28, {24, 0, 1, 0}), "24 bits per pixel with compression 1"},
      {"Palette", with(46, {0xFF, 0x01, 0, 0}), "colour table has 511 entries"},
      {"PaletteCut", with(46, {0xFF, 0, 0, 0}), "ends inside its colour table"},
      {"Offset", with(10, {0xFF, 0xFF, 0, 0}), "bits offset 65535 lies outside the file"},
      {"PixelsMissing", cut, "bytes of pixels, 16 are needed"},
  };
}

TEST(Bmp, BadHeadersAreOneLineErrors) {
  for (const BadBmp& b : BadBmps()) {
    SCOPED_TRACE(b.name);
    Image image;
    std::string error;
    EXPECT_FALSE(ReadBmp(b.file, image, error));
    EXPECT_NE(error.find(b.fragment), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// ---- Kinds ----

TEST(Kinds, ToldByContentAndOnlyScriptsByName) {
  auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
  std::vector<uint8_t> emf(44, 0);
  emf[0] = 1;
  std::memcpy(emf.data() + 40, " EMF", 4);
  // Contents win over the name: PNG bytes named x.page are a PNG, and "BM" named x.png is a BMP.
  EXPECT_EQ(DetectPageKind("x.page", bytes("\x89PNG\r\n\x1a\n", 8)), PageKind::Png);
  EXPECT_EQ(DetectPageKind("x.png", bytes("BM", 2)), PageKind::Bmp);
  EXPECT_EQ(DetectPageKind("x", emf), PageKind::Emf);
  EXPECT_EQ(DetectPageKind("x", bytes("\xD7\xCD\xC6\x9A", 4)), PageKind::Wmf);
  EXPECT_EQ(DetectPageKind("x", bytes("\x01\x00\x09\x00\x00\x03", 6)), PageKind::Wmf);
  EXPECT_EQ(DetectPageKind("x", bytes("  <svg ", 7)), PageKind::Svg);
  EXPECT_EQ(DetectPageKind("x", bytes("<?xml ", 6)), PageKind::Svg);
  // The name decides only when the contents match nothing, and its case is ignored: the same three
  // bytes are a script as x.PAGE and unknown as x.txt.
  EXPECT_EQ(DetectPageKind("x.PAGE", bytes("pen", 3)), PageKind::Script);
  EXPECT_EQ(DetectPageKind("x.txt", bytes("pen", 3)), PageKind::Unknown);
}

}  // namespace
}  // namespace stamp::pages
