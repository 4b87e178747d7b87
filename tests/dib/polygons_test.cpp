// Polygons, rectangles and scanlines: fill rules, shared edges, outlines kept apart from fills.
#include <cmath>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// Built on first use and then shared by the tests. With this pen the outline draws nothing, so the
// pixels seen come from the fill alone.
const Pen& NullPen() {
  static const Pen pen(host::PS_NULL);
  return pen;
}
const Brush& BlackBrush() {
  static const Brush brush = Brush::Solid(kBlack);
  return brush;
}

// A pixel belongs to the polygon when its centre is inside, with ties going to left and top edges.
// Columns 2 to 5 and rows 2 to 4 are lit here, 4 by 3 pixels, so the far coordinates 6 and 5 stay
// out.
TEST(Polygons, TopLeftInBottomRightOut) {
  TestBitmap bm(9, 7);
  EXPECT_EQ(Output(bm, host::OS_ALTPOLYGON, {{2, 2}, {6, 2}, {6, 5}, {2, 5}}, NullPen().get(),
                   BlackBrush().get(), Mode()),
            1);
  EXPECT_TRUE(Matches(bm, R"(
.........
.........
..####...
..####...
..####...
.........
.........
)", "polygon_rect"));
  // Centres on the diagonal x = y: out where it is the right edge, in where it is the left.
  TestBitmap right(6, 6), left(6, 6);
  // The slanted edge passes exactly through the centre of pixel (y, y) in row y. As a right edge
  // it leaves that pixel out, so row y has y pixels: none in row 0 and five in row 5.
  Output(right, host::OS_ALTPOLYGON, {{0, 0}, {0, 6}, {6, 6}}, NullPen().get(),
         BlackBrush().get(), Mode());
  EXPECT_TRUE(Matches(right, R"(
......
#.....
##....
###...
####..
#####.
)", "polygon_right_edge"));
  // The same edge on the left now keeps its pixel. The two triangles hold 15 and 21 pixels,
  // together the 36 of the 6 by 6 square, so neither overlaps the other.
  Output(left, host::OS_ALTPOLYGON, {{0, 0}, {6, 0}, {6, 6}}, NullPen().get(),
         BlackBrush().get(), Mode());
  EXPECT_TRUE(Matches(left, R"(
######
.#####
..####
...###
....##
.....#
)", "polygon_left_edge"));
}

// Pieces that tile a shape, each drawn inverting: a pixel drawn twice would turn white again,
// a pixel missed would stay white.
struct Tiling {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::vector<host::POINT>> pieces;
  // Outline of the union of the pieces, drawn in one call as the reference.
  std::vector<host::POINT> whole;
};
class SharedEdges : public ::testing::TestWithParam<Tiling> {};

// Both bitmaps start white, so one inversion gives the same black as the copying fill of the whole
// shape.
TEST_P(SharedEdges, EveryPixelExactlyOnce) {
  const Tiling& t = GetParam();
  TestBitmap pieces(40, 40), whole(40, 40);
  const Brush white = Brush::Solid(kWhite);   // R2_NOT ignores the colour
  for (const auto& piece : t.pieces)
    Output(pieces, host::OS_ALTPOLYGON, piece, NullPen().get(), white.get(), Mode(host::R2_NOT));
  Output(whole, host::OS_ALTPOLYGON, t.whole, NullPen().get(), BlackBrush().get(), Mode());
  // Guards against a false pass in which both bitmaps are blank.
  EXPECT_GT(whole.CountBlack(), 0);
  EXPECT_EQ(pieces.Pixels(), whole.Pixels()) << "pieces\n" << pieces.Ascii() << "whole\n" << whole.Ascii();
}

// The square's diagonals run exactly through pixel centres, so each tie must go to one triangle
// only. The fan meets at the inner point (17, 19), where four pieces compete for the same pixels.
// The strips share the edge between (33, 20) and (5, 14) but walk it in opposite directions, so
// rounding must not depend on an edge's direction.
INSTANTIATE_TEST_SUITE_P(
    Tilings, SharedEdges,
    ::testing::Values(
        Tiling{"square_two_triangles",
               {{{4, 4}, {30, 4}, {30, 30}}, {{4, 4}, {30, 30}, {4, 30}}},
               {{4, 4}, {30, 4}, {30, 30}, {4, 30}}},
        Tiling{"square_other_diagonal",
               {{{4, 4}, {30, 4}, {4, 30}}, {{30, 4}, {30, 30}, {4, 30}}},
               {{4, 4}, {30, 4}, {30, 30}, {4, 30}}},
        Tiling{"quad_fan_of_four",
               {{{3, 2}, {35, 7}, {17, 19}},
                {{35, 7}, {29, 37}, {17, 19}},
                {{29, 37}, {1, 25}, {17, 19}},
                {{1, 25}, {3, 2}, {17, 19}}},
               {{3, 2}, {35, 7}, {29, 37}, {1, 25}}},
        Tiling{"strips_opposite_directions",
               {{{2, 3}, {37, 9}, {33, 20}, {5, 14}}, {{5, 14}, {33, 20}, {30, 36}, {8, 31}}},
               {{2, 3}, {37, 9}, {33, 20}, {30, 36}, {8, 31}, {5, 14}}}),
    [](const ::testing::TestParamInfo<Tiling>& info) { return std::string(info.param.name); });

// Steps of 144 degrees visit every second corner of a regular pentagon, so the path crosses itself
// and goes twice round the centre. The first corner is at the top because y grows downwards:
// Star(20, 21, 19) starts at (20, 2).
std::vector<host::POINT> Star(int cx, int cy, double r) {
  std::vector<host::POINT> points;
  for (int k = 0; k < 5; ++k) {
    const double a = (-90.0 + 144.0 * k) * M_PI / 180.0;
    points.push_back({int16_t(std::lround(cx + r * std::cos(a))),
                      int16_t(std::lround(cy + r * std::sin(a)))});
  }
  return points;
}

// The centre has winding number 2: even, so the alternate rule leaves it empty, and non-zero, so
// the winding rule fills it.
TEST(Polygons, AlternateLeavesTheStarsCentreWindingFillsIt) {
  TestBitmap alternate(41, 41), winding(41, 41);
  const auto star = Star(20, 21, 19);
  Output(alternate, host::OS_ALTPOLYGON, star, NullPen().get(), BlackBrush().get(), Mode());
  Output(winding, host::OS_WINDPOLYGON, star, NullPen().get(), BlackBrush().get(), Mode());
  EXPECT_TRUE(alternate.White(20, 21)) << alternate.Ascii();
  EXPECT_FALSE(winding.White(20, 21)) << winding.Ascii();
  // The points are filled by both; winding only adds pixels.
  EXPECT_FALSE(alternate.White(20, 4));
  EXPECT_FALSE(winding.White(20, 4));
  int onlyWinding = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) {
      // Fails on a pixel that the alternate rule fills and the winding rule does not.
      ASSERT_FALSE(!alternate.White(x, y) && winding.White(x, y)) << x << "," << y;
      onlyWinding += (alternate.White(x, y) && !winding.White(x, y)) ? 1 : 0;
    }
  // The inner pentagon covers about 125 pixels at this radius, so 50 is a loose lower bound that
  // survives differences at the edges.
  EXPECT_GT(onlyWinding, 50);
}

TEST(Polygons, OutlineAndFillNeverOverlap) {
  // Drawn inverting, pen and brush together must give the union of what each draws alone.
  const std::vector<host::POINT> shape = {{3, 3}, {30, 6}, {22, 28}, {6, 20}};
  // A wide pen also covers pixels inside the shape that the brush alone would fill; under
  // inversion, painting such a pixel twice would turn it white again.
  for (int width : {1, 4}) {
    const Pen pen(host::PS_SOLID, int16_t(width));
    TestBitmap both(36, 36), outline(36, 36), fill(36, 36);
    Output(both, host::OS_ALTPOLYGON, shape, pen.get(), BlackBrush().get(), Mode(host::R2_NOT));
    // Without a brush only the outline is drawn. These two references use copying, so overlap
    // within one of them cannot hide pixels. A pixel is white in the union only if it is white in
    // both.
    Output(outline, host::OS_ALTPOLYGON, shape, pen.get(), nullptr, Mode());
    Output(fill, host::OS_ALTPOLYGON, shape, NullPen().get(), BlackBrush().get(), Mode());
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x)
        ASSERT_EQ(both.White(x, y), outline.White(x, y) && fill.White(x, y))
            << "width " << width << " at " << x << "," << y << "\n" << both.Ascii();
  }
}

TEST(Rectangles, FillOutlineAndCornerOrder) {
  TestBitmap filled(10, 8), outlined(10, 8), inverted(10, 8);
  const Pen pen;
  const Brush hollow = Brush::Hollow();
  // Corners in either order give [2, 8) x [1, 6).
  Output(filled, host::OS_RECTANGLE, {{8, 6}, {2, 1}}, NullPen().get(), BlackBrush().get(), Mode());
  EXPECT_TRUE(Matches(filled, R"(
..........
..######..
..######..
..######..
..######..
..######..
..........
..........
)", "rect_fill"));
  // The outline keeps to the same half-open box as the fill: its right side is column 7 and its
  // bottom row 5, not 8 and 6.
  Output(outlined, host::OS_RECTANGLE, {{2, 1}, {8, 6}}, pen.get(), hollow.get(), Mode());
  EXPECT_TRUE(Matches(outlined, R"(
..........
..######..
..#....#..
..#....#..
..#....#..
..######..
..........
..........
)", "rect_outline"));
  // Pen and brush together under inversion: every pixel of the box once.
  Output(inverted, host::OS_RECTANGLE, {{2, 1}, {8, 6}}, pen.get(), BlackBrush().get(),
         Mode(host::R2_NOT));
  // The filled box is the reference: a border pixel also touched by the brush would have been
  // inverted back to white.
  EXPECT_EQ(inverted.Pixels(), filled.Pixels());
}

// The box is [3, 15) x [2, 12). An inside-frame pen puts its whole width within it, while a solid
// pen is centred on the border pixels.
TEST(Rectangles, InsideFramePenStaysInsideTheBox) {
  TestBitmap inside(20, 16), centred(20, 16);
  const Pen frame(host::PS_INSIDEFRAME, 3), solid(host::PS_SOLID, 3);
  const Brush hollow = Brush::Hollow();
  Output(inside, host::OS_RECTANGLE, {{3, 2}, {15, 12}}, frame.get(), hollow.get(), Mode());
  // Equal counts for the whole bitmap and for the box mean that nothing was drawn outside.
  EXPECT_EQ(inside.CountBlack(0, 0, 20, 16), inside.CountBlack(3, 2, 15, 12));
  // Three pixels thick on every side; the middle is untouched.
  for (int x = 3; x < 15; ++x) {
    // Rows 4 and 9 are the innermost rows of the top band 2 to 4 and the bottom band 9 to 11.
    EXPECT_FALSE(inside.White(x, 4));
    EXPECT_FALSE(inside.White(x, 9));
  }
  // Column 5 ends the left band and column 12 begins the right one; their neighbours 6 and 11 must
  // still be white.
  EXPECT_FALSE(inside.White(5, 7));
  EXPECT_TRUE(inside.White(6, 7));
  EXPECT_FALSE(inside.White(12, 7));
  EXPECT_TRUE(inside.White(11, 7));
  // A centred pen reaches one pixel outside the box.
  Output(centred, host::OS_RECTANGLE, {{3, 2}, {15, 12}}, solid.get(), hollow.get(), Mode());
  // Centred on columns 3 and 14, the pen covers 2 to 4 and 13 to 15, so column 1 stays white.
  EXPECT_FALSE(centred.White(2, 6));
  EXPECT_FALSE(centred.White(15, 6));
  EXPECT_TRUE(centred.White(1, 6));
}

// The first point gives the row in its y; each later point is a run from its x up to, but not
// including, its y. So {2, 5} lights columns 2 to 4 and {8, 9} only column 8, while the empty {10,
// 10} and the reversed {14, 12} draw nothing.
TEST(Scanlines, RunsExcludeTheirLastColumn) {
  TestBitmap bm(16, 4);
  EXPECT_EQ(Output(bm, host::OS_SCANLINES, {{0, 2}, {2, 5}, {8, 9}, {10, 10}, {14, 12}},
                   NullPen().get(), BlackBrush().get(), Mode()),
            1);
  EXPECT_TRUE(Matches(bm, R"(
................
................
..###...#.......
................
)", "scanlines"));
  // Without a brush the pen's colour draws them; with neither nothing is drawn.
  TestBitmap penOnly(16, 1);
  const Pen pen;
  EXPECT_EQ(Output(penOnly, host::OS_SCANLINES, {{0, 0}, {1, 4}}, pen.get(), nullptr, Mode()), 1);
  EXPECT_EQ(penOnly.CountBlack(), 3);
  // A call with nothing to draw with returns 0, unlike the -1 for a style that is not supported.
  EXPECT_EQ(Output(penOnly, host::OS_SCANLINES, {{0, 0}, {5, 9}}, nullptr, nullptr, Mode()), 0);
}

// The scan brackets are accepted with no points and no objects, and leave the pixels alone.
TEST(Output, ScanBracketsAndUnknownStyles) {
  TestBitmap bm(8, 8);
  EXPECT_EQ(host::DMOUTPUT(bm.get(), host::OS_BEGINNSCAN, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            1);
  EXPECT_EQ(host::DMOUTPUT(bm.get(), host::OS_ENDNSCAN, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            1);
  host::POINT p[2] = {{0, 0}, {5, 5}};
  EXPECT_EQ(host::DMOUTPUT(bm.get(), 12, 2, p, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(bm.CountBlack(), 0);
}

}  // namespace
}  // namespace dibtest
