// Thin, styled and wide lines: the pixels each one lights.
#include <cmath>
#include <cstdlib>
#include <set>

#include "dib_test_util.h"

namespace dibtest {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Line(int x0, int y0, int x1, int y1, int size = 41) {
  TestBitmap bm(size, size);
  const Pen pen;
  const auto mode = Mode();
  Output(bm, host::OS_POLYLINE,
         {{int16_t(x0), int16_t(y0)}, {int16_t(x1), int16_t(y1)}}, pen.get(), nullptr, mode);
  const auto black = BlackPixels(bm);
  return PixelSet(black.begin(), black.end());
}

// Every octant, both diagonals and the axes, from the centre of the bitmap.
struct LineCase {
  int dx, dy;
};
class LineOctants : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineOctants, OnePixelPerStepEndExcludedSameBothWays) {
  const int cx = 20, cy = 20, dx = GetParam().dx, dy = GetParam().dy;
  const PixelSet forward = Line(cx, cy, cx + dx, cy + dy);
  const PixelSet backward = Line(cx + dx, cy + dy, cx, cy);
  const int steps = std::max(std::abs(dx), std::abs(dy));
  EXPECT_EQ(int(forward.size()), steps);
  EXPECT_TRUE(forward.count({cx, cy}));
  EXPECT_FALSE(forward.count({cx + dx, cy + dy})) << "the last pixel is drawn";
  // Each pixel is within half a pixel of the exact line along the minor axis.
  for (auto [x, y] : forward) {
    if (std::abs(dx) >= std::abs(dy)) {
      const double exact = cy + double(x - cx) * dy / dx;
      EXPECT_LE(std::fabs(y - exact), 0.5) << x << "," << y;
    } else {
      const double exact = cx + double(y - cy) * dx / dy;
      EXPECT_LE(std::fabs(x - exact), 0.5) << x << "," << y;
    }
  }
  // A->B and B->A light the same pixels but for their excluded ends.
  PixelSet a = forward, b = backward;
  a.insert({cx + dx, cy + dy});
  b.insert({cx, cy});
  EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(AllDirections, LineOctants,
                         ::testing::Values(LineCase{7, 3}, LineCase{3, 7}, LineCase{-3, 7},
                                           LineCase{-7, 3}, LineCase{-7, -3}, LineCase{-3, -7},
                                           LineCase{3, -7}, LineCase{7, -3}, LineCase{8, 4},
                                           LineCase{-8, -4}, LineCase{5, 5}, LineCase{-5, 5},
                                           LineCase{9, 0}, LineCase{0, -9}, LineCase{12, 1},
                                           LineCase{-1, -12}));

TEST(Lines, PinnedPixels) {
  TestBitmap bm(8, 4);
  const Pen pen;
  // x-major, 2 up in 6 across: rows change where the exact line passes the half.
  Output(bm, host::OS_POLYLINE, {{0, 0}, {6, 2}}, pen.get(), nullptr, Mode());
  EXPECT_TRUE(Matches(bm, R"(
##......
..###...
.....#..
........
)", "line_pinned"));
  // A tie (the exact line half-way between two rows) goes to the upper row, either direction.
  TestBitmap tie(8, 4);
  Output(tie, host::OS_POLYLINE, {{4, 1}, {0, 0}}, pen.get(), nullptr, Mode());
  Output(tie, host::OS_POLYLINE, {{0, 3}, {4, 2}}, pen.get(), nullptr, Mode());
  EXPECT_TRUE(Matches(tie, R"(
.##.....
...##...
..##....
##......
)", "line_tie"));
}

TEST(Lines, PolylineVerticesDrawnOnceUnderInversion) {
  TestBitmap bm(8, 7);
  const Pen pen;
  EXPECT_EQ(Output(bm, host::OS_POLYLINE, {{1, 1}, {6, 1}, {6, 5}, {1, 5}, {1, 1}}, pen.get(),
                   nullptr, Mode(host::R2_NOT)),
            1);
  EXPECT_TRUE(Matches(bm, R"(
........
.######.
.#....#.
.#....#.
.#....#.
.######.
........
)", "polyline_not"));
}

TEST(Lines, ClippedLineKeepsItsPixels) {
  // A line far larger than the bitmap lights inside it exactly what it lights unclipped.
  TestBitmap small(20, 10), big(400, 200);
  const Pen pen;
  Output(small, host::OS_POLYLINE, {{-100, -47}, {150, 60}}, pen.get(), nullptr, Mode());
  Output(big, host::OS_POLYLINE, {{100, 53}, {350, 160}}, pen.get(), nullptr, Mode());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(small.White(x, y), big.White(x + 200, y + 100)) << x << "," << y;
  EXPECT_GT(small.CountBlack(), 0);
  const host::RECT clip{5, 2, 12, 8};
  TestBitmap clipped(20, 10);
  Output(clipped, host::OS_POLYLINE, {{-100, -47}, {150, 60}}, pen.get(), nullptr, Mode(), &clip);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 12 && y >= 2 && y < 8;
      ASSERT_EQ(clipped.White(x, y), inside ? small.White(x, y) : true) << x << "," << y;
    }
}

struct StyleCase {
  uint16_t style;
  const char* pattern;   // the first 48 pixels of a horizontal line
};
class LineStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(LineStyles, DashesAndGaps) {
  const Pen pen(GetParam().style);
  TestBitmap transparent(60, 1), opaque(60, 1);
  Output(transparent, host::OS_POLYLINE, {{0, 0}, {48, 0}}, pen.get(), nullptr,
         Mode(host::R2_COPYPEN, host::TRANSPARENT, kBlack));
  std::string got;
  for (int x = 0; x < 48; ++x) got += transparent.White(x, 0) ? '.' : '#';
  EXPECT_EQ(got, GetParam().pattern);
  // Opaque: the gaps take the background colour (black here), so the whole line is black.
  Output(opaque, host::OS_POLYLINE, {{0, 0}, {48, 0}}, pen.get(), nullptr,
         Mode(host::R2_COPYPEN, host::OPAQUE, kBlack));
  EXPECT_EQ(opaque.CountBlack(0, 0, 48, 1), 48);
  EXPECT_EQ(opaque.CountBlack(48, 0, 60, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, LineStyles,
    ::testing::Values(
        StyleCase{host::PS_SOLID, "################################################"},
        StyleCase{host::PS_DASH, "##################......##################......"},
        StyleCase{host::PS_DOT, "###...###...###...###...###...###...###...###..."},
        StyleCase{host::PS_DASHDOT, "#########......###......#########......###......"},
        StyleCase{host::PS_DASHDOTDOT, "#########...###...###...#########...###...###..."}));

TEST(Lines, StyleRunsOnAcrossVertices) {
  TestBitmap bm(12, 12);
  const Pen pen(host::PS_DOT);
  Output(bm, host::OS_POLYLINE, {{0, 0}, {10, 0}, {10, 10}}, pen.get(), nullptr, Mode());
  // Positions 0..9 along the top, 10..19 down the side: on for position mod 6 < 3.
  EXPECT_TRUE(Matches(bm, R"(
###...###...
............
..........#.
..........#.
..........#.
............
............
............
..........#.
..........#.
............
............
)", "style_vertex"));
}

TEST(Lines, NullPenDrawsNothing) {
  TestBitmap bm(10, 10);
  const Pen pen(host::PS_NULL);
  EXPECT_EQ(Output(bm, host::OS_POLYLINE, {{0, 0}, {9, 9}}, pen.get(), nullptr, Mode()), 0);
  EXPECT_EQ(bm.CountBlack(), 0);
}

TEST(WidePens, OddAndEvenWidthsWithRoundCaps) {
  TestBitmap five(22, 11), four(22, 11);
  const Pen pen5(host::PS_SOLID, 5), pen4(host::PS_SOLID, 4);
  Output(five, host::OS_POLYLINE, {{5, 5}, {15, 5}}, pen5.get(), nullptr, Mode());
  EXPECT_TRUE(Matches(five, R"(
......................
......................
......................
....#############.....
...###############....
...###############....
...###############....
....#############.....
......................
......................
......................
)", "wide5"));
  // Even widths centre on the pixel corner: rows 3..6 for a line along y = 5.
  Output(four, host::OS_POLYLINE, {{5, 5}, {15, 5}}, pen4.get(), nullptr, Mode());
  EXPECT_TRUE(Matches(four, R"(
......................
......................
......................
....############......
...##############.....
...##############.....
....############......
......................
......................
......................
......................
)", "wide4"));
}

TEST(WidePens, RoundJoinAndNoPixelTwice) {
  const Pen pen(host::PS_SOLID, 5);
  TestBitmap copy(24, 24), inverted(24, 24);
  const std::vector<host::POINT> path = {{5, 5}, {15, 5}, {15, 15}, {8, 18}};
  Output(copy, host::OS_POLYLINE, path, pen.get(), nullptr, Mode());
  Output(inverted, host::OS_POLYLINE, path, pen.get(), nullptr, Mode(host::R2_NOT));
  EXPECT_EQ(copy.Pixels(), inverted.Pixels()) << copy.Ascii() << inverted.Ascii();
  // The outer corner at (15, 5) is rounded: centres within 2.5 of (15.5, 5.5) only.
  EXPECT_TRUE(copy.White(17, 3));
  EXPECT_FALSE(copy.White(17, 4));
  EXPECT_FALSE(copy.White(16, 3));
  // Round cap at the far end, symmetric about the segment's end.
  EXPECT_FALSE(copy.White(15, 15 + 2));
}

TEST(WidePens, StyledWidePenIsSolid) {
  TestBitmap styled(30, 9), solid(30, 9);
  const Pen dashed(host::PS_DASH, 3), plain(host::PS_SOLID, 3);
  Output(styled, host::OS_POLYLINE, {{2, 4}, {27, 4}}, dashed.get(), nullptr, Mode());
  Output(solid, host::OS_POLYLINE, {{2, 4}, {27, 4}}, plain.get(), nullptr, Mode());
  EXPECT_EQ(styled.Pixels(), solid.Pixels());
}

}  // namespace
}  // namespace dibtest
