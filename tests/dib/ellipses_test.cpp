// Ellipses, circles, arcs, pies and chords: symmetry, the box they stay in, sweeps that tile.
#include "dib_test_util.h"

namespace dibtest {
namespace {

// Draws ellipses, circles, arcs, pies and chords and checks them by symmetry, by small pictures
// and by comparing one drawing with another. Fills use the null pen with the black brush, and
// outlines use a pen with a hollow or null brush, so each part can be judged alone. Where parts
// must fit together, they are drawn with R2_NOT: a pixel touched twice turns white again, so
// overlaps show up as well as gaps. Arc calls take the box's two corners followed by the start and
// end points, and run counter-clockwise.
const Pen& NullPen() {
  static const Pen pen(host::PS_NULL);
  return pen;
}
const Brush& BlackBrush() {
  static const Brush brush = Brush::Solid(kBlack);
  return brush;
}

TEST(Ellipses, PinnedFillAndOutline) {
  TestBitmap fill(8, 6), outline(8, 6);
  const Pen pen;
  const Brush hollow = Brush::Hollow();
  Output(fill, host::OS_ELLIPSE, {{0, 0}, {8, 6}}, NullPen().get(), BlackBrush().get(), Mode());
  // Matches drops the newline that opens the raw string, so the picture can start on its own line.
  EXPECT_TRUE(Matches(fill, R"(
..####..
.######.
########
########
.######.
..####..
)", "ellipse_fill"));
  Output(outline, host::OS_ELLIPSE, {{0, 0}, {8, 6}}, pen.get(), hollow.get(), Mode());
  EXPECT_TRUE(Matches(outline, R"(
..####..
.#....#.
#......#
#......#
.#....#.
..####..
)", "ellipse_outline"));
}

// The box includes its left and top edges and excludes its right and bottom ones.
struct BoxCase {
  int16_t l, t, r, b;
  int width;
  uint16_t style;
};
class EllipseSymmetry : public ::testing::TestWithParam<BoxCase> {};

TEST_P(EllipseSymmetry, MirrorsAboutBothAxesAndKeepsToItsBox) {
  const BoxCase c = GetParam();
  const Pen pen(c.style, int16_t(c.width));
  const Brush hollow = Brush::Hollow();
  // Each box is drawn twice, once as an outline and once as a fill, under the same symmetry
  // checks.
  for (bool filled : {false, true}) {
    TestBitmap bm(48, 40);
    Output(bm, host::OS_ELLIPSE, {{c.l, c.t}, {c.r, c.b}}, filled ? NullPen().get() : pen.get(),
           filled ? BlackBrush().get() : hollow.get(), Mode());
    ASSERT_GT(bm.CountBlack(), 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) {
        // The -1 accounts for the exclusive edge: in a box from 2 to 17, x = 2 mirrors to 16.
        const int mx = c.l + c.r - 1 - x, my = c.t + c.b - 1 - y;
        // A box off the bitmap's centre mirrors some pixels to places outside the bitmap, where
        // there is nothing to read.
        if (mx < 0 || mx >= 48 || my < 0 || my >= 40) continue;
        ASSERT_EQ(bm.White(x, y), bm.White(mx, y)) << x << "," << y << "\n" << bm.Ascii();
        ASSERT_EQ(bm.White(x, y), bm.White(x, my)) << x << "," << y << "\n" << bm.Ascii();
      }
    // A wide solid pen is centred on the outline and may spill over the box, so it is exempt. An
    // inside frame pen must stay within at any width.
    if (filled || c.width == 1 || c.style == host::PS_INSIDEFRAME) {
      // Equal counts mean that no black pixel lies outside the box.
      EXPECT_EQ(bm.CountBlack(), bm.CountBlack(c.l, c.t, c.r, c.b)) << bm.Ascii();
      // It reaches every side of its box.
      EXPECT_GT(bm.CountBlack(c.l, c.t, c.r, c.t + 1), 0);
      EXPECT_GT(bm.CountBlack(c.l, c.b - 1, c.r, c.b), 0);
      EXPECT_GT(bm.CountBlack(c.l, c.t, c.l + 1, c.b), 0);
      EXPECT_GT(bm.CountBlack(c.r - 1, c.t, c.r, c.b), 0);
    }
  }
}

// The sizes mix odd and even sides, such as 15 x 9 and 20 x 20, since the centre falls on a pixel
// in one case and between pixels in the other. Widths 3 and 4 do the same for the pen.
INSTANTIATE_TEST_SUITE_P(Boxes, EllipseSymmetry,
                         ::testing::Values(BoxCase{2, 3, 17, 12, 1, host::PS_SOLID},
                                           BoxCase{0, 0, 20, 20, 1, host::PS_SOLID},
                                           BoxCase{5, 4, 44, 37, 1, host::PS_SOLID},
                                           BoxCase{1, 1, 8, 4, 1, host::PS_SOLID},
                                           BoxCase{6, 6, 40, 33, 3, host::PS_SOLID},
                                           BoxCase{6, 6, 40, 33, 4, host::PS_SOLID},
                                           BoxCase{6, 6, 41, 34, 5, host::PS_INSIDEFRAME}));

TEST(Ellipses, CircleIsTheEllipseOfItsBox) {
  TestBitmap circle(30, 30), ellipse(30, 30);
  const Pen pen;
  Output(circle, host::OS_CIRCLE, {{3, 3}, {26, 26}}, pen.get(), BlackBrush().get(), Mode());
  // The corners are given in reverse order, so the comparison also requires that their order does
  // not matter.
  Output(ellipse, host::OS_ELLIPSE, {{26, 26}, {3, 3}}, pen.get(), BlackBrush().get(), Mode());
  EXPECT_EQ(circle.Pixels(), ellipse.Pixels());
  // The 23 x 23 box holds an ellipse of about 415 pixels; the bound rules out two blank bitmaps
  // comparing equal.
  EXPECT_GT(circle.CountBlack(), 300);
}

TEST(Ellipses, StyledOutlineGapsFollowTheBackground) {
  TestBitmap dotted(40, 30), opaque(40, 30), solid(40, 30);
  const Pen dot(host::PS_DOT), plain;
  const Brush hollow = Brush::Hollow();
  Output(dotted, host::OS_ELLIPSE, {{2, 2}, {38, 28}}, dot.get(), hollow.get(), Mode());
  Output(opaque, host::OS_ELLIPSE, {{2, 2}, {38, 28}}, dot.get(), hollow.get(),
         Mode(host::R2_COPYPEN, host::OPAQUE, kBlack));
  Output(solid, host::OS_ELLIPSE, {{2, 2}, {38, 28}}, plain.get(), hollow.get(), Mode());
  const int all = solid.CountBlack();
  // Three on, three off: about half of the outline.
  EXPECT_GT(dotted.CountBlack(), all * 2 / 5);
  EXPECT_LT(dotted.CountBlack(), all * 3 / 5);
  // With a black background the gaps are painted in the pen's own colour, so the dotted outline
  // must equal the solid one.
  EXPECT_EQ(opaque.Pixels(), solid.Pixels());
}

// Box (0, 0)-(20, 20): its centre (10, 10) is a pixel corner, so no pixel centre lies on either
// axis and sweeps bounded by the axes split the ellipse without sharing a pixel.
const std::vector<host::POINT> kBox = {{0, 0}, {20, 20}};
// The points where the axes meet the box, used as the ends of the sweeps below.
const host::POINT kRight{20, 10}, kTop{10, 0}, kLeft{0, 10}, kBottom{10, 20};

// The order of from and to matters: swapping them selects the rest of the ellipse.
std::vector<host::POINT> Sweep(host::POINT from, host::POINT to) {
  return {kBox[0], kBox[1], from, to};
}

TEST(Arcs, HalvesSplitTheOutline) {
  const Pen pen;
  const Brush hollow = Brush::Hollow();
  TestBitmap top(20, 20), bottom(20, 20), both(20, 20), outline(20, 20);
  Output(top, host::OS_ARC, Sweep(kRight, kLeft), pen.get(), nullptr, Mode());
  Output(bottom, host::OS_ARC, Sweep(kLeft, kRight), pen.get(), nullptr, Mode());
  // Equality with the full outline below requires that the two halves neither share a pixel nor
  // leave one out.
  Output(both, host::OS_ARC, Sweep(kRight, kLeft), pen.get(), nullptr, Mode(host::R2_NOT));
  Output(both, host::OS_ARC, Sweep(kLeft, kRight), pen.get(), nullptr, Mode(host::R2_NOT));
  Output(outline, host::OS_ELLIPSE, kBox, pen.get(), hollow.get(), Mode());
  EXPECT_EQ(both.Pixels(), outline.Pixels());
  EXPECT_EQ(top.CountBlack(0, 10, 20, 20), 0) << top.Ascii();      // counter-clockwise: the top
  EXPECT_EQ(bottom.CountBlack(0, 0, 20, 10), 0) << bottom.Ascii();
  // Column x mirrors to 19 - x about the centre line at 10.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(top.White(x, y), top.White(19 - x, y)) << top.Ascii();
}

TEST(Arcs, QuarterPiesTileTheEllipse) {
  TestBitmap quarters(20, 20), ellipse(20, 20);
  // The rays are in counter-clockwise order, and the modulo below closes the round from bottom to
  // right.
  const host::POINT rays[4] = {kRight, kTop, kLeft, kBottom};
  for (int i = 0; i < 4; ++i)
    Output(quarters, host::OS_PIE, Sweep(rays[i], rays[(i + 1) % 4]), NullPen().get(),
           BlackBrush().get(), Mode(host::R2_NOT));
  Output(ellipse, host::OS_ELLIPSE, kBox, NullPen().get(), BlackBrush().get(), Mode());
  EXPECT_EQ(quarters.Pixels(), ellipse.Pixels()) << quarters.Ascii();
  // Three quarters (a sweep over 180 degrees) leave exactly the fourth.
  TestBitmap three(20, 20);
  // From the top counter-clockwise to the right passes the left and bottom, so the quarter left
  // out is x = 10 to 19, y = 0 to 9.
  Output(three, host::OS_PIE, Sweep(kTop, kRight), NullPen().get(), BlackBrush().get(), Mode());
  EXPECT_EQ(three.CountBlack(10, 0, 20, 10), 0);
  EXPECT_EQ(three.CountBlack(), ellipse.CountBlack() * 3 / 4);
}

TEST(Arcs, ChordCutsAlongTheLineBetweenItsEnds) {
  TestBitmap chord(20, 20), pie(20, 20);
  Output(chord, host::OS_CHORD, Sweep(kRight, kTop), NullPen().get(), BlackBrush().get(), Mode());
  Output(pie, host::OS_PIE, Sweep(kRight, kTop), NullPen().get(), BlackBrush().get(), Mode());
  // Pixel (16, 3) has its centre 6.5 right of and 6.5 above the middle; the sum 13 is beyond 10.
  // For (12, 7) it is 2.5 + 2.5 = 5, so only the pie fills it.
  EXPECT_FALSE(chord.White(16, 3));   // beyond the chord x + y = 10 (from the centre)
  EXPECT_TRUE(chord.White(12, 7));    // on the centre's side of it
  EXPECT_FALSE(pie.White(12, 7));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ASSERT_TRUE(chord.White(x, y) || !pie.White(x, y)) << "chord outside its pie";
      // This reflection swaps the right and top end points, so the chord must map onto itself.
      ASSERT_EQ(chord.White(x, y), chord.White(19 - y, 19 - x)) << chord.Ascii();
    }
}

TEST(Arcs, PieOutlineAndFillDrawEachPixelOnce) {
  const Pen pen;
  TestBitmap both(24, 24), outline(24, 24), fill(24, 24);
  // The box is not square and the end points lie off the axes, unlike in the tests above.
  const std::vector<host::POINT> pts = {{1, 2}, {23, 21}, {23, 2}, {1, 15}};
  // Pen and brush draw in a single call here, so a pixel claimed by both would be inverted twice
  // and stay white, failing the comparison below.
  Output(both, host::OS_PIE, pts, pen.get(), BlackBrush().get(), Mode(host::R2_NOT));
  Output(outline, host::OS_PIE, pts, pen.get(), nullptr, Mode());
  Output(fill, host::OS_PIE, pts, NullPen().get(), BlackBrush().get(), Mode());
  EXPECT_GT(outline.CountBlack(), 20);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(both.White(x, y), outline.White(x, y) && fill.White(x, y)) << both.Ascii();
}

}  // namespace
}  // namespace dibtest
