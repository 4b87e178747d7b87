// Mapping modes, window and viewport, world and base transforms: where a line lands on the page,
// read back from the job's cutting moves (a line reaches the driver as a figure with its points).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;
using host::dc::XFORM;
using jobs::Point;

// The end points are logical coordinates, the expected ones device pixels in drawing order, after
// setUp has prepared a fresh context.
struct Case {
  const char* name;
  std::function<void(DeviceContext&)> setUp;
  PointD from, to;
  std::vector<Point> expected;
};

// 161 pixels per inch; the page is 380 pixels wide.
const Case kCases[] = {
    {"ViewportOrigin", [](DeviceContext& dc) { dc.SetViewportOrg(10, 20); }, {0, 0}, {50, 0}, {{10, 20}, {60, 20}}},
    {"WindowOrigin", [](DeviceContext& dc) { dc.SetWindowOrg(-5, 5); }, {0, 10}, {50, 10}, {{5, 5}, {55, 5}}},
    {"LoMetricYUp",
     [](DeviceContext& dc) {
       // A unit is 0.1 mm, so 254 units are an inch, or 161 pixels. The y axis points up: -254
       // lies 161 pixels below the origin at 200, at 361.
       dc.SetMapMode(host::dc::MM_LOMETRIC);
       dc.SetViewportOrg(0, 200);
     },
     {0, 0}, {254, -254}, {{0, 200}, {161, 361}}},
    {"HiEnglish",
     [](DeviceContext& dc) {
       // A unit is 0.001 inch: 1000 give 161 pixels and 500 give 80.5. Upwards from 200 that is
       // 119.5, rounded to 120.
       dc.SetMapMode(host::dc::MM_HIENGLISH);
       dc.SetViewportOrg(0, 200);
     },
     {0, 0}, {1000, 500}, {{0, 200}, {161, 120}}},
    {"Twips",
     [](DeviceContext& dc) {
       // There are 1440 twips to the inch, so -720 is 80.5 pixels down from 200, and 280.5 rounds
       // to 281.
       dc.SetMapMode(host::dc::MM_TWIPS);
       dc.SetViewportOrg(0, 200);
     },
     {1440, 0}, {0, -720}, {{161, 200}, {0, 281}}},
    {"Anisotropic",
     [](DeviceContext& dc) {
       dc.SetMapMode(host::dc::MM_ANISOTROPIC);
       // Each axis has its own scale, viewport over window: 200 / 100 = 2 across and 50 / 100 =
       // 0.5 down, so 50, 40 becomes 100, 20.
       dc.SetWindowExt(100, 100);
       dc.SetViewportExt(200, 50);
     },
     {10, 10}, {50, 40}, {{20, 5}, {100, 20}}},
    {"IsotropicTakesTheSmallerScale",
     [](DeviceContext& dc) {
       dc.SetMapMode(host::dc::MM_ISOTROPIC);
       // The same extents as in the anisotropic case, but both axes now use 0.5, so 50, 40 becomes
       // 25, 20.
       dc.SetWindowExt(100, 100);
       dc.SetViewportExt(200, 50);
     },
     {10, 10}, {50, 40}, {{5, 5}, {25, 20}}},
    {"WorldScale", [](DeviceContext& dc) { dc.SetWorldTransform(XFORM{2, 0, 0, 2, 5, 0}); }, {10, 10}, {20, 10},
     {{25, 20}, {45, 20}}},
    {"WorldRotation",
     [](DeviceContext& dc) { dc.SetWorldTransform(XFORM{0, 1, -1, 0, 200, 0}); },
     {10, 20}, {50, 20}, {{180, 10}, {180, 50}}},
    {"LeftMultiplyScalesFirst",
     [](DeviceContext& dc) {
       dc.SetWorldTransform(XFORM{1, 0, 0, 1, 100, 0});
       // The new matrix acts before the existing one: 10 * 2 + 100 = 120.
       dc.ModifyWorldTransform(XFORM{2, 0, 0, 2, 0, 0}, host::dc::MWT_LEFTMULTIPLY);
     },
     {10, 10}, {20, 10}, {{120, 20}, {140, 20}}},
    {"RightMultiplyScalesLast",
     [](DeviceContext& dc) {
       dc.SetWorldTransform(XFORM{1, 0, 0, 1, 100, 0});
       // The new matrix acts after the existing one, so the offset is doubled too: (10 + 100) * 2
       // = 220.
       dc.ModifyWorldTransform(XFORM{2, 0, 0, 2, 0, 0}, host::dc::MWT_RIGHTMULTIPLY);
     },
     {10, 10}, {20, 10}, {{220, 20}, {240, 20}}},
    {"BaseMirror", [](DeviceContext& dc) { dc.SetBaseTransform(XFORM{-1, 0, 0, 1, 380, 0}); }, {10, 10}, {50, 10},
     {{370, 10}, {330, 10}}},
    {"BaseAfterWorld",
     [](DeviceContext& dc) {
       dc.SetWorldTransform(XFORM{1, 0, 0, 1, 0, 30});
       dc.SetBaseTransform(XFORM{-1, 0, 0, 1, 380, 0});
     },
     {10, 10}, {50, 10}, {{370, 40}, {330, 40}}},
    {"IdentityAgain",
     [](DeviceContext& dc) {
       dc.SetWorldTransform(XFORM{3, 0, 0, 3, 7, 7});
       // MWT_IDENTITY ignores the matrix passed and resets the world transform. Had the old one
       // stayed, 10, 10 would land on 37, 37.
       dc.ModifyWorldTransform(XFORM{}, host::dc::MWT_IDENTITY);
     },
     {10, 10}, {50, 12}, {{10, 10}, {50, 12}}},
};

class TransformTest : public ::testing::TestWithParam<Case> {};

TEST_P(TransformTest, LineLandsWhereTheTransformsPutIt) {
  DcRun run;
  GetParam().setUp(run.dc());
  ASSERT_TRUE(run.dc().Polyline({GetParam().from, GetParam().to}));
  run.Print();
  ASSERT_TRUE(run.ok()) << run.dc().Error();
  const jobs::Job job = run.Job();
  // An assertion, because the next line indexes the first figure. One line must arrive as exactly
  // one figure.
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Transforms, TransformTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Transforms, SingularTransformsAndZeroExtentsAreRefused) {
  DcRun run;
  DeviceContext& dc = run.dc();
  // The determinant is 1 * 4 - 2 * 2 = 0: the matrix flattens the plane onto a line and has no
  // inverse.
  EXPECT_FALSE(dc.SetWorldTransform(XFORM{1, 2, 2, 4, 0, 0}));
  EXPECT_FALSE(dc.SetWindowExt(10, 10)) << "MM_TEXT has fixed extents";
  dc.SetMapMode(host::dc::MM_ANISOTROPIC);
  // The window extent is the divisor of the scale, and a zero viewport extent would collapse an
  // axis, so both are refused.
  EXPECT_FALSE(dc.SetWindowExt(0, 10));
  EXPECT_FALSE(dc.SetViewportExt(10, 0));
  EXPECT_TRUE(dc.SetWindowExt(10, 10));
  // The mapping modes run from 1 to 8. After the refusal the anisotropic mapping must still be in
  // force, as the point below shows.
  EXPECT_FALSE(dc.SetMapMode(9));
  // The viewport keeps the extents MM_TEXT had (1, 1).
  const PointD p = dc.LogicalToDevice(PointD{30, 40});
  // The scale is 1 / 10, so 30 becomes 3 and 40 becomes 4; none of the refused calls has left a
  // trace.
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 4);
}

TEST(Transforms, CoordinatesBeyond16BitsAreClampedNotWrapped) {
  DcRun run;
  // The second x becomes 100 * 1000 = 100000. Cut to 16 bits it would wrap to -31072, on the other
  // side of the page; clamped it stops at 32767. The first, 10000, fits and is unchanged.
  run.dc().SetWorldTransform(XFORM{1000, 0, 0, 1, 0, 0});
  run.dc().Polyline({PointD{10, 50}, PointD{100, 50}});
  run.Print();
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<Point>{{10000, 50}, {32767, 50}}));
}

// Under rotation a rectangle is a polygon: engraved, not a figure to cut.
TEST(Transforms, ARotatedRectangleIsAFilledPolygonNotACut) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
  // A turn by 45 degrees about the corner placed at 190, 60. The opposite corner lands near 190,
  // 173 and the side corners near 133, 117 and 247, 117, so the square stands on its tip.
  dc.SetWorldTransform(XFORM{c, s, -s, c, 190, 60});
  dc.Rectangle(RectD{0, 0, 80, 80});
  run.Print();
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 190, 110)) << "centre of the turned square";
  // At x = 235 the turned square begins only at about y = 105.
  EXPECT_FALSE(Black(g, 235, 65)) << "where the unturned square's corner would be";
  EXPECT_TRUE(Black(g, 190, 62)) << "near its top corner";
}

TEST(Transforms, PolyBezierIsFlattenedToALineWithinAQuarterPixel) {
  DcRun run;
  ASSERT_TRUE(run.dc().PolyBezier({PointD{20, 200}, PointD{20, 20}, PointD{340, 20}, PointD{340, 200}}));
  // A Bezier needs one start point and three more for each segment, so two points are refused. The
  // single figure asserted below shows that this call added nothing.
  EXPECT_FALSE(run.dc().PolyBezier({PointD{20, 200}, PointD{20, 20}}));
  run.Print();
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  const std::vector<Point>& pts = job.figures[0].points;
  // A few long chords between the right end points must not pass as the curve.
  ASSERT_GT(pts.size(), 10u);
  EXPECT_EQ(pts.front(), (Point{20, 200}));
  EXPECT_EQ(pts.back(), (Point{340, 200}));
  // Every point lies on the curve within rounding: distance to the nearest curve sample.
  for (const Point& p : pts) {
    double best = 1e9;
    // The samples are well under a pixel apart, so the nearest one stands in for the true distance
    // to the curve.
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, u = 1 - t;
      // The cubic's weights are applied to the control points' x values 20, 20, 340, 340, and on
      // the next line to their y values 200, 20, 20, 200.
      const double x = u * u * u * 20 + 3 * u * u * t * 20 + 3 * u * t * t * 340 + t * t * t * 340;
      const double y = u * u * u * 200 + 3 * u * u * t * 20 + 3 * u * t * t * 20 + t * t * t * 200;
      best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    // A quarter pixel is for the flattening and 0.71 for rounding to whole pixels, which moves a
    // point by at most half a pixel's diagonal, about 0.707.
    EXPECT_LT(best, 0.25 + 0.71) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace stamp::test
