// Drawing by simpler means: what the driver refuses, does not announce or answers with -1 still
// reaches the page, drawn by the host.
#include <gtest/gtest.h>

#include <cmath>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;

// Distance from (x + 0.5, y + 0.5) to the segment a-b (pixel centres of the stroke's points).
double Distance(int x, int y, PointD a, PointD b) {
  const double px = x + 0.5 - (a.x + 0.5), py = y + 0.5 - (a.y + 0.5);
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - t * dx, py - t * dy);
}

TEST(WidePen, ARefusedPenIsDrawnByTheHostWithRoundCapsAndIsNoFigure) {
  DcRun run;   // 161 pixels per inch: the driver takes pens up to 8 pixels
  DeviceContext& dc = run.dc();
  const PointD a{60, 100}, b{300, 160};
  dc.SelectPen(host::dc::CreatePen(host::PS_SOLID, 20, 0));
  dc.Polyline({a, b});
  dc.SelectPen(host::dc::CreatePen(host::PS_SOLID, 8, 0));
  dc.Polyline({PointD{20, 20}, PointD{200, 20}});   // still the driver's: a figure
  run.Print();
  ASSERT_TRUE(run.ok()) << run.dc().Error();
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points[0], (jobs::Point{20, 20}));
  const Grid g = Levels(job);
  int wrong = 0;
  for (int y = 60; y < 200; ++y)
    for (int x = 30; x < 340; ++x) {
      const double d = Distance(x, y, a, b);
      if (d < 9 && !Black(g, x, y)) ++wrong;
      if (d > 11 && Black(g, x, y)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << Ascii(g, 40, 80, 120, 130);
  EXPECT_TRUE(Black(g, 52, 100)) << "the round cap reaches past the end";
}

// The same picture as BI_RGB and as RLE8: the driver draws the one and answers -1 for the other,
// which the host then draws by the same rule.
TEST(Dibs, RleBitmapsDrawLikeTheirUncompressedSelves) {
  const int w = 37, h = 23;
  std::vector<uint8_t> grey(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey[size_t(y) * w + x] = ((x / 3 + y / 2) % 3 == 0) ? 0 : ((x + y) % 5 == 0 ? 96 : 255);
  for (const RectD dest : {RectD{10, 20, 10 + w, 20 + h}, RectD{40, 30, 40 + 3 * w, 30 + 2 * h}}) {
    DcRun plain, rle;
    plain.dc().StretchDIBits(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, w, h,
                             MakeDib(w, h, 8, grey), host::SRCCOPY);
    rle.dc().StretchDIBits(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, w, h,
                           MakeRle8(w, h, grey), host::SRCCOPY);
    const std::string a = plain.Print(), b = rle.Print();
    ASSERT_TRUE(plain.ok() && rle.ok()) << plain.dc().Error() << " | " << rle.dc().Error();
    EXPECT_EQ(plain.dc().Summary().fallbacks, 0);
    EXPECT_GT(rle.dc().Summary().fallbacks, 0) << "the driver was expected to hand the RLE bitmap back";
    EXPECT_TRUE(SameJob(a, b)) << "destination width " << dest.right - dest.left;
    EXPECT_GT(CountBlack(Levels(plain.Job()), 0, 0, 380, 253), 0);
  }
}

TEST(Dibs, TopDownRowsDrawLikeBottomUpOnes) {
  const int w = 20, h = 9;
  std::vector<uint8_t> grey(size_t(w) * h, 255);
  for (int x = 0; x < w; ++x) grey[size_t(x % h) * w + x] = 0;   // a diagonal from the top left
  DcRun up, down;
  up.dc().StretchDIBits(30, 40, w, h, 0, 0, w, h, MakeDib(w, h, 1, grey), host::SRCCOPY);
  down.dc().StretchDIBits(30, 40, w, h, 0, 0, w, h, MakeDib(w, h, 1, grey, true), host::SRCCOPY);
  EXPECT_TRUE(SameJob(up.Print(), down.Print())) << up.dc().Error();
  const Grid g = Levels(up.Job());
  EXPECT_TRUE(Black(g, 30, 40));
  EXPECT_TRUE(Black(g, 38, 48));
  EXPECT_FALSE(Black(g, 38, 40));
}

// SRCINVERT is no operation the driver draws DIBs with: the host draws it, the raster operation
// applied to what the page holds.
TEST(Dibs, AnotherRasterOperationIsAppliedToThePage) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  dc.Rectangle(RectD{0, 0, 100, 100});
  const std::vector<uint8_t> white(100 * 100, 255);
  dc.StretchDIBits(50, 50, 100, 100, 0, 0, 100, 100, MakeDib(100, 100, 1, white), host::SRCINVERT);
  run.Print();
  ASSERT_TRUE(run.ok());
  const Grid g = Levels(run.Job());
  EXPECT_EQ(CountBlack(g, 0, 0, 100, 100), 100 * 100 - 50 * 50) << "the overlap is turned white";
  EXPECT_EQ(CountBlack(g, 100, 50, 150, 150), 50 * 100) << "white turned black beside it";
  EXPECT_EQ(CountBlack(g, 50, 100, 100, 150), 50 * 50);
}

// Job type 0 announces neither lines nor rectangles: they are drawn, never cut.
TEST(Capabilities, WithoutLinesAndRectanglesEverythingIsRaster) {
  DcOptions o;
  o.jobType = 0;
  DcRun run(o);
  DeviceContext& dc = run.dc();
  dc.Polyline({PointD{20, 30}, PointD{200, 30}});
  dc.SelectBrush(host::dc::CreateHollowBrush());
  dc.Rectangle(RectD{20, 60, 120, 120});
  run.Print();
  ASSERT_TRUE(run.ok());
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  EXPECT_EQ(run.dc().Summary().figuresSent, 0);
  const Grid g = Levels(job);
  EXPECT_EQ(CountBlack(g, 20, 30, 200, 31), 180) << "the line, without its last pixel";
  EXPECT_TRUE(Black(g, 20, 90));
  EXPECT_TRUE(Black(g, 70, 60));
  EXPECT_FALSE(Black(g, 70, 90)) << "a hollow rectangle";
}

// Pies are not announced (no CC_PIE): the host draws them as polygons, interior and outline.
TEST(Capabilities, APieIsDrawnAsAPolygon) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  // A quarter from the right (0 degrees) counter-clockwise to the top (90 degrees).
  dc.Pie(RectD{100, 50, 300, 250}, PointD{400, 150}, PointD{200, 0});
  run.Print();
  ASSERT_TRUE(run.ok());
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 240, 110)) << "inside the upper right quarter";
  EXPECT_FALSE(Black(g, 160, 110)) << "upper left";
  EXPECT_FALSE(Black(g, 240, 190)) << "lower right";
}

// An ellipse stays an ellipse for the driver, which engraves it; its interior goes as scanlines.
TEST(Capabilities, EllipsesAreEngravedNotCut) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  dc.Ellipse(RectD{100, 50, 300, 200});
  run.Print();
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 200, 125));
  EXPECT_TRUE(Black(g, 101, 125));
  EXPECT_FALSE(Black(g, 105, 55));
  EXPECT_EQ(run.dc().Summary().fallbacks, 0);
}

}  // namespace
}  // namespace stamp::test
