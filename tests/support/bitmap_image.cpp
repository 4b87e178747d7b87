// Test bitmaps and their pictures. See bitmap_image.h.
#include "bitmap_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace stamp::test {
namespace {

constexpr uint8_t kGuard = 0x5A;

size_t RowOffset(const host::BITMAP& bm, int y) { return host::BitmapRowOffset(bm, uint32_t(y)); }

bool PixelBit(const host::BITMAP& bm, int x, int y) {
  return (bm.bmBits[RowOffset(bm, y) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

// Row r's bytes as a packed row of exactly the bitmap's width (bits past it cleared).
std::vector<uint8_t> PackedRow(const host::BITMAP& bm, int y) {
  const size_t bytes = size_t(bm.bmWidth + 7) / 8;
  std::vector<uint8_t> row(bm.bmBits + RowOffset(bm, y), bm.bmBits + RowOffset(bm, y) + bytes);
  if (bm.bmWidth & 7) row.back() = uint8_t(row.back() & (0xFF << (8 - (bm.bmWidth & 7))));
  return row;
}

bool Drawable(const host::BITMAP& bm) {
  return bm.bmBits != nullptr && bm.bmWidth > 0 && bm.bmHeight > 0 && bm.bmBitsPixel == 1;
}

}  // namespace

TestBitmap::TestBitmap(int width, int height, Layout layout, bool white, int rowBytes) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  const int minimum = ((width + 15) / 16) * 2;
  if (rowBytes < minimum) rowBytes = minimum;
  bitmap_.bmType = 0;
  bitmap_.bmWidth = int16_t(width);
  bitmap_.bmHeight = int16_t(height);
  bitmap_.bmWidthBytes = int16_t(rowBytes);
  bitmap_.bmPlanes = 1;
  bitmap_.bmBitsPixel = 1;
  bitmap_.bmWidthPlanes = uint32_t(height) * uint32_t(rowBytes);
  size_t total = size_t(height) * size_t(rowBytes);
  if (layout == Layout::kSegmented) {
    const int rows = int(host::kSegmentBytes / uint32_t(rowBytes));
    bitmap_.bmSegmentIndex = host::kHugeSelectorIncrement;
    bitmap_.bmScanSegment = int16_t(rows);
    bitmap_.bmFillBytes = int16_t(host::kSegmentBytes - uint32_t(rows * rowBytes));
    const int full = (height - 1) / rows;   // segments before the last
    total = size_t(full) * host::kSegmentBytes + size_t(height - full * rows) * size_t(rowBytes);
  }
  memory_.assign(total, kGuard);
  bitmap_.bmBits = memory_.data();
  Fill(white);
  guard_ = memory_;
}

bool TestBitmap::White(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
  return PixelBit(bitmap_, x, y);
}

void TestBitmap::Set(int x, int y, bool white) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  uint8_t& b = memory_[RowOffset(bitmap_, y) + size_t(x >> 3)];
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  b = white ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

void TestBitmap::Fill(bool white) {
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x) Set(x, y, white);
}

int TestBitmap::CountBlack(int x0, int y0, int x1, int y1) const {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width(), x1); ++x) n += White(x, y) ? 0 : 1;
  return n;
}

bool TestBitmap::OutsideIntact() const {
  // Compare everything, with the pixel bits of both copies masked out.
  std::vector<uint8_t> now = memory_, was = guard_;
  for (int y = 0; y < height(); ++y) {
    const size_t off = RowOffset(bitmap_, y);
    for (int x = 0; x < width(); ++x) {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      now[off + size_t(x >> 3)] = uint8_t(now[off + size_t(x >> 3)] & ~bit);
      was[off + size_t(x >> 3)] = uint8_t(was[off + size_t(x >> 3)] & ~bit);
    }
  }
  return now == was;
}

std::string TestBitmap::Ascii() const { return Ascii(0, 0, width(), height()); }

std::string TestBitmap::Ascii(int x0, int y0, int x1, int y1) const {
  std::string s;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) s += White(x, y) ? '.' : '#';
    s += '\n';
  }
  return s;
}

std::vector<uint8_t> TestBitmap::Pixels() const {
  std::vector<uint8_t> p;
  p.reserve(size_t(width()) * size_t(height()));
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x) p.push_back(White(x, y) ? 1 : 0);
  return p;
}

bool BitmapWhite(const host::BITMAP& bitmap, int x, int y) {
  if (!Drawable(bitmap) || x < 0 || y < 0 || x >= bitmap.bmWidth || y >= bitmap.bmHeight)
    return false;
  return PixelBit(bitmap, x, y);
}

bool WritePbm(const host::BITMAP& bitmap, const std::string& path) {
  if (!Drawable(bitmap)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P4\n%d %d\n", bitmap.bmWidth, bitmap.bmHeight);
  bool ok = true;
  for (int y = 0; y < bitmap.bmHeight && ok; ++y) {
    std::vector<uint8_t> row = PackedRow(bitmap, y);
    for (uint8_t& b : row) b = uint8_t(~b);   // PBM: 1 is black
    if (bitmap.bmWidth & 7) row.back() = uint8_t(row.back() & (0xFF << (8 - (bitmap.bmWidth & 7))));
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

bool WritePng(const host::BITMAP& bitmap, const std::string& path) {
  if (!Drawable(bitmap)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // Rows are made before the error jump is set, so that no object with a destructor lives across it.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_bytep> pointers;
  for (int y = 0; y < bitmap.bmHeight; ++y) rows.push_back(PackedRow(bitmap, y));
  for (auto& row : rows) pointers.push_back(row.data());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // One-bit grey: 1 is white, as in the bitmap.
  png_set_IHDR(png, info, png_uint_32(bitmap.bmWidth), png_uint_32(bitmap.bmHeight), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

std::string SaveTestImage(const host::BITMAP& bitmap, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(STAMP_BINARY_DIR) / "test-images";
  std::filesystem::create_directories(dir, ec);
  const std::string path = (dir / (name + ".png")).string();
  return WritePng(bitmap, path) ? path : std::string();
}

}  // namespace stamp::test
