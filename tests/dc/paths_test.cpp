// Paths: stroked as lines (figures), filled as one polygon of all figures (holes by the fill
// mode), stroked and filled as a polygon with an outline (never lines).
#include <gtest/gtest.h>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;
using jobs::Point;

// An outer square and an inner one, both as path figures.
void SquaresPath(DeviceContext& dc) {
  ASSERT_TRUE(dc.BeginPath());
  dc.MoveTo(50, 50);
  dc.LineTo(150, 50);
  dc.LineTo(150, 150);
  dc.LineTo(50, 150);
  ASSERT_TRUE(dc.CloseFigure());
  dc.Rectangle(RectD{80, 80, 120, 120});
  ASSERT_TRUE(dc.EndPath());
}

TEST(Paths, StrokingGivesEachFigureAsALine) {
  DcRun run;
  DeviceContext& dc = run.dc();
  SquaresPath(dc);
  ASSERT_TRUE(dc.PathBounds().has_value());
  EXPECT_EQ(dc.PathBounds()->left, 50);
  EXPECT_EQ(dc.PathBounds()->bottom, 151);
  EXPECT_EQ(dc.RecordCount(), 0u) << "nothing is drawn while the path is built";
  ASSERT_TRUE(dc.StrokePath());
  EXPECT_FALSE(dc.StrokePath()) << "the path was used up";
  run.Print();
  const jobs::Job job = run.Job();
  // The outer square is the first closed figure, the fence; the inner one is cut.
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points,
            (std::vector<Point>{{80, 80}, {120, 80}, {120, 120}, {80, 120}, {80, 80}}));
}

struct FillCase {
  int mode;
  bool holeBlack;
};

class PathFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(PathFill, FillingFollowsTheFillMode) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SetPolyFillMode(GetParam().mode);
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  SquaresPath(dc);
  ASSERT_TRUE(dc.FillPath());
  run.Print();
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 60, 60));
  EXPECT_EQ(Black(g, 100, 100), GetParam().holeBlack);
  EXPECT_FALSE(Black(g, 160, 100));
}

// Both squares turn the same way: the winding rule fills the inner one, alternate leaves a hole.
INSTANTIATE_TEST_SUITE_P(Paths, PathFill,
                         ::testing::Values(FillCase{host::dc::ALTERNATE, false}, FillCase{host::dc::WINDING, true}));

TEST(Paths, StrokeAndFillDrawsAnOutlineThatIsNoFigure) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectBrush(host::dc::CreateHollowBrush());
  SquaresPath(dc);
  ASSERT_TRUE(dc.StrokeAndFillPath());
  run.Print();
  const jobs::Job job = run.Job();
  EXPECT_TRUE(job.figures.empty());
  const Grid g = Levels(job);
  EXPECT_TRUE(Black(g, 100, 50)) << "outer outline";
  EXPECT_TRUE(Black(g, 80, 100)) << "inner outline";
  EXPECT_FALSE(Black(g, 65, 100));
}

TEST(Paths, AbortAndMisuse) {
  DcRun run;
  DeviceContext& dc = run.dc();
  EXPECT_FALSE(dc.EndPath());
  EXPECT_FALSE(dc.FillPath());
  dc.BeginPath();
  dc.MoveTo(1, 1);
  dc.LineTo(5, 5);
  EXPECT_FALSE(dc.StrokePath()) << "still open";
  EXPECT_TRUE(dc.AbortPath());
  EXPECT_FALSE(dc.PathBounds().has_value());
  EXPECT_FALSE(dc.StrokePath());
  EXPECT_EQ(dc.RecordCount(), 0u);
}

}  // namespace
}  // namespace stamp::test
