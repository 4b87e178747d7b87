// Page geometry: the page size in tenths of a millimetre from the paper number, the piece size or
// the largest extent, and in pixels at the resolution code.
//
// Pixel sizes are 32-bit products divided by 254 and then kept within 0 .. kMaxPagePixels: the
// record, the capability block and every band coordinate hold them in 16 bits, and a page that
// wrapped (paper 25 or 26 at high codes, a caller's negative piece size) would turn into a negative
// width, a zero row length and a band sequence that never ends. The limit is one below the 16-bit
// maximum so that the band position can always step past the page's last row (see
// BoundBandRows).
#include <algorithm>

#include "driver/driver.h"
#include "driver/geometry.h"

namespace stamp {

namespace {

constexpr int16_t kDefaultExtentWidth = 5588;    // the largest extent the capabilities report
constexpr int16_t kDefaultExtentLength = 4318;

int16_t PixelsFor(int16_t tenthsMm, int16_t code) {
  int32_t pixels = int32_t(tenthsMm) * int32_t(code) / 254;
  return int16_t(std::clamp<int32_t>(pixels, 0, kMaxPagePixels));
}

}  // namespace

PageGeometry ComputePageGeometry(DeviceSettings& settings) {
  PageGeometry g{};
  if (settings.dmPaperSize >= 1 && settings.dmPaperSize <= kPaperCount) {
    const PaperEntry& paper = PaperTable[settings.dmPaperSize - 1];
    g.pageWidth = paper.x;
    g.pageLength = paper.y;
  } else if (settings.dmPaperWidth != 0 && settings.dmPaperLength != 0) {
    g.pageWidth = settings.dmPaperWidth;
    g.pageLength = settings.dmPaperLength;
  } else {
    g.pageWidth = kDefaultExtentWidth;
    g.pageLength = kDefaultExtentLength;
  }
  NormalizeResolution(settings.dmPrintQuality, &g.resolutionX, &g.resolutionY);
  settings.dmPrintQuality = g.resolutionX;
  settings.dmYResolution = g.resolutionY;
  g.pixelsAcross = PixelsFor(g.pageWidth, g.resolutionX);
  g.pixelsDown = PixelsFor(g.pageLength, g.resolutionY);
  return g;
}

int32_t RowBytesFor(int16_t pixelsAcross) {
  return (int32_t(pixelsAcross) + 15) / 16 * 2;
}

int32_t BandRowsFor(int32_t rowBytes, int16_t pixelsDown) {
  // As many whole rows as fit in one mebibyte.
  int32_t rows = rowBytes > 0 ? kBandBudgetBytes / (2 * rowBytes) : kMaxBandRows;
  return BoundBandRows(rows, pixelsDown);
}

int32_t BoundBandRows(int32_t rows, int16_t pixelsDown) {
  // Pages 256 pixels wide or narrower give 32768 rows or more. bmHeight holds the height in 16
  // bits, and the band position (nextBandTop, 16-bit, compared signed) must step from the band
  // that holds the page's last row (or the zero-height band at its end) to a value above
  // pixelsDown without wrapping, or the sequence would never end. So the height is the largest
  // one not above the rule's whose positions stay in range; rows of 1 always qualify because
  // pixelsDown is at most kMaxPagePixels.
  rows = std::clamp<int32_t>(rows, 1, kMaxBandRows);
  int32_t down = std::max<int32_t>(pixelsDown, 0);
  while (rows > 1 && (down / rows + 1) * rows > kMaxBandRows) --rows;
  return rows;
}

int16_t ShoulderRowsFor(int16_t shoulders, int16_t resolutionX) {
  // Thousandths of an inch times pixels per inch, over 1000, rounded half up (truncated toward
  // zero after adding a half, done exactly in integers).
  int64_t twice = 2 * int64_t(shoulders) * int64_t(resolutionX) + 1000;
  int64_t rows = twice / 2000;
  return int16_t(std::clamp<int64_t>(rows, 0, INT16_MAX));
}

}  // namespace stamp
