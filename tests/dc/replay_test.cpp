// Band replay: every figure reaches the cut list exactly once and the raster is the same whatever
// the band height and memory layout, since records are handed only to the bands they meet.
#include <gtest/gtest.h>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::PointD;
using host::dc::RectD;
using jobs::Point;

// Figures that cross band boundaries at every band height below, a vertical line that the driver
// joins from two pieces, filled and written raster parts across bands.
void DrawPage(host::dc::DeviceContext& dc) {
  dc.SelectBrush(host::dc::CreateHollowBrush());
  dc.Rectangle(RectD{10, 10, 100, 60});                       // the first closed figure: the fence
  dc.Polyline({PointD{150, 30}, PointD{200, 180}});
  dc.Polyline({PointD{250, 50}, PointD{350, 150}, PointD{250, 240}, PointD{250, 50}});
  dc.Rectangle(RectD{30, 200, 80, 240});
  dc.Polyline({PointD{360, 20}, PointD{360, 120}});
  dc.Polyline({PointD{360, 120}, PointD{360, 230}});
  // Its top just below a band boundary: culled by a bound widened by the pen, it would meet the
  // band above, be captured there, and again in its own band.
  dc.SelectPen(host::dc::CreatePen(host::PS_SOLID, 3, 0));
  dc.Polyline({PointD{300, 65}, PointD{320, 70}});
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  dc.Ellipse(RectD{120, 70, 220, 220});
  dc.SetBkMode(host::TRANSPARENT);
  dc.SelectFont(host::dc::CreateFont(30));
  dc.TextOut(20, 90, "Band");
}

const std::vector<std::vector<Point>> kExpected = {
    {{150, 30}, {200, 180}},
    {{250, 50}, {350, 150}, {250, 240}, {250, 50}},
    {{30, 200}, {80, 200}, {80, 240}, {30, 240}, {30, 200}},
    {{360, 20}, {360, 230}},
    {{300, 65}, {320, 70}},
};

struct Layout {
  int32_t bandRows;
  bool segmented;
};

class ReplayTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ReplayTest, EveryFigureOnceAndTheSameJobAtEveryBandHeight) {
  DcRun whole;
  DrawPage(whole.dc());
  const std::string reference = whole.Print();
  ASSERT_TRUE(whole.ok());

  DcOptions o;
  o.bandRows = GetParam().bandRows;
  o.segmented = GetParam().segmented;
  DcRun banded(o);
  DrawPage(banded.dc());
  const std::string bytes = banded.Print();
  ASSERT_TRUE(banded.ok()) << banded.dc().Error();
  EXPECT_GT(banded.dc().Summary().bands, 1);

  const jobs::Job job = banded.Job();
  EXPECT_EQ(SortedFigures(job), SortedFigures(whole.Job()));
  std::vector<std::vector<Point>> expected = kExpected;
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const Point& p, const Point& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  });
  EXPECT_EQ(SortedFigures(job), expected);
  EXPECT_TRUE(SameJob(bytes, reference)) << "against the job printed in a single band";

  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 170, 145)) << "ellipse interior";
  EXPECT_FALSE(Black(g, 121, 71)) << "outside the ellipse";
  EXPECT_GT(CountBlack(g, 20, 90, 110, 130), 100) << "text";
}

INSTANTIATE_TEST_SUITE_P(Bands, ReplayTest,
                         ::testing::Values(Layout{16, false}, Layout{40, false}, Layout{64, true},
                                           Layout{100, false}, Layout{128, true}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return "rows" + std::to_string(info.param.bandRows) +
                                  (info.param.segmented ? "_segmented" : "_block");
                         });

TEST(Replay, AFigureWhollyInsideALaterBandIsCapturedThere) {
  DcOptions o;
  o.bandRows = 50;
  DcRun run(o);
  run.dc().Polyline({PointD{10, 120}, PointD{90, 140}});
  run.Print();
  ASSERT_TRUE(run.ok());
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<Point>{{10, 120}, {90, 140}}));
  EXPECT_EQ(run.dc().Summary().figuresSent, 1);
}

}  // namespace
}  // namespace stamp::test
