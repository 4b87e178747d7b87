// DIBs into the band: scaling by accumulators, grey and dithering, bottom-up rows, clipping,
// SETDIBITSTODEVICE placement, the abort check, and bad input that must never be read past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "raster/raster.h"
#include "raster_fixture.h"

namespace stamp {
namespace {

using rastertest::RasterDevice;
using rastertest::RasterOptions;

// A DIB in separate blocks for the header with its table and for the bits, each exactly as large
// as the DIB says, so that the sanitizers see any read past either.
struct Dib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  // The reference points into info, so it must not be kept across a resize of that vector.
  host::BITMAPINFOHEADER& header() { return *reinterpret_cast<host::BITMAPINFOHEADER*>(info.data()); }
  host::BITMAPINFO* get() { return reinterpret_cast<host::BITMAPINFO*>(info.data()); }
  // Rows are rounded up to whole bytes, then to a multiple of four: 10 pixels of 1 bit take 2
  // bytes and a stride of 4. The sum is done in 64 bits, and it follows the header's present
  // width, so changing biWidth later changes the result.
  uint32_t stride() const {
    const auto& h = *reinterpret_cast<const host::BITMAPINFOHEADER*>(info.data());
    return uint32_t(((uint64_t(h.biBitCount) * uint64_t(h.biWidth) + 7) / 8 + 3) & ~uint64_t(3));
  }
};

// value(x, row from bottom) gives the pixel's index (1, 4, 8 bits) or 0xRRGGBB (24 bits).
Dib MakeDib(uint16_t bitCount, int32_t width, int32_t height, const std::vector<host::RGBQUAD>& table,
            const std::function<uint32_t(int32_t, int32_t)>& value) {
  Dib dib;
  // The block ends right after the last table entry, with no slack. With an empty table, as for 24
  // bits, it is the bare header.
  dib.info.assign(sizeof(host::BITMAPINFOHEADER) + table.size() * sizeof(host::RGBQUAD), 0);
  host::BITMAPINFOHEADER& h = dib.header();
  h.biSize = sizeof(host::BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  if (!table.empty()) std::memcpy(dib.info.data() + h.biSize, table.data(), table.size() * 4);
  const uint32_t stride = dib.stride();
  // The stride is taken only after width and bit count are in the header, since it is computed
  // from them. Row 0 in memory is the bottom row of the picture, because the height is positive.
  dib.bits.assign(size_t(stride) * size_t(height), 0);
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = dib.bits.data() + size_t(r) * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = value(x, r);
      switch (bitCount) {
        // The top bit of a byte is its leftmost pixel.
        case 1: if (v != 0) row[x / 8] |= uint8_t(0x80 >> (x % 8)); break;
        // The left pixel of a pair is the high nibble. An index above 15 at an odd x would spill
        // into its left neighbour.
        case 4: row[x / 2] |= uint8_t((x % 2 == 0) ? (v << 4) : v); break;
        case 8: row[x] = uint8_t(v); break;
        case 24:
          row[3 * x] = uint8_t(v);            // blue
          row[3 * x + 1] = uint8_t(v >> 8);   // green
          row[3 * x + 2] = uint8_t(v >> 16);  // red
          break;
        // Other depths, such as 16 and 32 bits, keep all bits zero.
        default: break;
      }
    }
  }
  return dib;
}

host::RGBQUAD Grey(uint8_t g) { return {g, g, g, 0}; }
// Index 0 is black and 1 is white, so in the 1-bit pictures below a value of 0 draws a black
// pixel.
const std::vector<host::RGBQUAD> kBlackWhite = {Grey(0), Grey(255)};

std::vector<host::RGBQUAD> GreyRamp(int entries) {
  std::vector<host::RGBQUAD> table;
  // Needs at least two entries, or the division is by zero. With 256 entries, entry k is simply
  // grey k.
  for (int k = 0; k < entries; ++k) table.push_back(Grey(uint8_t(k * 255 / (entries - 1))));
  return table;
}

class DibFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(300, 80); }
  // Replaces the device, so a test can call it again for a blank band between two drawings. The
  // band covers page rows bandTop up to, but not including, bandTop + bandRows.
  void Open(int16_t width, int32_t bandRows, int32_t bandTop = 0) {
    RasterOptions o;
    o.width = width;
    o.height = 400;
    o.bandRows = bandRows;
    dev_ = std::make_unique<RasterDevice>(o);
    dev_->SetBand(bandTop, bandTop + bandRows);
  }
  // Passes the real block sizes along with the pointers. Callers check the result: the source
  // height when the bitmap is handled, 0 for an empty clip, -1 when the call is left to the host.
  int16_t Stretch(Dib& dib, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                  int16_t sw, int16_t sh, const host::RECT* clip = nullptr,
                  uint32_t rop = host::SRCCOPY) {
    return STRETCHDIBITS(dev_->device(), 0, dx, dy, dw, dh, sx, sy, sw, sh, dib.bits.data(),
                         uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr,
                         rop, nullptr, &mode_, clip);
  }
  bool Black(int y, int x) const { return !dev_->IsWhite(y, x); }
  // Right and bottom are exclusive, and rows are band rows, not page rows.
  int CountBlack(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Black(y, x) ? 1 : 0;
    return n;
  }
  std::unique_ptr<RasterDevice> dev_;
  host::DRAWMODE mode_{host::R2_COPYPEN, host::OPAQUE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(DibFixture, EnlargingOnePixelToThreeByThree) {
  // 2 x 2 source, bottom row (row 0): black, white; top row: white, black.
  Dib dib = MakeDib(1, 2, 2, kBlackWhite, [](int32_t x, int32_t r) { return uint32_t((x + r) % 2); });
  // The result is the number of source rows, 2, not the 6 destination rows.
  EXPECT_EQ(Stretch(dib, 10, 20, 6, 6, 0, 0, 2, 2), 2);
  for (int y = 20; y < 26; ++y)
    for (int x = 10; x < 16; ++x) {
      // Each source pixel covers three columns and rows; the row is flipped because DIB rows count
      // from the bottom. Destination row 20 gives source row 1, row 25 gives row 0.
      const int sx = (x - 10) / 3, rowFromBottom = 1 - (y - 20) / 3;
      EXPECT_EQ(Black(y, x), (sx + rowFromBottom) % 2 == 0) << x << "," << y;
    }
  // Two black source pixels of nine destination pixels each; a larger count would mean drawing
  // outside the 6 x 6 area.
  EXPECT_EQ(CountBlack(0, 0, 300, 80), 18);
}

TEST_F(DibFixture, ShrinkingFourToOneTakesEveryFourthPixelAndRow) {
  // Source pixels 3, 7, 11, ... of each row and rows 3, 7, 11, ... from the bottom are read.
  auto onlyThose = [](int32_t x, int32_t r) { return uint32_t(!(x % 4 == 3 && r % 4 == 3)); };
  Dib dib = MakeDib(1, 64, 64, kBlackWhite, onlyThose);
  EXPECT_EQ(Stretch(dib, 0, 0, 16, 16, 0, 0, 64, 64), 64);
  // Only the sampled pixels are black, and all 256 destination pixels come out black, so each one
  // was read from a sampled position.
  EXPECT_EQ(CountBlack(0, 0, 16, 16), 256);
  EXPECT_EQ(CountBlack(0, 0, 300, 80), 256);

  Open(300, 80);
  auto allButThose = [](int32_t x, int32_t r) { return uint32_t(x % 4 == 3 && r % 4 == 3); };
  // The complement: the sampled pixels are white and the others black. No black may appear, which
  // shows that skipped pixels are dropped and not merged into their neighbours.
  Dib other = MakeDib(1, 64, 64, kBlackWhite, allButThose);
  Stretch(other, 0, 0, 16, 16, 0, 0, 64, 64);
  EXPECT_EQ(CountBlack(0, 0, 300, 80), 0);
}

TEST_F(DibFixture, SourceRowsCountFromTheBottom) {
  // Source row 0 (the bottom row) black: the destination's last row is black.
  Dib dib = MakeDib(8, 5, 4, GreyRamp(256), [](int32_t, int32_t r) { return r == 0 ? 0u : 255u; });
  // The sizes are equal, so no scaling hides a flipped row: source row 0 lands on destination row
  // 3.
  Stretch(dib, 0, 0, 5, 4, 0, 0, 5, 4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(CountBlack(0, y, 5, y + 1), y == 3 ? 5 : 0) << y;
}

TEST_F(DibFixture, GreyRampIsDitheredByTheMatrix) {
  Dib dib = MakeDib(8, 256, 16, GreyRamp(256), [](int32_t x, int32_t) { return uint32_t(x); });
  Stretch(dib, 0, 0, 256, 16, 0, 0, 256, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) {
      const int g = x;
      // The matrix is indexed by column first, then row. A pixel is black when its threshold
      // exceeds the grey; grey 0 is forced to black, since a threshold of 0 would not exceed it,
      // and 255 stays white.
      const bool want = g != 255 && (g == 0 || DitherMatrix[(x % 8) * 8 + (y % 8)] > g);
      ASSERT_EQ(Black(y, x), want) << x << "," << y;
    }
}

TEST_F(DibFixture, NearlyWhiteBlackensOnlyTheFullThresholds) {
  // An 8 x 8 block meets all 64 thresholds once, so the count is the number of thresholds above
  // the grey. Grey 254 leaves the two of 255; grey 1 loses the two that are 0 or 1; grey 0 is
  // solid black by its own rule.
  for (const auto& [grey, black] : std::vector<std::pair<int, int>>{{0, 64}, {254, 2}, {255, 0}, {1, 62}}) {
    Open(300, 80);
    Dib dib = MakeDib(8, 8, 8, GreyRamp(256), [g = grey](int32_t, int32_t) { return uint32_t(g); });
    Stretch(dib, 16, 8, 8, 8, 0, 0, 8, 8);
    EXPECT_EQ(CountBlack(16, 8, 24, 16), black) << "grey " << grey;
  }
}

TEST_F(DibFixture, DarkGreyIsNotBlackAtOneBitButDitheredAtEight) {
  const host::RGBQUAD darkGrey = Grey(64);
  Dib one = MakeDib(1, 16, 16, {darkGrey, Grey(255)}, [](int32_t, int32_t) { return 0u; });
  Stretch(one, 0, 0, 16, 16, 0, 0, 16, 16);
  // At one bit a pixel there is no dithering: an entry of grey 64 draws nothing at all.
  EXPECT_EQ(CountBlack(0, 0, 16, 16), 0);

  std::vector<host::RGBQUAD> table(256, Grey(255));
  table[3] = darkGrey;
  Dib eight = MakeDib(8, 16, 16, table, [](int32_t, int32_t) { return 3u; });
  Stretch(eight, 0, 0, 16, 16, 0, 0, 16, 16);
  int thresholds = 0;
  for (uint8_t t : DitherMatrix) thresholds += t > 64 ? 1 : 0;
  // The 16 x 16 area holds the 8 x 8 matrix four times.
  EXPECT_EQ(CountBlack(0, 0, 16, 16), 4 * thresholds);
}

TEST_F(DibFixture, FourBitNibblesAndTwentyFourBitColours) {
  std::vector<host::RGBQUAD> table(16, Grey(255));
  table[1] = Grey(0);
  // Pixel 1 is the low nibble of the first byte and pixel 4 the high nibble of the third, so both
  // halves are tried.
  Dib four = MakeDib(4, 6, 1, table, [](int32_t x, int32_t) { return x == 1 || x == 4 ? 1u : 0u; });
  Stretch(four, 0, 0, 6, 1, 0, 0, 6, 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Black(0, x), x == 1 || x == 4) << x;

  // Pure red is grey 79, dithered; black and white are exact.
  Dib colour = MakeDib(24, 24, 8, {}, [](int32_t x, int32_t) {
    return x < 8 ? 0x000000u : x < 16 ? 0xFFFFFFu : 0xFF0000u;
  });
  Stretch(colour, 0, 10, 24, 8, 0, 0, 24, 8);
  EXPECT_EQ(CountBlack(0, 10, 8, 18), 64);
  EXPECT_EQ(CountBlack(8, 10, 16, 18), 0);
  int thresholds = 0;
  // Counts the thresholds that blacken grey 79; the red block is 8 x 8 and meets each threshold
  // once.
  for (uint8_t t : DitherMatrix) thresholds += t > 79 ? 1 : 0;
  EXPECT_EQ(CountBlack(16, 10, 24, 18), thresholds);
}

TEST_F(DibFixture, WideTwentyFourBitRowsKeepTheirStride) {
  // 3000 pixels of 24 bits: 9000 bytes a row, beyond a 16-bit product.
  Open(3100, 8);
  Dib dib = MakeDib(24, 3000, 2, {}, [](int32_t x, int32_t r) {
    // The black pixels are the last of the upper row and the first of the lower one. A row is
    // 72000 bits, above 65535, so a 16-bit product would put the upper row at the wrong offset.
    return (x == 2999 && r == 1) || (x == 0 && r == 0) ? 0u : 0xFFFFFFu;
  });
  EXPECT_EQ(dib.stride(), 9000u);
  Stretch(dib, 0, 0, 3000, 2, 0, 0, 3000, 2);
  EXPECT_TRUE(Black(0, 2999));
  EXPECT_TRUE(Black(1, 0));
  EXPECT_EQ(CountBlack(0, 0, 3100, 2), 2);
}

TEST_F(DibFixture, ClipLimitsTheDrawingAndTheWhitenedArea) {
  // The band starts black; only the clipped part of the destination becomes white and is drawn.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) dev_->SetBlack(y, x);
  // The left half is black and the right half white, so the clip, columns 5 to 14, takes in five
  // columns of each.
  Dib dib = MakeDib(1, 20, 20, kBlackWhite, [](int32_t x, int32_t) { return uint32_t(x >= 10); });
  const host::RECT clip{5, 0, 15, 10};
  // The clip keeps ten rows, yet the result is still the full source height of 20.
  EXPECT_EQ(Stretch(dib, 0, 0, 20, 20, 0, 0, 20, 20, &clip), 20);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) {
      const bool inside = x >= 5 && x < 15 && y < 10;
      // Outside the clip the band keeps its black. Inside, columns 5 to 9 are drawn black and 10
      // to 14 show the whitening.
      ASSERT_EQ(Black(y, x), !inside || x < 10) << x << "," << y;
    }
  // Left equals right, so the clip is empty and the result is 0 and not -1: handled, with nothing
  // to do.
  const host::RECT empty{100, 100, 100, 120};
  EXPECT_EQ(Stretch(dib, 0, 0, 20, 20, 0, 0, 20, 20, &empty), 0);
}

TEST_F(DibFixture, DestinationBelowTheBandMovesTheSourceUp) {
  // Rows 60 .. 99 of the page, the band ends at row 80: band row 79 shows source row 20 from the
  // bottom, the row the 20 rows cut off at the bottom leave as the clip's last.
  Dib dib = MakeDib(1, 10, 40, kBlackWhite, [](int32_t, int32_t r) { return uint32_t(r != 20); });
  // Page row y shows source row 99 - y, so row 79 shows row 20. Anchoring the source at the band's
  // end instead would put row 0 there and lose the black line.
  Stretch(dib, 0, 60, 10, 40, 0, 0, 10, 40);
  for (int y = 60; y < 80; ++y) EXPECT_EQ(CountBlack(0, y, 10, y + 1), y == 79 ? 10 : 0) << y;
}

// A scaled bitmap split across bands reads the same source rows and pixels as drawn whole.
TEST(DibBands, ScaledBitmapIsTheSameWhateverTheBandSplit) {
  Dib dib = MakeDib(1, 23, 17, kBlackWhite, [](int32_t x, int32_t r) { return uint32_t((x * 3 + r * 5) % 7 < 3); });
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  // Draws the page band by band on one device and returns it as one list of pixels, top to bottom,
  // so pixel x,y is at y * 128 + x whatever the band height.
  auto draw = [&](int32_t bandRows, const host::RECT* clip) {
    RasterOptions o;
    o.width = 128;
    o.height = 160;
    o.bandRows = bandRows;
    RasterDevice dev(o);
    std::vector<bool> page;
    for (int32_t top = 0; top < 160; top += bandRows) {
      // The last band can be shorter: bands of 37 rows leave 12 for the fifth.
      const int32_t bottom = std::min(160, top + bandRows);
      dev.SetBand(top, bottom);
      // The same device serves each band in turn, so the band is cleared before drawing.
      ClearBand(dev.device());
      // Enlarged across, shrunk down.
      EXPECT_NE(STRETCHDIBITS(dev.device(), 0, 7, 3, 101, 13, 0, 0, 23, 17, dib.bits.data(),
                              uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()),
                              nullptr, host::SRCCOPY, nullptr, &mode, clip), -1);
      // This one is enlarged both ways and spans page rows 20 to 150, so even bands of 64 rows cut
      // through it. Bands it does not touch must still not return -1.
      EXPECT_NE(STRETCHDIBITS(dev.device(), 0, 5, 20, 61, 131, 0, 0, 23, 17, dib.bits.data(),
                              uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()),
                              nullptr, host::SRCCOPY, nullptr, &mode, clip), -1);
      for (int32_t y = 0; y < bottom - top; ++y)
        for (int32_t x = 0; x < 128; ++x) page.push_back(dev.IsWhite(y, x));
    }
    return page;
  };
  const auto whole = draw(160, nullptr);
  // Makes sure something was drawn; otherwise the comparisons below would hold for blank pages.
  EXPECT_NE(std::count(whole.begin(), whole.end(), false), 0);
  for (const int32_t bandRows : {1, 7, 37, 64}) EXPECT_TRUE(draw(bandRows, nullptr) == whole) << bandRows;
  // A clip that cuts the bitmap's left part and bottom leaves the rest as it was.
  const host::RECT clip{30, 0, 128, 100};
  const auto clipped = draw(160, &clip);
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 30; x < 128; ++x) {
      if (y < 100) {
        ASSERT_EQ(clipped[size_t(y * 128 + x)], whole[size_t(y * 128 + x)]) << x << "," << y;
      }
    }
}

TEST_F(DibFixture, BandBelowThePageTopUsesBandCoordinates) {
  Open(300, 50, 100);
  Dib dib = MakeDib(1, 4, 4, kBlackWhite, [](int32_t, int32_t) { return 0u; });
  Stretch(dib, 10, 120, 4, 4, 0, 0, 4, 4);
  // Page row 120 is band row 20 when the band starts at 100; the second count shows that no pixel
  // landed elsewhere.
  EXPECT_EQ(CountBlack(10, 20, 14, 24), 16);
  EXPECT_EQ(CountBlack(0, 0, 300, 50), 16);
}

TEST_F(DibFixture, SetDibitsPlacesTheScanLinesAndRestoresTheHeight) {
  // A 6-row bitmap of which scan lines 2 .. 4 (from the bottom) are passed.
  Dib dib = MakeDib(1, 8, 3, kBlackWhite, [](int32_t x, int32_t r) { return uint32_t(!(x == r)); });
  // The header describes the whole 6-row bitmap while the bits hold only the three rows passed.
  dib.header().biHeight = 6;
  const int16_t result =
      SETDIBITSTODEVICE(dev_->device(), 20, 10, 2, 3, nullptr, &mode_, dib.bits.data(),
                        uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr);
  EXPECT_EQ(result, 3);
  // The header belongs to the caller, so its height must read 6 again after the call, also when no
  // scan lines are passed.
  EXPECT_EQ(dib.header().biHeight, 6);
  // Destination top = 10 + 6 - 2 - 3 = 11; passed row r (from the bottom) lands on 13 - r.
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(Black(13 - r, 20 + r)) << r;
  EXPECT_EQ(CountBlack(0, 0, 300, 80), 3);
  // No scan lines: an empty destination, nothing to draw.
  EXPECT_EQ(SETDIBITSTODEVICE(dev_->device(), 20, 10, 0, 0, nullptr, &mode_, dib.bits.data(),
                              uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr),
            0);
  EXPECT_EQ(dib.header().biHeight, 6);
}

TEST_F(DibFixture, SixteenAndThirtyTwoBitsOnlyWhitenTheArea) {
  for (const uint16_t bits : {uint16_t(16), uint16_t(32)}) {
    Open(300, 80);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x) dev_->SetBlack(y, x);
    Dib dib = MakeDib(bits, 10, 10, {}, [](int32_t, int32_t) { return 0u; });
    // The result is 10, as for a drawn bitmap. The bits are all zero, so black pixels would appear
    // if they were read as colours; instead the area stays white.
    EXPECT_EQ(Stretch(dib, 0, 0, 10, 10, 0, 0, 10, 10), 10);
    EXPECT_EQ(CountBlack(0, 0, 10, 10), 0) << bits;
    EXPECT_EQ(CountBlack(0, 0, 300, 80), 300 * 80 - 100);
  }
}

TEST_F(DibFixture, CancelledJobStopsAfterTheWhitening) {
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) dev_->SetBlack(y, x);
  dev_->StartJob();
  DeviceRecord* d = dev_->device();
  // The cancellation is by number, so the device must carry the same 77 that is passed to
  // CancelJob.
  d->abortDC = 77;
  host::CancelJob(77);
  // Counted while the job is still open, so the drop by one below comes from the drawing call.
  const int before = host::OpenJobCount();
  Dib dib = MakeDib(1, 10, 10, kBlackWhite, [](int32_t, int32_t) { return 0u; });
  // The cancelled call returns the usual source height, so the result alone does not tell the
  // caller of the abort.
  EXPECT_EQ(Stretch(dib, 0, 0, 10, 10, 0, 0, 10, 10), 10);
  // Removes the cancellation so that it does not stay behind for number 77.
  host::ClearCancel(77);
  EXPECT_EQ(CountBlack(0, 0, 10, 10), 0) << "whitened, nothing drawn";
  EXPECT_EQ(host::OpenJobCount(), before - 1) << "ABORTDOC deleted the job";
  // The job is already deleted, so the device must not keep its number.
  d->spoolJob = 0;
}

// A case damages an intact DIB through spoil, by changing its header or by lowering the sizes the
// call will claim. A result of -1 goes with no black pixels: refused input draws nothing.
struct BadCase {
  const char* name;
  std::function<void(Dib&, uint32_t& bitsBytes, uint32_t& infoBytes)> spoil;
  int16_t result;        // of STRETCHDIBITS
  int blackPixels;       // drawn nonetheless
};

class BadDib : public DibFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDib, NeverReadsPastWhatWasPassed) {
  const BadCase& c = GetParam();
  // 8 x 4 all black, 8 bits a pixel, 256 grey entries.
  Dib dib = MakeDib(8, 8, 4, GreyRamp(256), [](int32_t, int32_t) { return 0u; });
  uint32_t bitsBytes = uint32_t(dib.bits.size()), infoBytes = uint32_t(dib.info.size());
  c.spoil(dib, bitsBytes, infoBytes);
  // Copies exactly as large as the sizes claim, so any read past them is caught.
  std::vector<uint8_t> bits(dib.bits.begin(), dib.bits.begin() + std::min<size_t>(bitsBytes, dib.bits.size()));
  // The claimed size is capped at what exists, so the call is never told of more bytes than the
  // copy has.
  std::vector<uint8_t> info(dib.info.begin(), dib.info.begin() + std::min<size_t>(infoBytes, dib.info.size()));
  // For a claim of 20 bytes the copy grows to a full header, so the pointer refers to a whole
  // structure; the call is still told 20.
  if (info.size() < sizeof(host::BITMAPINFOHEADER)) info.resize(sizeof(host::BITMAPINFOHEADER));
  const int16_t result = STRETCHDIBITS(
      dev_->device(), 0, 0, 0, 8, 4, 0, 0, 8, 4, bits.data(), uint32_t(bits.size()),
      reinterpret_cast<host::BITMAPINFO*>(info.data()), std::min<uint32_t>(infoBytes, uint32_t(info.size())),
      nullptr, host::SRCCOPY, nullptr, &mode_, nullptr);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(CountBlack(0, 0, 300, 80), c.blackPixels);
}

// Intact draws 8 x 4 = 32 pixels. TruncatedBits holds two rows and five pixels of a third: 21, the
// rest staying white. HugeWidth makes the stride about 2 GB, so only the bottom row's 8 pixels lie
// within the bits. HugeHeight changes nothing for the lowest four rows. Eight bits call for 256
// table entries, so a block with 16 is refused unless biClrUsed says 16.
INSTANTIATE_TEST_SUITE_P(
    Input, BadDib,
    ::testing::Values(
        BadCase{"Intact", [](Dib&, uint32_t&, uint32_t&) {}, 4, 32},
        BadCase{"TruncatedBits", [](Dib&, uint32_t& b, uint32_t&) { b = 8 * 2 + 5; }, 4, 21},
        BadCase{"NoBits", [](Dib&, uint32_t& b, uint32_t&) { b = 0; }, -1, 0},
        BadCase{"HugeWidth", [](Dib& d, uint32_t&, uint32_t&) { d.header().biWidth = 0x7FFFFFFF; }, 4, 8},
        BadCase{"HugeHeight", [](Dib& d, uint32_t&, uint32_t&) { d.header().biHeight = 0x7FFFFFFF; }, 4, 32},
        BadCase{"NegativeWidth", [](Dib& d, uint32_t&, uint32_t&) { d.header().biWidth = -8; }, -1, 0},
        BadCase{"TopDown", [](Dib& d, uint32_t&, uint32_t&) { d.header().biHeight = -4; }, -1, 0},
        BadCase{"TableBeyondTheBlock", [](Dib&, uint32_t&, uint32_t& i) { i = 40 + 16 * 4; }, -1, 0},
        BadCase{"ShortTableAsPromised",
                [](Dib& d, uint32_t&, uint32_t& i) { d.header().biClrUsed = 16; i = 40 + 16 * 4; }, 4, 32},
        BadCase{"HeaderSizeBeyondTheBlock",
                [](Dib& d, uint32_t&, uint32_t&) { d.header().biSize = 0x7FFFFFF0; }, -1, 0},
        BadCase{"ShortHeader", [](Dib&, uint32_t&, uint32_t& i) { i = 20; }, -1, 0},
        BadCase{"OddBitCount", [](Dib& d, uint32_t&, uint32_t&) { d.header().biBitCount = 2; }, -1, 0},
        BadCase{"Compressed", [](Dib& d, uint32_t&, uint32_t&) { d.header().biCompression = 1; }, -1, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(DibFixture, SourceRectangleOutsideTheBitmapStaysWhite) {
  Dib dib = MakeDib(1, 8, 8, kBlackWhite, [](int32_t, int32_t) { return 0u; });
  // Half the source lies left of the bitmap, half above it.
  EXPECT_EQ(Stretch(dib, 0, 0, 16, 16, -8, 0, 16, 16), 16);
  EXPECT_EQ(CountBlack(0, 0, 8, 16), 0);
  // Source columns -8 to -1 fall on the left half and rows 8 to 15 on the top half, so only the
  // lower right 8 x 8 quarter has pixels to show.
  EXPECT_EQ(CountBlack(8, 8, 16, 16), 64);
  EXPECT_EQ(CountBlack(8, 0, 16, 8), 0);
}

TEST_F(DibFixture, CasesLeftToTheHost) {
  Dib dib = MakeDib(1, 8, 8, kBlackWhite, [](int32_t, int32_t) { return 0u; });
  // A result of -1 leaves the call to the host. One condition changes at a time: another raster
  // operation, a negative destination height, a negative source width, a nonzero second argument,
  // no header, and a bitmap as destination.
  EXPECT_EQ(Stretch(dib, 0, 0, 8, 8, 0, 0, 8, 8, nullptr, host::SRCINVERT), -1);
  EXPECT_EQ(Stretch(dib, 0, 8, 8, -8, 0, 0, 8, 8), -1);
  EXPECT_EQ(Stretch(dib, 0, 0, 8, 8, 0, 0, -8, 8), -1);
  EXPECT_EQ(STRETCHDIBITS(dev_->device(), 1, 0, 0, 8, 8, 0, 0, 8, 8, dib.bits.data(),
                          uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr,
                          host::SRCCOPY, nullptr, &mode_, nullptr),
            -1);
  EXPECT_EQ(STRETCHDIBITS(dev_->device(), 0, 0, 0, 8, 8, 0, 0, 8, 8, dib.bits.data(),
                          uint32_t(dib.bits.size()), nullptr, 0, nullptr, host::SRCCOPY, nullptr,
                          &mode_, nullptr),
            -1);
  host::BITMAP memory{};
  EXPECT_EQ(STRETCHDIBITS(&memory, 0, 0, 0, 8, 8, 0, 0, 8, 8, dib.bits.data(),
                          uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr,
                          host::SRCCOPY, nullptr, &mode_, nullptr),
            -1);
  // Checked after all the refused calls, so none of them may have drawn before giving up.
  EXPECT_EQ(CountBlack(0, 0, 300, 80), 0);
  // 40000 scan lines exceed 32767; cut to a signed 16-bit height they would become -25536.
  EXPECT_EQ(SETDIBITSTODEVICE(dev_->device(), 0, 0, 0, 40000, nullptr, &mode_, dib.bits.data(),
                              uint32_t(dib.bits.size()), dib.get(), uint32_t(dib.info.size()), nullptr),
            -1);
}

}  // namespace
}  // namespace stamp
