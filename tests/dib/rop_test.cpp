// The 16 binary and the 256 ternary raster operations, against their Boolean formulas.
#include <functional>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// Binary operations as the graphics layer defines them: pen or pattern P, destination D.
struct Rop2Case {
  int16_t rop2;
  const char* name;
  // Arguments are P, then D; true stands for a white pixel, as in TestBitmap::White.
  std::function<bool(bool, bool)> f;
};
// A function-local static, built on first use, so the table is ready for both the tests and the
// name generator whichever asks first. Tests pick entries by index, so the instantiated range has
// to match the table's length.
const std::vector<Rop2Case>& Rop2Cases() {
  static const std::vector<Rop2Case> cases = {
      {host::R2_BLACK, "BLACK", [](bool, bool) { return false; }},
      {host::R2_NOTMERGEPEN, "NOTMERGEPEN", [](bool p, bool d) { return !(p || d); }},
      {host::R2_MASKNOTPEN, "MASKNOTPEN", [](bool p, bool d) { return d && !p; }},
      {host::R2_NOTCOPYPEN, "NOTCOPYPEN", [](bool p, bool) { return !p; }},
      {host::R2_MASKPENNOT, "MASKPENNOT", [](bool p, bool d) { return p && !d; }},
      {host::R2_NOT, "NOT", [](bool, bool d) { return !d; }},
      {host::R2_XORPEN, "XORPEN", [](bool p, bool d) { return p != d; }},
      {host::R2_NOTMASKPEN, "NOTMASKPEN", [](bool p, bool d) { return !(p && d); }},
      {host::R2_MASKPEN, "MASKPEN", [](bool p, bool d) { return p && d; }},
      {host::R2_NOTXORPEN, "NOTXORPEN", [](bool p, bool d) { return p == d; }},
      {host::R2_NOP, "NOP", [](bool, bool d) { return d; }},
      {host::R2_MERGENOTPEN, "MERGENOTPEN", [](bool p, bool d) { return d || !p; }},
      {host::R2_COPYPEN, "COPYPEN", [](bool p, bool) { return p; }},
      {host::R2_MERGEPENNOT, "MERGEPENNOT", [](bool p, bool d) { return p || !d; }},
      {host::R2_MERGEPEN, "MERGEPEN", [](bool p, bool d) { return p || d; }},
      {host::R2_WHITE, "WHITE", [](bool, bool) { return true; }},
  };
  return cases;
}

// Destination and pattern bits chosen so that every combination occurs in every row.
bool D0(int x, int y) { return ((x / 2) + y) % 2 == 0; }
// Repeats every 4 columns and every 4 rows, so the 8 by 8 tile joins without a seam. In row 1 it
// is set at x = 1 and 2 while D0 is set at 2 and 3, so columns 0 to 3 give all four pairs of P and
// D.
bool P0(int x, int y) { return (x + 3 * y) % 4 < 2; }

// The callers hold the result in a local declared before the brush made from it, so the pattern
// bitmap outlives the brush.
TestBitmap PatternBitmap() {
  TestBitmap pattern(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pattern.Set(x, y, P0(x, y));
  return pattern;
}

// The parameter is an index into Rop2Cases().
class Rop2 : public ::testing::TestWithParam<size_t> {};

// Fills a box whose left and right edges fall inside bytes, over a known destination, and compares
// every pixel, including the border that must keep its old value.
TEST_P(Rop2, BrushFillFollowsItsFormula) {
  const Rop2Case& c = Rop2Cases()[GetParam()];
  TestBitmap pattern = PatternBitmap();
  const Brush brush = Brush::Pattern(pattern.get());
  ASSERT_EQ(brush.result(), 1);
  TestBitmap bm(24, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) bm.Set(x, y, D0(x, y));
  const Pen nullPen(host::PS_NULL);
  // The null pen leaves the whole box to the brush, so the border pixels follow the same formula
  // as the middle.
  Output(bm, host::OS_RECTANGLE, {{1, 1}, {23, 9}}, nullPen.get(), brush.get(), Mode(c.rop2));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool inside = x >= 1 && x < 23 && y >= 1 && y < 9;
      // The pattern is anchored at the bitmap's origin, not at the box's corner: pixel (9, 1)
      // takes pattern pixel (1, 1).
      const bool want = inside ? c.f(P0(x & 7, y & 7), D0(x, y)) : D0(x, y);
      ASSERT_EQ(bm.White(x, y), want) << c.name << " at " << x << "," << y;
    }
}

// Runs all four pairs of P and D one at a time, through a single pixel and then through a thin
// line, since each has to honour the mode.
TEST_P(Rop2, PenAndPixelFollowTheirFormula) {
  const Rop2Case& c = Rop2Cases()[GetParam()];
  for (bool p : {false, true})
    for (bool d : {false, true}) {
      // DMPIXEL
      TestBitmap one(4, 1);
      one.Fill(d);
      auto mode = Mode(c.rop2);
      EXPECT_EQ(host::DMPIXEL(one.get(), 2, 0, Physical(p ? kWhite : kBlack), &mode), 1);
      EXPECT_EQ(one.White(2, 0), c.f(p, d)) << c.name << " pixel p=" << p << " d=" << d;
      // The neighbour must keep its value: only one bit of the byte may change.
      EXPECT_EQ(one.White(1, 0), d);
      // With a null mode DMPIXEL reads instead of drawing: it returns 1 for white and 0 for black,
      // and the colour argument plays no part.
      EXPECT_EQ(host::DMPIXEL(one.get(), 2, 0, 0, nullptr), c.f(p, d) ? 1 : 0);
      // A pen line
      TestBitmap line(12, 1);
      line.Fill(d);
      const Pen pen(host::PS_SOLID, 1, p ? kWhite : kBlack);
      Output(line, host::OS_POLYLINE, {{0, 0}, {10, 0}}, pen.get(), nullptr, mode);
      // The line ends before x = 10, so pixels 10 and 11 must still hold the old destination.
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(line.White(x, 0), x < 10 ? c.f(p, d) : d) << c.name << " line at " << x;
    }
}

// The range is half-open, giving indices 0 to 15, one test per table entry.
INSTANTIATE_TEST_SUITE_P(All16, Rop2, ::testing::Range<size_t>(0, 16),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(Rop2Cases()[info.param].name);
                         });

// Ternary operations: a sample with their formulas over pattern P, source S and destination D.
struct Rop3Case {
  // The operation's index is in bits 16 to 23, which is where EveryIndexIsItsOwnTruthTable puts
  // it.
  uint32_t rop;
  const char* name;
  // Arguments are P, S, D in that order, with true for white.
  std::function<bool(bool, bool, bool)> f;
};
// Names in capitals and small letters spell the formula in reverse Polish: capitals are operands,
// x is exclusive or, a is and. PSDPxax thus reads ((D x P) a S) x P. An index can be checked
// against its formula bit by bit: MERGECOPY has 0xC0, bits 6 and 7, the two cases where P and S
// are both set.
const std::vector<Rop3Case> kRop3 = {
    {host::SRCCOPY, "SRCCOPY", [](bool, bool s, bool) { return s; }},
    {host::SRCPAINT, "SRCPAINT", [](bool, bool s, bool d) { return s || d; }},
    {host::SRCAND, "SRCAND", [](bool, bool s, bool d) { return s && d; }},
    {host::SRCINVERT, "SRCINVERT", [](bool, bool s, bool d) { return s != d; }},
    {0x00440328, "SRCERASE", [](bool, bool s, bool d) { return s && !d; }},
    {0x00330008, "NOTSRCCOPY", [](bool, bool s, bool) { return !s; }},
    {0x001100A6, "NOTSRCERASE", [](bool, bool s, bool d) { return !(s || d); }},
    {0x00C000CA, "MERGECOPY", [](bool p, bool s, bool) { return p && s; }},
    {0x00BB0226, "MERGEPAINT", [](bool, bool s, bool d) { return !s || d; }},
    {host::PATCOPY, "PATCOPY", [](bool p, bool, bool) { return p; }},
    {0x00FB0A09, "PATPAINT", [](bool p, bool s, bool d) { return p || !s || d; }},
    {host::PATINVERT, "PATINVERT", [](bool p, bool, bool d) { return p != d; }},
    {host::DSTINVERT, "DSTINVERT", [](bool, bool, bool d) { return !d; }},
    {host::BLACKNESS, "BLACKNESS", [](bool, bool, bool) { return false; }},
    {host::WHITENESS, "WHITENESS", [](bool, bool, bool) { return true; }},
    {0x00B8074A, "PSDPxax", [](bool p, bool s, bool d) { return ((d != p) && s) != p; }},
    {0x00E20746, "DSPDxax", [](bool p, bool s, bool d) { return ((p != d) && s) != d; }},
    {0x006A01E9, "DSPax", [](bool p, bool s, bool d) { return d != (s && p); }},
    {0x00960169, "DPSxx", [](bool p, bool s, bool d) { return (d != p) != s; }},
};

// Irregular on purpose of the comparison: a source read one column or row off gives a different
// picture. Blit also calls it with negative arguments, but only for margin pixels the blit does
// not read.
bool S0(int x, int y) { return (x + y) % 3 == 0 || (x * y) % 5 == 1; }

// Runs one blit of the fixture: source pixels S0 at (x + 3, y + 2) go to (x + 5, y + 1), so the
// source is read at a different bit offset within its bytes than the destination is written;
// 100 pixels across cover partial end bytes and whole words between them.
void Blit(TestBitmap& dest, TestBitmap& src, const Brush& brush, uint32_t rop) {
  // Both bitmaps are rewritten in full, so the result does not depend on what they held before.
  for (int y = 0; y < dest.height(); ++y)
    for (int x = 0; x < dest.width(); ++x) dest.Set(x, y, D0(x, y));
  // Shifted by the source origin, so S0(0, 0) sits at (3, 2) and lands at (5, 1). A destination
  // pixel (x, y) therefore receives S0(x - 5, y - 1).
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) src.Set(x, y, S0(x - 3, y - 2));
  const auto mode = Mode();
  EXPECT_EQ(host::DMBITBLT(dest.get(), 5, 1, src.get(), 3, 2, 100, 9, rop, brush.get(), &mode), 1);
}

// Checks the whole bitmap, so a partial byte at either end that spills over its neighbours shows
// up as well as a wrong formula.
TEST(Rop3, NamedOperationsFollowTheirFormulas) {
  TestBitmap pattern = PatternBitmap();
  const Brush brush = Brush::Pattern(pattern.get());
  for (const Rop3Case& c : kRop3) {
    TestBitmap dest(120, 12), src(120, 12);
    Blit(dest, src, brush, c.rop);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 120; ++x) {
        // The blit covers columns 5 to 104 and rows 1 to 9; elsewhere the old destination is
        // expected.
        const bool inside = x >= 5 && x < 105 && y >= 1 && y < 10;
        const bool want = inside ? c.f(P0(x & 7, y & 7), S0(x - 5, y - 1), D0(x, y)) : D0(x, y);
        ASSERT_EQ(dest.White(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

// Index 0xCC has bits 2, 3, 6 and 7 set, exactly the values of k with S set, so it must copy the
// source.
TEST(Rop3, EveryIndexIsItsOwnTruthTable) {
  // Bit k of the operation's index is its result for P = bit 2 of k, S = bit 1, D = bit 0.
  TestBitmap pattern = PatternBitmap();
  const Brush brush = Brush::Pattern(pattern.get());
  for (uint32_t index = 0; index < 256; ++index) {
    TestBitmap dest(120, 12), src(120, 12);
    // The low word is left at zero, so the result must come from the index alone and not from a
    // full operation code being recognised.
    Blit(dest, src, brush, index << 16);
    for (int y = 1; y < 10; ++y)
      for (int x = 5; x < 105; ++x) {
        const int k = (P0(x & 7, y & 7) ? 4 : 0) | (S0(x - 5, y - 1) ? 2 : 0) | (D0(x, y) ? 1 : 0);
        ASSERT_EQ(dest.White(x, y), ((index >> k) & 1) != 0) << "index " << index;
      }
  }
}

// The bitmap starts all black, so the 10 by 5 whitened box leaves 200 - 50 black pixels.
TEST(Rop3, WhitenessAndBlacknessNeedNoSourceOrBrush) {
  TestBitmap bm(20, 10, Layout::kOneBlock, false);
  EXPECT_EQ(host::DMBITBLT(bm.get(), 3, 2, nullptr, 0, 0, 10, 5, host::WHITENESS, nullptr, nullptr), 1);
  EXPECT_EQ(bm.CountBlack(3, 2, 13, 7), 0);
  EXPECT_EQ(bm.CountBlack(), 200 - 50);
  // This 4 by 2 box lies wholly inside the white one, so exactly 8 pixels turn black again.
  EXPECT_EQ(host::DMBITBLT(bm.get(), 5, 3, nullptr, 0, 0, 4, 2, host::BLACKNESS, nullptr, nullptr), 1);
  EXPECT_EQ(bm.CountBlack(), 200 - 50 + 8);
  // An operation that needs a source or a pattern it does not get draws nothing.
  EXPECT_EQ(host::DMBITBLT(bm.get(), 0, 0, nullptr, 0, 0, 20, 10, host::SRCCOPY, nullptr, nullptr), 0);
  EXPECT_EQ(host::DMBITBLT(bm.get(), 0, 0, nullptr, 0, 0, 20, 10, host::PATCOPY, nullptr, nullptr), 0);
  // The count is unchanged, so the two refused blits returned 0 without touching a pixel.
  EXPECT_EQ(bm.CountBlack(), 200 - 50 + 8);
}

// A copy that ran in the wrong order would read pixels it had already overwritten. The four moves
// go right and down, left and up, right and up, and left and down, so no single fixed order of
// rows and columns suits them all.
TEST(Rop3, OverlappingSourceAndDestination) {
  // Within one bitmap, in every direction: the result is a copy of the bitmap as it was.
  const int moves[4][2] = {{3, 2}, {-3, -2}, {5, -1}, {-6, 3}};
  for (const auto& m : moves) {
    TestBitmap bm(40, 20), before(40, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        bm.Set(x, y, S0(x, y));
        before.Set(x, y, S0(x, y));
      }
    // The 20 by 9 box stays within the 40 by 20 bitmap for each move: the largest dx is 15, ending
    // at column 34, and the largest dy is 9, ending at row 17. No clipping is involved.
    const int sx = 10, sy = 6, dx = sx + m[0], dy = sy + m[1];
    EXPECT_EQ(host::DMBITBLT(bm.get(), int16_t(dx), int16_t(dy), bm.get(), sx, sy, 20, 9,
                             host::SRCCOPY, nullptr, nullptr),
              1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= dx && x < dx + 20 && y >= dy && y < dy + 9;
        // Expected values come from the untouched twin, since bm itself no longer holds the
        // source.
        const bool want = inside ? before.White(x - dx + sx, y - dy + sy) : before.White(x, y);
        ASSERT_EQ(bm.White(x, y), want) << "move " << m[0] << "," << m[1] << " at " << x << "," << y;
      }
  }
}

// The requested box overruns the source on all four sides. Cutting 4 columns and 3 rows from the
// top left must move the target corner from (2, 2) to (6, 5).
TEST(Rop3, SourceCutToItsBitmapMovesTheDestinationAlike) {
  TestBitmap dest(30, 20), src(10, 8, Layout::kOneBlock, false);
  // Source from (-4, -3): only source pixels (0..9, 0..7) exist, landing at (6.., 5..).
  EXPECT_EQ(host::DMBITBLT(dest.get(), 2, 2, src.get(), -4, -3, 30, 30, host::SRCCOPY, nullptr,
                           nullptr),
            1);
  // The source is all black, 10 by 8, so 80 black pixels mean that each one arrived. The same
  // count within the expected box shows that none landed elsewhere.
  EXPECT_EQ(dest.CountBlack(), 80);
  EXPECT_EQ(dest.CountBlack(6, 5, 16, 13), 80);
}

}  // namespace
}  // namespace dibtest
