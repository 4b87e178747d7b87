// The SVG reader's values: path data, transforms, colours, lengths, the cascade.
#include <gtest/gtest.h>

#include <cmath>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

// The tight default suits plain arithmetic; tests that go through sines, cosines or tangents pass
// a wider eps.
void ExpectPoint(PointD p, double x, double y, double eps = 1e-9) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
}

// The first figure keeps four points because closing sets a flag instead of repeating the start.
// In the second, each relative pair counts from the point before it: (30,10), (31,11), (33,13). In
// L40-5 the minus sign alone separates the two numbers.
TEST(PathData, LinesAbsoluteRelativeImplicitAndClosed) {
  const Figures f = ParsePathData("M10,10 h5 v5 H10 z m 20 0 l 1 1 2 2 L40-5", 0.01);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_TRUE(f[0].closed);
  ASSERT_EQ(f[0].points.size(), 4u);
  ExpectPoint(f[0].points[1], 15, 10);
  ExpectPoint(f[0].points[2], 15, 15);
  ExpectPoint(f[0].points[3], 10, 15);
  // After z the pen is back at (10,10): the relative move starts there.
  EXPECT_FALSE(f[1].closed);
  ASSERT_EQ(f[1].points.size(), 4u);
  ExpectPoint(f[1].points[0], 30, 10);
  ExpectPoint(f[1].points[2], 33, 13);
  ExpectPoint(f[1].points[3], 40, -5);
}

// A second dot or a minus sign starts a new number, so the data reads 1.5, 0.5, -20, 3, 0.5, 0.5.
// Pairs after the first one of an M are line ends, not further moves, hence one figure of three
// points.
TEST(PathData, PackedNumbersAndMovesWithMorePairs) {
  const Figures f = ParsePathData("M1.5.5-2e1,3E0 .5.5", 0.01);
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(f[0].points.size(), 3u);
  ExpectPoint(f[0].points[0], 1.5, 0.5);
  ExpectPoint(f[0].points[1], -20, 3);
  ExpectPoint(f[0].points[2], 0.5, 0.5);
}

TEST(PathData, CurvesEndOnTheirEndPointsAndSmoothOnesReflect) {
  const Figures f = ParsePathData("M0 0 C 0 10 10 10 10 0 S 20 -10 20 0 Q 25 10 30 0 T 40 0", 0.001);
  ASSERT_EQ(f.size(), 1u);
  const auto& p = f[0].points;
  // The S curve mirrors (10,10) about (10,0): its first control point is (10,-10), so it dips.
  double minY = 0, maxYafterT = -1e9;
  // The open x ranges leave out the joints at y = 0. Halfway along, the S curve is at 0.75 * -10 =
  // -7.5, well below the limit of -5; without the reflection it would not dip that far.
  for (const PointD& q : p) {
    if (q.x > 10 && q.x < 20) minY = std::min(minY, q.y);
    if (q.x > 30 && q.x < 40) maxYafterT = std::max(maxYafterT, q.y);
  }
  EXPECT_LT(minY, -5);
  EXPECT_LT(maxYafterT, 0) << "T reflects Q's (25,10) to (35,-10): the curve goes up";
  ExpectPoint(p.back(), 40, 0);
}

// The flags of an arc are one digit each, so 0110 after the rotation reads as large 0, sweep 1 and
// then x = 10.
TEST(PathData, ArcsWithPackedFlagsScaledRadiiAndDegenerateCases) {
  // A half circle of radius 5 from (0,0) to (10,0), sweep 1 (clockwise as the page shows it, y
  // downward): through (5,-5).
  Figures f = ParsePathData("M0 0 A5 5 0 0110 0", 0.001);
  ASSERT_EQ(f.size(), 1u);
  ExpectPoint(f[0].points.back(), 10, 0);
  // The chord is a full diameter, so the centre is (5,0). The margin of 0.002 leaves room for the
  // flattening tolerance of 0.001.
  for (const PointD& p : f[0].points) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 0.002);
  double minY = 1;
  for (const PointD& p : f[0].points) minY = std::min(minY, p.y);
  EXPECT_NEAR(minY, -5, 0.01);
  // Radii too small are scaled up to reach: the same half circle.
  f = ParsePathData("M0 0 A1 1 0 0 1 10 0", 0.001);
  // Radius 1 cannot span a chord of 10; scaled by 5 it just does, which puts the points on the
  // same circle as before.
  for (const PointD& p : f[0].points) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 0.002);
  // Zero radius: a straight line; equal end points: nothing.
  f = ParsePathData("M0 0 A0 5 0 0 1 10 0 A3 3 0 0 1 10 0", 0.001);
  // The two points are the start and the end of the straight line. The second arc starts and ends
  // at (10,0) and adds none.
  ASSERT_EQ(f[0].points.size(), 2u);
  // The large arc between two close points goes the whole way round.
  f = ParsePathData("M0 0 A5 5 0 1 0 0 0.001", 0.001);
  double minX = 1e9, maxX = -1e9;
  for (const PointD& p : f[0].points) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  // With radius 5 and ends 0.001 apart, the long way round is nearly a whole circle, about 10
  // wide. The short way would be about 0 wide.
  EXPECT_GT(maxX - minX, 9.9);
}

TEST(PathData, StopsAtTheFirstError) {
  // The x arrives where the second coordinate of L20 should be, so that pair is dropped and L30 0
  // is not reached. What was read before the error stays.
  Figures f = ParsePathData("M0 0 L10 0 L20 x L30 0", 0.01);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].points.size(), 2u);
  EXPECT_TRUE(ParsePathData("L10 10", 0.01).size() <= 1);
  EXPECT_TRUE(ParsePathData("10 10", 0.01).empty());
  EXPECT_TRUE(ParsePathData("", 0.01).empty());
  // 1e999 exceeds the range of a double. The move before it survives as a figure with a single
  // point.
  f = ParsePathData("M0 0 L1e999 0", 0.01);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].points.size(), 1u) << "a number out of range ends the data";
}

TEST(Transforms, ListsApplyRightToLeft) {
  // translate then scale: the point is scaled first.
  XFORM m = ParseTransform("translate(10,20) scale(2)");
  ExpectPoint(Transform(m, PointD{1, 1}), 12, 22);
  m = ParseTransform("rotate(90)");
  // With y pointing down the page, a positive angle turns the x axis towards positive y.
  ExpectPoint(Transform(m, PointD{1, 0}), 0, 1, 1e-12);
  m = ParseTransform("rotate(90 5 5)");
  ExpectPoint(Transform(m, PointD{5, 5}), 5, 5, 1e-12);
  ExpectPoint(Transform(m, PointD{6, 5}), 5, 6, 1e-12);
  m = ParseTransform("matrix(1 2 3 4 5 6)");
  // The six numbers are a b c d e f, with x' = ax + cy + e and y' = bx + dy + f: 1 + 3 + 5 = 9 and
  // 2 + 4 + 6 = 12.
  ExpectPoint(Transform(m, PointD{1, 1}), 9, 12);
  m = ParseTransform("skewX(45)");
  ExpectPoint(Transform(m, PointD{0, 1}), 1, 1, 1e-12);
  m = ParseTransform("scale(2) bogus(1) translate(5)");
  ExpectPoint(Transform(m, PointD{1, 1}), 2, 2);   // what follows an error is left out
}

struct ColourCase {
  const char* text;
  std::optional<COLORREF> colour;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, Parse) { EXPECT_EQ(ParseColour(GetParam().text), GetParam().colour) << GetParam().text; }

// A COLORREF holds red in its lowest byte, so the hex digits appear in reversed pairs: #123456
// becomes 0x563412. A percentage is scaled to 255 and rounded, so 50% is 127.5 and gives 0x80.
// Wrong digit counts, unknown names and missing components give no colour instead of black.
INSTANTIATE_TEST_SUITE_P(
    All, Colours,
    ::testing::Values(ColourCase{"#ff0000", 0x0000FF}, ColourCase{"#0F0", 0x00FF00}, ColourCase{" #123456 ", 0x563412},
                      ColourCase{"rgb(255, 128, 0)", 0x0080FF}, ColourCase{"rgb(100%,0%,50%)", 0x8000FF},
                      ColourCase{"navy", 0x800000}, ColourCase{"WhiteSmoke", 0xF5F5F5},
                      ColourCase{"yellowgreen", 0x32CD9A}, ColourCase{"aliceblue", 0xFFF8F0},
                      ColourCase{"#12", std::nullopt}, ColourCase{"notacolour", std::nullopt},
                      ColourCase{"rgb(1,2)", std::nullopt}));

// The arguments after the length are what a percentage refers to and the font size for em: 50% of
// 300 is 150, and 2em at size 10 is 20. Absolute units go through 96 user units to the inch.
TEST(Lengths, UnitsToUserUnitsAndMillimetres) {
  EXPECT_DOUBLE_EQ(ToUser(*ParseLength("1in"), 0, 16), 96);
  EXPECT_DOUBLE_EQ(ToUser(*ParseLength("72pt"), 0, 16), 96);
  EXPECT_DOUBLE_EQ(ToUser(*ParseLength("2em"), 0, 10), 20);
  EXPECT_DOUBLE_EQ(ToUser(*ParseLength("50%"), 300, 16), 150);
  EXPECT_NEAR(*ToMm(*ParseLength("96px")), 25.4, 1e-12);
  EXPECT_NEAR(*ToMm(*ParseLength("2.54cm")), 25.4, 1e-12);
  EXPECT_NEAR(*ToMm(*ParseLength("60mm")), 60, 1e-12);
  EXPECT_NEAR(*ToMm(*ParseLength("96")), 25.4, 1e-12) << "no unit is px";
  // A percentage has no size of its own, so there is no millimetre value, although the text
  // parses.
  EXPECT_FALSE(ToMm(*ParseLength("100%")).has_value());
  EXPECT_FALSE(ParseLength("10 mm x").has_value());
  EXPECT_FALSE(ParseLength("10furlongs").has_value());
}

// Styles are computed from the parent down: the group's result is passed in as the base for its
// children. The ids map lets a fill find its gradient, and the reference to missing is
// deliberately absent from it.
TEST(Cascade, StyleAttributeWinsAndPropertiesInherit) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<g fill='red' stroke='blue' stroke-width='2' font-size='10'>"
      "<rect style='fill: #00ff00 ; stroke-width:3em' fill='black' stroke-dasharray='1,2 3' mask='url(#c)'/>"
      "<linearGradient id='grad'><stop offset='0' stop-color='#000000'/><stop offset='1' style='stop-color:#ffffff'/></linearGradient>"
      "<circle fill='url(#grad)' stroke='url(#missing) #ff0000' opacity='0'/></g>"));
  std::unordered_map<std::string, pugi::xml_node> ids{{"grad", doc.select_node("//linearGradient").node()}};
  std::vector<std::string> ignored;
  const pugi::xml_node g = doc.first_child();
  const Style gs = ComputeStyle(g, Style{}, ids, ignored);
  EXPECT_EQ(gs.fill.colour, 0x0000FFu);
  const Style rect = ComputeStyle(g.child("rect"), gs, ids, ignored);
  EXPECT_EQ(rect.fill.colour, 0x00FF00u) << "the style attribute over the attribute";
  EXPECT_EQ(rect.stroke.colour, 0xFF0000u) << "stroke inherited";
  // The em uses the font size that came down from the group, since the rect sets none.
  EXPECT_DOUBLE_EQ(rect.strokeWidth, 30) << "3em of an inherited 10";
  EXPECT_EQ(rect.dashes, (std::vector<double>{1, 2, 3}));
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0], "mask");
  const Style circle = ComputeStyle(g.child("circle"), gs, ids, ignored);
  // Black and white average to 127.5 per channel, which rounds to 0x80.
  EXPECT_EQ(circle.fill.colour, 0x808080u) << "a gradient is the mean of its stops";
  EXPECT_EQ(circle.stroke.colour, 0x0000FFu) << "the fallback after a reference";
  EXPECT_EQ(circle.opacity, 0);
}

}  // namespace
}  // namespace stamp::pages::svg
