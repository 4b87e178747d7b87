// One-bit test bitmaps: a host::BITMAP with its own memory in either layout the DIB engine knows
// (one block, or 64 KiB segments of whole rows), pixel reads for assertions, and PBM and PNG
// writers so that a failing test can leave a picture of what it drew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/types.h"

namespace stamp::test {

enum class Layout { kOneBlock, kSegmented };

class TestBitmap {
 public:
  // Rows are padded to 16 pixels, as the driver's band is; rowBytes 0 keeps that, a larger value
  // pads further. Every pixel starts white (fill true) or black. The bits beyond the width and
  // the fill bytes of segments get a guard pattern that OutsideIntact checks.
  TestBitmap(int width, int height, Layout layout = Layout::kOneBlock, bool white = true,
             int rowBytes = 0);

  host::BITMAP* get() { return &bitmap_; }
  const host::BITMAP& bitmap() const { return bitmap_; }
  int width() const { return bitmap_.bmWidth; }
  int height() const { return bitmap_.bmHeight; }
  int rowsPerSegment() const { return bitmap_.bmScanSegment; }

  bool White(int x, int y) const;          // false (black) outside the bitmap
  void Set(int x, int y, bool white);
  void Fill(bool white);
  // Number of black pixels in [x0, x1) x [y0, y1), cut to the bitmap.
  int CountBlack(int x0, int y0, int x1, int y1) const;
  int CountBlack() const { return CountBlack(0, 0, width(), height()); }
  // True while no bit outside the pixels (row padding, segment fill bytes) has changed.
  bool OutsideIntact() const;
  // The pixels as text, '#' black and '.' white, one line per row.
  std::string Ascii() const;
  std::string Ascii(int x0, int y0, int x1, int y1) const;
  // Every pixel, row by row, one byte each (1 white): for comparing two layouts.
  std::vector<uint8_t> Pixels() const;

 private:
  host::BITMAP bitmap_{};
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> guard_;   // memory as it was, for OutsideIntact
};

// The pixel of any one-bit BITMAP (either layout): true white.
bool BitmapWhite(const host::BITMAP& bitmap, int x, int y);
// Portable bitmap (P4) and PNG (1-bit grey). False when the file cannot be written.
bool WritePbm(const host::BITMAP& bitmap, const std::string& path);
bool WritePng(const host::BITMAP& bitmap, const std::string& path);
// Writes NAME.png into the build's test-images folder and returns its path (empty on failure),
// for a failure message to point at.
std::string SaveTestImage(const host::BITMAP& bitmap, const std::string& name);

}  // namespace stamp::test
