// Page and band geometry of ENABLE: page size from paper number, piece size or the default
// extent; rows per band; the 64 KiB segment layout; the band wipe; shoulder rows.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "driver/geometry.h"
#include "platform/user/front_end.h"
#include "support/test_device.h"

namespace stamp {
namespace {

using test::BandLayout;
using test::DeviceOptions;
using test::TestDevice;
using test::TestSettings;

struct GeometryCase {
  const char* name;
  int16_t code, paperSize, pieceWidth, pieceLength;
  int16_t pixelsAcross, pixelsDown;
  int32_t rowBytes, bandRows;
  int16_t scanSegment, fillBytes;   // 0, 0: one block
  uint32_t bandBytes;
  int16_t horzSize, vertSize;       // millimetres in the capability block
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, EnableLaysOutPageAndBand) {
  const GeometryCase& c = GetParam();
  DeviceOptions options;
  options.settings = TestSettings(c.code);
  options.settings.dmPaperSize = c.paperSize;
  options.settings.dmPaperWidth = c.pieceWidth;
  options.settings.dmPaperLength = c.pieceLength;
  TestDevice dev(options);
  ASSERT_EQ(dev.enableResult(), 1);
  const DeviceRecord* d = dev.device();
  EXPECT_EQ(d->pixelsAcross, c.pixelsAcross);
  EXPECT_EQ(d->pixelsDown, c.pixelsDown);
  EXPECT_EQ(d->rowBytes, c.rowBytes);
  EXPECT_EQ(d->bandRows, c.bandRows);
  EXPECT_EQ(d->bandWidth, c.pixelsAcross);
  EXPECT_EQ(d->band.bmScanSegment, c.scanSegment);
  EXPECT_EQ(d->band.bmFillBytes, c.fillBytes);
  EXPECT_EQ(d->band.bmSegmentIndex, c.scanSegment != 0 ? host::kHugeSelectorIncrement : 0);
  EXPECT_EQ(d->bandBytes, c.bandBytes);
  EXPECT_NE(d->bandMemory, 0);
  EXPECT_EQ(dev.info().dpHorzSize, c.horzSize);
  EXPECT_EQ(dev.info().dpVertSize, c.vertSize);
  EXPECT_EQ(dev.info().dpHorzRes, c.pixelsAcross);
  EXPECT_EQ(dev.info().dpVertRes, c.pixelsDown);
}

// Segments: s = 65536 / rowBytes, fill = 65536 - s * rowBytes, R = height rounded up to 8,
// bytes = (R / s) * 65536 + (R % s) * rowBytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        // Letter at 1209: R = 632 = 16 * 39 + 8.
        GeometryCase{"Paper1At1209", 1209, 1, 0, 0, 13299, 10276, 1664, 630, 39, 640, 1061888,
                     279, 215},
        // A 100 x 50 mm piece at 161: one band covers the page; R = 13112 = 16 * 819 + 8.
        GeometryCase{"PieceAt161", 161, 0, 1000, 500, 633, 316, 80, 13107, 819, 16, 1049216,
                     100, 50},
        // No paper, no piece: the largest extent; R = 320 = 16 * 19 + 16.
        GeometryCase{"DefaultExtentAt1209", 1209, 0, 0, 0, 26598, 20553, 3326, 315, 19, 2342,
                     1101792, 558, 431},
        // The alias -4 is code 1209.
        GeometryCase{"AliasHigh", -4, 1, 0, 0, 13299, 10276, 1664, 630, 39, 640, 1061888, 279,
                     215},
        // A code outside the table is used as it is: 254 pixels per inch, 1 pixel per 0.1 mm.
        GeometryCase{"UnknownCode", 254, 0, 1000, 600, 1000, 600, 126, 8322, 520, 16, 1049584,
                     100, 60},
        // A page wider than 16 bits (paper 26 at 1209 is 53196 x 41105 pixels) is cut at the
        // limit instead of wrapping to a negative size; the rule's 256 rows a band would step
        // the position to 32768, so the band is 217 rows (151 bands end at 32767).
        GeometryCase{"LargerThan16Bits", 1209, 26, 0, 0, 32766, 32766, 4096, 217, 16, 0,
                     14 * 65536, 1117, 863}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, PaperNumberWinsOverPieceSize) {
  DeviceSettings s = TestSettings(302);
  s.dmPaperSize = 9;   // A4 297 x 210 mm
  s.dmPaperWidth = 1000;
  s.dmPaperLength = 500;
  PageGeometry g = ComputePageGeometry(s);
  EXPECT_EQ(g.pageWidth, 2970);
  EXPECT_EQ(g.pageLength, 2100);
  EXPECT_EQ(g.pixelsAcross, 2970 * 302 / 254);
  EXPECT_EQ(g.pixelsDown, 2100 * 302 / 254);
}

TEST(Geometry, NormalisedCodeIsWrittenBack) {
  DeviceSettings s = TestSettings(-3);
  s.dmYResolution = 0;
  PageGeometry g = ComputePageGeometry(s);
  EXPECT_EQ(g.resolutionX, 403);
  EXPECT_EQ(g.resolutionY, 403);
  EXPECT_EQ(s.dmPrintQuality, 403);
  EXPECT_EQ(s.dmYResolution, 403);
}

TEST(Geometry, OnePieceSideZeroGivesDefaultExtent) {
  DeviceSettings s = TestSettings(161);
  s.dmPaperSize = 0;
  s.dmPaperWidth = 1000;
  s.dmPaperLength = 0;
  PageGeometry g = ComputePageGeometry(s);
  EXPECT_EQ(g.pageWidth, 5588);
  EXPECT_EQ(g.pageLength, 4318);
}

TEST(Geometry, NegativePieceGivesEmptyPageNotNegative) {
  DeviceOptions options;
  options.settings = TestSettings(1209);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = -500;
  options.settings.dmPaperLength = 500;
  TestDevice dev(options);
  ASSERT_EQ(dev.enableResult(), 1);
  EXPECT_EQ(dev.device()->pixelsAcross, 0);
  EXPECT_EQ(dev.device()->rowBytes, 0);
  // The band sequence still ends.
  std::string job = dev.RunJob();
  EXPECT_FALSE(job.empty());
}

struct ShoulderCase {
  int16_t code, shoulders, bits;
  int16_t shoulderRows;
  int32_t ringSize;
};

TEST(Geometry, ShouldersToRowsAndRingSize) {
  const ShoulderCase cases[] = {
      {1209, 25, 1, 30, 62}, {302, 25, 1, 8, 18}, {161, 25, 1, 4, 10},
      {220, 25, 0, 6, 12},    // 5.5 rows: a half rounds up
      {1209, 0, 0, 0, 0},     // nothing to delay: STARTDOC makes one row
      // A caller's record is not range-checked: S and E stay as asked (STARTDOC narrows the
      // delay and says so), the ring stops at its 144 rows.
      {1209, 1000, 1, 1209, 144}, {1209, 50, 20, 60, 144}, {1209, -25, -3, 0, 0}};
  for (const ShoulderCase& c : cases) {
    DeviceOptions options;
    options.settings = TestSettings(c.code);
    options.settings.StampShoulders = c.shoulders;
    options.settings.StampBits = c.bits;
    options.settings.dmPaperWidth = 500;
    options.settings.dmPaperLength = 500;
    TestDevice dev(options);
    ASSERT_EQ(dev.enableResult(), 1);
    SCOPED_TRACE(testing::Message() << "code " << c.code << " shoulders " << c.shoulders);
    EXPECT_EQ(dev.device()->shoulderRows, c.shoulderRows);
    EXPECT_EQ(dev.device()->ringSize, c.ringSize);
    EXPECT_LE(dev.device()->ringSize, kRingSlots);
  }
}

// Every row of the band is white after the wipe, in both layouts, and the fill bytes at the end
// of each segment are never written.
TEST(Geometry, ClearBandWhitensRowsOnly) {
  for (BandLayout layout : {BandLayout::kOneBlock, BandLayout::kSegmented}) {
    DeviceOptions options;
    options.settings.dmPaperSize = 1;
    options.bandRows = 100;   // R = 104 rows: segments of 39, 39 and 26 rows
    options.layout = layout;
    TestDevice dev(options);
    DeviceRecord* d = dev.device();
    ASSERT_NE(d->bandMemory, 0);
    const size_t bytes = d->bandBytes;
    std::vector<uint8_t> marks(bytes, 0x5A);
    std::copy(marks.begin(), marks.end(), d->band.bmBits);
    ClearBand(d);
    const uint32_t rows = layout == BandLayout::kSegmented ? 104 : 100;
    std::vector<bool> isRow(bytes, false);
    for (uint32_t r = 0; r < rows; ++r) {
      size_t offset = host::BitmapRowOffset(d->band, r);
      ASSERT_LE(offset + size_t(d->rowBytes), bytes);
      for (int32_t i = 0; i < d->rowBytes; ++i) isRow[offset + size_t(i)] = true;
    }
    for (size_t i = 0; i < bytes; ++i)
      ASSERT_EQ(d->band.bmBits[i], isRow[i] ? 0xFF : 0x5A) << "byte " << i;
    if (layout == BandLayout::kSegmented) {
      EXPECT_EQ(d->band.bmScanSegment, 39);
      EXPECT_EQ(bytes, 2u * 65536u + 26u * 1664u);
    } else {
      EXPECT_EQ(bytes, 100u * 1664u);
    }
  }
}

TEST(Geometry, BandHeaderDescribesTheBand) {
  TestDevice dev;
  const DeviceRecord* d = dev.device();
  const host::BITMAP& bm = d->band;
  EXPECT_EQ(bm.bmType, 0);
  EXPECT_EQ(bm.bmWidth, d->pixelsAcross);
  EXPECT_EQ(bm.bmHeight, int16_t(d->bandRows));
  EXPECT_EQ(bm.bmWidthBytes, d->rowBytes);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthPlanes, uint32_t(bm.bmHeight) * uint32_t(bm.bmWidthBytes));
  EXPECT_EQ(bm.bmlpPDevice, d);
  EXPECT_NE(bm.bmBits, nullptr);
  EXPECT_EQ(bm.bmReserved1, 0);
  EXPECT_EQ(bm.bmReserved2, 0);
}

// A band of at most 64 KiB is one block.
TEST(Geometry, SmallBandIsOneBlock) {
  DeviceOptions options;
  options.settings = TestSettings(161);
  options.settings.dmPaperWidth = 1000;
  options.settings.dmPaperLength = 500;
  options.bandRows = 800;   // 800 * 80 = 64000 bytes
  TestDevice dev(options);
  EXPECT_EQ(dev.device()->band.bmSegmentIndex, 0);
  EXPECT_EQ(dev.device()->band.bmScanSegment, 0);
  EXPECT_EQ(dev.device()->bandBytes, 64000u);
}

// Pages 256 pixels wide or narrower: the size rule gives 32768 rows or more. The height is kept
// within 16 bits, and within what lets the band position step past the page without wrapping.
TEST(Geometry, NarrowPagesKeepBandPositionIn16Bits) {
  struct Case {
    int16_t pixelsDown;
    int32_t rule, expected;
  };
  const Case cases[] = {
      {2535, 131072, 32767},   // one band covers the page
      {10276, 630, 630},       // the rule as it is
      {32766, 630, 217},       // 151 bands of 217 end exactly at 32767
      {32766, 32767, 32767},
      {32700, 17476, 16383},   // 2 bands of 16383 rows, then the position 32766
  };
  for (const Case& c : cases) {
    int32_t rows = BoundBandRows(c.rule, c.pixelsDown);
    SCOPED_TRACE(testing::Message() << "down " << c.pixelsDown << " rule " << c.rule);
    EXPECT_EQ(rows, c.expected);
    EXPECT_GE(rows, 1);
    // The position after the band holding the page's last row (or the empty band at its end).
    EXPECT_LE((c.pixelsDown / rows + 1) * rows, 32767);
    // The largest such height.
    if (rows < c.rule) {
      EXPECT_GT((c.pixelsDown / (rows + 1) + 1) * (rows + 1), 32767);
    }
  }
}

// Pages at the edges of the 16-bit range: the band sequence covers every row once, in order,
// each band within the band memory, and ends.
TEST(Geometry, BandSequenceEndsAtTheLimits) {
  struct Case {
    const char* name;
    int16_t paperSize, width, length;
  };
  const Case cases[] = {
      {"narrow and tall", 0, 50, 32000},   // 237 x 32766 pixels: one band of 32767 rows
      {"largest", 26, 0, 0},               // 32766 x 32766 pixels: 151 bands of 217 rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceOptions options;
    options.settings.dmPaperSize = c.paperSize;
    options.settings.dmPaperWidth = c.width;
    options.settings.dmPaperLength = c.length;
    options.settings.JobType = 1;   // no raster pass: the band sequence alone
    TestDevice dev(options);
    const DeviceRecord* d = dev.device();
    ASSERT_EQ(d->pixelsDown, kMaxPagePixels);
    EXPECT_EQ(d->band.bmHeight, d->bandRows);
    ASSERT_EQ(dev.StartDoc(), 1);
    int32_t expectedTop = 0;
    for (int bands = 0;; ++bands) {
      ASSERT_LT(bands, 100000);
      host::RECT band{};
      ASSERT_EQ(dev.NextBand(&band), 1);
      if (band.bottom <= band.top) break;
      ASSERT_EQ(band.top, expectedTop);
      ASSERT_LE(band.bottom - band.top, d->band.bmHeight);
      expectedTop = band.bottom;
    }
    EXPECT_EQ(expectedTop, d->pixelsDown);
    for (int i = 0; i < 300; ++i) {   // and stays ended
      host::RECT after{1, 1, 1, 1};
      ASSERT_EQ(dev.NextBand(&after), 1);
      ASSERT_EQ(after.bottom, 0);
    }
    EXPECT_EQ(dev.EndDoc(), 1);
  }
}

// A shoulder wider than the ring holds reaches STARTDOC as asked; the job narrows it to what the
// ring can delay and says so once, instead of engraving a different shoulder silently.
TEST(Geometry, OversizedShoulderIsNarrowedWithAMessage) {
  DeviceOptions options;
  options.settings = TestSettings(1209);
  options.settings.StampShoulders = 1000;   // 1209 rows
  options.settings.StampBits = 2;
  options.settings.dmPaperWidth = 300;
  options.settings.dmPaperLength = 300;
  TestDevice dev(options);
  ASSERT_EQ(dev.enableResult(), 1);
  host::MessageBoxRecorder boxes;
  ASSERT_EQ(dev.StartDoc(), 1);
  EXPECT_EQ(dev.device()->rowDelay, kMaxDelay);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].title, "Tessan Stamp");
  EXPECT_EQ(dev.EndDoc(), 1);
}

}  // namespace
}  // namespace stamp
