// SaveDC and RestoreDC, and the clip rectangle: what they keep, what they refuse.
#include <gtest/gtest.h>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;
using jobs::Point;

TEST(SaveRestore, LevelsRelativeAndAbsoluteAndRefusalsBeyondTheStack) {
  DcRun run;
  DeviceContext& dc = run.dc();
  EXPECT_FALSE(dc.RestoreDC(-1)) << "nothing saved";
  EXPECT_EQ(dc.SaveDC(), 1);
  dc.SetViewportOrg(100, 0);
  EXPECT_EQ(dc.SaveDC(), 2);
  dc.SetViewportOrg(200, 0);
  EXPECT_EQ(dc.SaveDC(), 3);
  // With three states saved, 4 lies above the stack, 0 names no level and -4 reaches below the
  // first. These refusals must leave the stack alone, since the -2 below still counts back from
  // three levels.
  EXPECT_FALSE(dc.RestoreDC(4));
  EXPECT_FALSE(dc.RestoreDC(0));
  EXPECT_FALSE(dc.RestoreDC(-4));
  // Going back two of three levels lands on level 2, saved while the origin was at 100. Levels 2
  // and 3 are used up and level 1 remains.
  EXPECT_TRUE(dc.RestoreDC(-2)) << "back to the state saved by the second SaveDC";
  EXPECT_DOUBLE_EQ(dc.LogicalToDevice(PointD{0, 0}).x, 100);
  EXPECT_TRUE(dc.RestoreDC(1));
  EXPECT_DOUBLE_EQ(dc.LogicalToDevice(PointD{0, 0}).x, 0);
  EXPECT_FALSE(dc.RestoreDC(1)) << "the stack is empty again";
  EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST(SaveRestore, PenTransformAndClipComeBack) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SaveDC();
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SetWorldTransform(host::dc::XFORM{2, 0, 0, 2, 0, 0});
  dc.IntersectClipRect(RectD{0, 0, 5, 5});
  dc.Polyline({PointD{10, 10}, PointD{20, 10}});   // null pen: draws nothing
  ASSERT_TRUE(dc.RestoreDC(-1));
  EXPECT_FALSE(dc.ClipBox().has_value());
  // This line shows that each setting came back: a null pen would draw nothing, the world scale
  // would double its points to 20,60 and 40,60, and the small clip would leave it outside.
  dc.Polyline({PointD{10, 30}, PointD{20, 30}});
  run.Print();
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<Point>{{10, 30}, {20, 30}}));
}

TEST(Clip, FillsStayInsideAndFiguresOutsideAreNotSent) {
  DcRun run;
  DeviceContext& dc = run.dc();
  EXPECT_TRUE(dc.IntersectClipRect(RectD{50, 50, 150, 150}));
  ASSERT_TRUE(dc.ClipBox().has_value());
  dc.Polyline({PointD{200, 200}, PointD{250, 200}});   // wholly outside: not cut
  dc.Polyline({PointD{100, 100}, PointD{300, 100}});   // partly inside: cut whole
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  // The rectangle is larger than the clip, so the black area is the clip's own: 100 by 100, with
  // the right and bottom edges exclusive.
  dc.Rectangle(RectD{0, 0, 300, 240});
  run.Print();
  const jobs::Job job = run.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<Point>{{100, 100}, {300, 100}}));
  const Grid g = Levels(job);
  EXPECT_EQ(CountBlack(g, 0, 0, 380, 253), 100 * 100);
  EXPECT_EQ(CountBlack(g, 50, 50, 150, 150), 100 * 100);
}

TEST(Clip, IntersectingNarrowsAndAnEmptyClipDrawsNothing) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.IntersectClipRect(RectD{0, 0, 100, 100});
  // The overlap takes the larger left and top and the smaller right and bottom, giving 50, 60,
  // 100, 100.
  dc.IntersectClipRect(RectD{50, 60, 200, 200});
  ASSERT_TRUE(dc.ClipBox().has_value());
  EXPECT_EQ(dc.ClipBox()->left, 50);
  EXPECT_EQ(dc.ClipBox()->top, 60);
  EXPECT_EQ(dc.ClipBox()->right, 100);
  EXPECT_EQ(dc.ClipBox()->bottom, 100);
  // The result is false, yet the empty clip stays in force: it is not dropped, or the next
  // rectangle would blacken the page.
  EXPECT_FALSE(dc.IntersectClipRect(RectD{300, 300, 310, 310}));
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(0));
  dc.Rectangle(RectD{0, 0, 380, 253});
  // Null removes the clip, so the 100 black pixels counted below come from the 10 by 10 rectangle
  // alone.
  dc.SelectClipRect(nullptr);
  dc.Rectangle(RectD{0, 0, 10, 10});
  run.Print();
  EXPECT_EQ(CountBlack(Levels(run.Job()), 0, 0, 380, 253), 100);
}

}  // namespace
}  // namespace stamp::test
