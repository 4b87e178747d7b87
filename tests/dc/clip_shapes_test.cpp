// Clip shapes of the context, pixel for pixel (shoulders and widening off: level 0 is exactly
// what was drawn black): a fill under a clip path is black exactly at the pixels whose centres lie
// inside the path, in bands of any height; excluded rectangles, nested shapes, SaveDC and
// SelectClipRect; text and images masked alike; polylines clipped to the shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;

constexpr double kPi = 3.14159265358979323846;

std::vector<PointD> Polygon(double cx, double cy, double r, int n, double turn = 0) {
  std::vector<PointD> out;
  for (int i = 0; i < n; ++i)
    out.push_back(PointD{cx + r * std::cos(2 * kPi * i / n + turn), cy + r * std::sin(2 * kPi * i / n + turn)});
  return out;
}

bool InsidePolygon(const std::vector<PointD>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < poly[j].x + (y - poly[j].y) / (poly[i].y - poly[j].y) * (poly[i].x - poly[j].x))
      in = !in;
  return in;
}

void FillPage(DeviceContext& dc) {
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  dc.Rectangle(RectD{0, 0, 380, 253});
}

// Expected black pixels by a rule of the pixel centre; mismatches counted.
long Mismatches(const Grid& g, const std::function<bool(double, double)>& black) {
  long bad = 0;
  for (int y = 0; y < 253; ++y)
    for (int x = 0; x < 380; ++x) bad += Black(g, x, y) != black(x + 0.5, y + 0.5);
  return bad;
}

class ClipBands : public ::testing::TestWithParam<int32_t> {};

TEST_P(ClipBands, AFillIsBlackExactlyInsideTheClipPath) {
  DcOptions o;
  o.bandRows = GetParam();
  DcRun run(o);
  DeviceContext& dc = run.dc();
  const std::vector<PointD> star = {{190, 20}, {230, 220}, {60, 90}, {320, 90}, {150, 220}};
  const std::vector<PointD> disc = Polygon(190, 126, 100, 90, 0.01);
  // The star under even-odd (its middle left out) united with nothing else; the disc around it.
  ASSERT_TRUE(dc.IntersectClipPath({DeviceContext::ClipArea{{disc}, true}}));
  ASSERT_TRUE(dc.IntersectClipPath({DeviceContext::ClipArea{{star}, false}}));
  FillPage(dc);
  run.Print();
  const Grid g = Levels(run.Job());
  EXPECT_EQ(Mismatches(g, [&](double x, double y) { return InsidePolygon(disc, x, y) && InsidePolygon(star, x, y); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, ClipBands, ::testing::Values(0, 7, 64, 100));

TEST(ClipShapes, ExcludedRectanglesUnionsSaveAndSelect) {
  DcRun run;
  DeviceContext& dc = run.dc();
  // Two overlapping squares united, a hole excluded from them.
  const std::vector<PointD> a = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};
  const std::vector<PointD> b = {{80, 80}, {80, 200}, {200, 200}, {200, 80}};   // turning the other way
  ASSERT_TRUE(dc.IntersectClipPath({DeviceContext::ClipArea{{a}, true}, DeviceContext::ClipArea{{b}, true}}));
  ASSERT_TRUE(dc.ExcludeClipRect(RectD{90, 90, 110, 110}));
  const int level = dc.SaveDC();
  dc.IntersectClipPath({DeviceContext::ClipArea{{Polygon(300, 60, 20, 40)}, true}});   // nothing left
  FillPage(dc);   // draws nothing
  dc.RestoreDC(level);
  FillPage(dc);
  dc.SelectClipRect(nullptr);
  EXPECT_FALSE(dc.HasClipShapes());
  dc.Rectangle(RectD{300, 200, 310, 210});
  run.Print();
  const Grid g = Levels(run.Job());
  EXPECT_EQ(Mismatches(g, [&](double x, double y) {
              const bool united = (x > 20 && x < 120 && y > 20 && y < 120) || (x > 80 && x < 200 && y > 80 && y < 200);
              const bool hole = x > 90 && x < 110 && y > 90 && y < 110;
              const bool after = x > 300 && x < 310 && y > 200 && y < 210;
              return (united && !hole) || after;
            }),
            0);
}

TEST(ClipShapes, TextAndImagesAreMasked) {
  DcRun run;
  DeviceContext& dc = run.dc();
  const std::vector<PointD> disc = Polygon(190, 126, 60, 72);
  ASSERT_TRUE(dc.IntersectClipPath({DeviceContext::ClipArea{{disc}, true}}));
  dc.SelectFont(host::dc::CreateFont(200, "DejaVu Sans", 900));
  dc.SetBkMode(host::TRANSPARENT);
  dc.TextOut(60, 0, "MW");
  auto bitmap = host::dc::Bitmap::Create(16, 16, false);   // all black
  ASSERT_TRUE(bitmap);
  dc.StretchBlt(0, 150, 380, 100, bitmap, 0, 0, 16, 16, host::SRCCOPY);
  run.Print();
  const Grid g = Levels(run.Job());
  long outside = 0, inside = 0;
  for (int y = 0; y < 253; ++y)
    for (int x = 0; x < 380; ++x) {
      if (!Black(g, x, y)) continue;
      (InsidePolygon(disc, x + 0.5, y + 0.5) ? inside : outside) += 1;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 2000);
}

TEST(ClipShapes, PolylinesAreClippedToTheShapes) {
  DcRun run;
  DeviceContext& dc = run.dc();
  ASSERT_TRUE(dc.IntersectClipPath({DeviceContext::ClipArea{{Polygon(190, 126, 100, 360)}, true}}));
  const auto across = dc.ClipPolyline({{0, 126}, {380, 126}}, false);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_NEAR(across[0].front().x, 90, 0.1);
  EXPECT_NEAR(across[0].back().x, 290, 0.1);
  // In and out twice: two pieces.
  const auto zigzag = dc.ClipPolyline({{150, 0}, {150, 253}, {230, 253}, {230, 0}}, false);
  EXPECT_EQ(zigzag.size(), 2u);
  // A square wholly inside stays one closed run of its corners.
  const auto square = dc.ClipPolyline({{170, 100}, {210, 100}, {210, 150}, {170, 150}}, true);
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0].size(), 5u);
  ASSERT_TRUE(dc.ExcludeClipRect(RectD{180, 0, 200, 253}));
  EXPECT_EQ(dc.ClipPolyline({{0, 126}, {380, 126}}, false).size(), 2u) << "the excluded strip cuts it in two";
}

}  // namespace
}  // namespace stamp::test
