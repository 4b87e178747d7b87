// The same drawing gives the same pixels in a one-block bitmap and in a segmented one, and
// touches neither the bits past a row's width nor the fill bytes at a segment's end.
#include "dib_test_util.h"

namespace dibtest {
namespace {

// Rows of 1000 bytes: 65 rows to a 64 KiB segment, 536 fill bytes after each; 200 rows make
// four segments, and everything below crosses the boundaries after rows 64, 129 and 194.
constexpr int kWidth = 8000, kHeight = 200;

void Scene(TestBitmap& bm) {
  const Pen thin, wide(host::PS_SOLID, 7), dashed(host::PS_DASHDOT);
  const Brush grey = Brush::Solid(host::Rgb(90, 90, 90));
  const Brush hatch = Brush::Hatched(host::HS_DIAGCROSS);
  const Brush black = Brush::Solid(kBlack);
  const auto copy = Mode(), invert = Mode(host::R2_NOT), opaque = Mode(host::R2_COPYPEN, host::OPAQUE, kBlack);
  Output(bm, host::OS_ALTPOLYGON, {{10, 3}, {7990, 60}, {4000, 198}, {30, 120}}, thin.get(),
         grey.get(), copy);
  Output(bm, host::OS_WINDPOLYGON, {{100, 50}, {900, 150}, {100, 150}, {900, 50}}, wide.get(),
         hatch.get(), invert);
  Output(bm, host::OS_ELLIPSE, {{2000, 20}, {2600, 190}}, wide.get(), hatch.get(), opaque);
  Output(bm, host::OS_PIE, {{3000, 0}, {3300, 200}, {3300, 0}, {3000, 150}}, thin.get(),
         black.get(), invert);
  Output(bm, host::OS_POLYLINE, {{5000, 1}, {5300, 199}, {5600, 2}, {7999, 199}}, dashed.get(),
         nullptr, opaque);
  Output(bm, host::OS_RECTANGLE, {{6000, 60}, {6200, 140}}, wide.get(), grey.get(), copy);
  Output(bm, host::OS_SCANLINES, {{0, 129}, {0, 7999}}, thin.get(), black.get(), invert);
  Output(bm, host::OS_SCANLINES, {{0, 130}, {3, 4000}, {5000, 8000}}, thin.get(), hatch.get(), copy);
  host::DMBITBLT(bm.get(), 1000, 40, bm.get(), 2100, 30, 700, 120, host::SRCINVERT, nullptr, nullptr);
  host::DMBITBLT(bm.get(), 7000, 10, nullptr, 0, 0, 990, 180, host::PATINVERT, hatch.get(), &copy);
  for (int y = 60; y < 70; ++y) {
    const auto mode = Mode(host::R2_XORPEN);
    host::DMPIXEL(bm.get(), int16_t(7500 + y), int16_t(y), Physical(kWhite), &mode);
  }
  const Font font("DejaVu Sans", -80, 700, false, 150);
  const auto text = Mode(host::R2_COPYPEN, host::OPAQUE, kWhite, kBlack);
  const std::string s = "Segments";
  host::DMEXTTEXTOUT(bm.get(), 4100, 40, nullptr, s.data(), int16_t(s.size()), font.get(), &text,
                     nullptr, nullptr, nullptr, 0);
}

TEST(Layouts, OneBlockAndSegmentsDrawTheSamePixels) {
  TestBitmap block(kWidth, kHeight), segmented(kWidth, kHeight, Layout::kSegmented),
      padded(kWidth, kHeight, Layout::kOneBlock, true, 1024);
  ASSERT_EQ(segmented.rowsPerSegment(), 65);
  ASSERT_EQ(segmented.bitmap().bmFillBytes, 536);
  Scene(block);
  Scene(segmented);
  Scene(padded);
  EXPECT_GT(block.CountBlack(), 100000);
  EXPECT_EQ(block.Pixels(), segmented.Pixels());
  EXPECT_EQ(block.Pixels(), padded.Pixels());
  EXPECT_TRUE(block.OutsideIntact());
  EXPECT_TRUE(segmented.OutsideIntact()) << "fill bytes or row padding written";
  EXPECT_TRUE(padded.OutsideIntact());
}

TEST(Layouts, PartialLastSegmentEndsAtTheLastRow) {
  // 70 rows: a full segment of 65 and a last one of 5 rows, allocated to its last row only,
  // so any row address past it would be caught by the address sanitizer.
  TestBitmap bm(kWidth, 70, Layout::kSegmented);
  const Brush black = Brush::Solid(kBlack);
  const Pen pen(host::PS_SOLID, 9);
  Output(bm, host::OS_RECTANGLE, {{-10, -10}, {8100, 100}}, pen.get(), black.get(), Mode());
  EXPECT_EQ(bm.CountBlack(), kWidth * 70);
  EXPECT_TRUE(bm.OutsideIntact());
}

}  // namespace
}  // namespace dibtest
