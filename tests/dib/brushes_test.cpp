// Brushes: hatches aligned to the bitmap's origin, dithered solids, patterns, hollow.
#include <functional>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// Fills shapes with hatched, dithered, pattern and hollow brushes and compares the pixels with a
// rule computed from x and y, or with a second drawing. The shapes use a null pen, so the brush
// alone decides which pixels change. Expected cells are indexed with x & 7 and y & 7 of the
// bitmap's coordinates, because brush cells start at the bitmap's origin and not at the shape's
// corner.
const Pen& NullPen() {
  static const Pen pen(host::PS_NULL);
  return pen;
}

// The predicate receives coordinates already reduced to 0 to 7.
struct HatchCase {
  int16_t hatch;
  const char* name;
  std::function<bool(int, int)> line;   // on the hatch's lines (x, y within the 8 x 8 cell)
};
const std::vector<HatchCase> kHatches = {
    {host::HS_HORIZONTAL, "horizontal", [](int, int y) { return y == 0; }},
    {host::HS_VERTICAL, "vertical", [](int x, int) { return x == 0; }},
    {host::HS_FDIAGONAL, "fdiagonal", [](int x, int y) { return x == y; }},
    {host::HS_BDIAGONAL, "bdiagonal", [](int x, int y) { return x + y == 7; }},
    {host::HS_CROSS, "cross", [](int x, int y) { return x == 0 || y == 0; }},
    {host::HS_DIAGCROSS, "diagcross", [](int x, int y) { return x == y || x + y == 7; }},
};

TEST(Hatches, AlignedToTheBitmapOriginWhereverTheShapeIs) {
  for (const HatchCase& h : kHatches) {
    const Brush brush = Brush::Hatched(h.hatch, kBlack);
    ASSERT_EQ(brush.result(), 1) << h.name;
    // With a transparent background the second shape leaves the first one's lines alone, and since
    // both share one alignment their lines coincide in the overlap.
    TestBitmap bm(40, 32);
    // Two shapes at offsets that are not multiples of 8, meeting and overlapping.
    Output(bm, host::OS_RECTANGLE, {{3, 5}, {20, 17}}, NullPen().get(), brush.get(), Mode());
    Output(bm, host::OS_ALTPOLYGON, {{11, 2}, {37, 9}, {29, 30}}, NullPen().get(), brush.get(),
           Mode());
    // The same shapes in solid black record which pixels are covered, so the test need not work
    // out the polygon's edges itself.
    TestBitmap area(40, 32);
    const Brush black = Brush::Solid(kBlack);
    Output(area, host::OS_RECTANGLE, {{3, 5}, {20, 17}}, NullPen().get(), black.get(), Mode());
    Output(area, host::OS_ALTPOLYGON, {{11, 2}, {37, 9}, {29, 30}}, NullPen().get(), black.get(),
           Mode());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 40; ++x) {
        // The rectangle starts at x = 3, yet its vertical hatch lines must fall at x = 8 and 16,
        // not at 3 and 11.
        const bool want = area.White(x, y) || !h.line(x & 7, y & 7);
        ASSERT_EQ(bm.White(x, y), want) << h.name << " at " << x << "," << y << "\n" << bm.Ascii();
      }
  }
}

TEST(Hatches, OpaqueGapsTakeTheBackgroundColour) {
  // White lines on a black background, over white: black exactly off the lines.
  const Brush brush = Brush::Hatched(host::HS_CROSS, kWhite);
  TestBitmap bm(24, 16);
  Output(bm, host::OS_RECTANGLE, {{0, 0}, {24, 16}}, NullPen().get(), brush.get(),
         Mode(host::R2_COPYPEN, host::OPAQUE, kBlack));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(bm.White(x, y), (x & 7) == 0 || (y & 7) == 0);
  // The same brush in a block transfer: gaps in the background colour too.
  TestBitmap blit(24, 16);
  // The mode is transparent on purpose: the transfer must fill the gaps with the background colour
  // regardless.
  const auto mode = Mode(host::R2_COPYPEN, host::TRANSPARENT, kBlack);
  // The block covers x = 1 to 22 and y = 1 to 14, the same range the loop checks, and its hatch
  // still counts from the bitmap's origin.
  host::DMBITBLT(blit.get(), 1, 1, nullptr, 0, 0, 22, 14, host::PATCOPY, brush.get(), &mode);
  for (int y = 1; y < 15; ++y)
    for (int x = 1; x < 23; ++x) ASSERT_EQ(blit.White(x, y), (x & 7) == 0 || (y & 7) == 0);
}

TEST(SolidBrushes, GreysDitherEvenlyBetweenPureBlackAndWhite) {
  // Empty on the first pass, so the comparison below starts with the second grey.
  std::vector<uint8_t> previous;
  for (int grey = 0; grey <= 255; grey += 5) {
    const Brush brush = Brush::Solid(host::Rgb(uint8_t(grey), uint8_t(grey), uint8_t(grey)));
    TestBitmap bm(16, 16);
    Output(bm, host::OS_RECTANGLE, {{0, 0}, {16, 16}}, NullPen().get(), brush.get(), Mode());
    // The white share of each 8 x 8 cell follows the grey, rounded to 1/64.
    const int white = 64 - bm.CountBlack(0, 0, 8, 8);
    // For grey 130 this is (8320 + 127) / 255 = 33 white pixels. The ends give exactly 0 and 64,
    // so black and white have no stray dots.
    EXPECT_EQ(white, (grey * 64 + 127) / 255) << "grey " << grey;
    EXPECT_EQ(bm.CountBlack(8, 8, 16, 16), bm.CountBlack(0, 0, 8, 8));
    // A lighter grey only adds white pixels.
    const std::vector<uint8_t> now = bm.Pixels();
    for (size_t i = 0; i < previous.size(); ++i) ASSERT_LE(previous[i], now[i]) << "grey " << grey;
    previous = now;
  }
  // Colours dither by their grey: pure red (grey 79) as the grey 79.
  const Brush red = Brush::Solid(host::Rgb(255, 0, 0)), grey79 = Brush::Solid(host::Rgb(79, 79, 79));
  TestBitmap a(8, 8), b(8, 8);
  Output(a, host::OS_RECTANGLE, {{0, 0}, {8, 8}}, NullPen().get(), red.get(), Mode());
  Output(b, host::OS_RECTANGLE, {{0, 0}, {8, 8}}, NullPen().get(), grey79.get(), Mode());
  EXPECT_EQ(a.Pixels(), b.Pixels());
}

TEST(PatternBrushes, TopLeftEightByEightRepeatingSmallerBitmaps) {
  // One bitmap is larger than the 8 x 8 cell and the other smaller, so one must be cropped and the
  // other repeated.
  TestBitmap big(12, 10), small(3, 2);
  // The row pattern repeats every 5 columns, so a brush that wrongly used all 12 columns would
  // differ: columns 2 and 10 of row 0 are unlike.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) big.Set(x, y, (x * 7 + y * 3) % 5 < 2);
  small.Set(0, 0, false);
  small.Set(2, 1, false);
  const Brush fromBig = Brush::Pattern(big.get()), fromSmall = Brush::Pattern(small.get());
  TestBitmap a(20, 20), b(20, 20);
  Output(a, host::OS_RECTANGLE, {{0, 0}, {20, 20}}, NullPen().get(), fromBig.get(), Mode());
  Output(b, host::OS_RECTANGLE, {{0, 0}, {20, 20}}, NullPen().get(), fromSmall.get(), Mode());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ASSERT_EQ(a.White(x, y), big.White(x & 7, y & 7));
      // Repetition restarts at each cell: x = 7 takes column 1, and x = 8 takes column 0 again
      // rather than column 2.
      ASSERT_EQ(b.White(x, y), small.White((x & 7) % 3, (y & 7) % 2));
    }
}

TEST(HollowBrushes, FillNothing) {
  const Brush hollow = Brush::Hollow();
  TestBitmap bm(10, 10);
  EXPECT_EQ(Output(bm, host::OS_RECTANGLE, {{1, 1}, {9, 9}}, NullPen().get(), hollow.get(), Mode()), 0);
  // A null brush must behave like the hollow one, with 0 as the result because neither pen nor
  // brush draws.
  EXPECT_EQ(Output(bm, host::OS_ELLIPSE, {{1, 1}, {9, 9}}, NullPen().get(), nullptr, Mode()), 0);
  EXPECT_EQ(bm.CountBlack(), 0);
}

}  // namespace
}  // namespace dibtest
