// Text: alignment to the reference point, the current position, rotation and mirroring, opaque
// boxes.
#include <gtest/gtest.h>

#include <algorithm>

#include "dc/dc_fixture.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;
using host::dc::XFORM;

// The starting values are inverted so that the first black pixel sets all four edges. A grid
// without black keeps them, which makes the width negative and fails a check for a minimum width.
struct Bounds {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;   // right, bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

Bounds BlackBounds(const Grid& g) {
  Bounds b;
  for (int y = 0; y < int(g.size()); ++y)
    for (int x = 0; x < int(g[size_t(y)].size()); ++x)
      if (Black(g, x, y)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        // One is added for the exclusive edge: a single black pixel at x = 5 gives left 5, right 6
        // and width 1.
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// Prints the text on a fresh context, so that the bounds hold no ink but the glyphs'. The checks
// inside are EXPECT because gtest's ASSERT macros can be used only in functions that return void.
Bounds TextBounds(uint16_t align, double x, double y, const std::string& text = "HH",
                  const XFORM& world = XFORM{}) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SetWorldTransform(world);
  dc.SetBkMode(host::TRANSPARENT);
  dc.SetTextAlign(align);
  dc.SelectFont(host::dc::CreateFont(40));
  EXPECT_TRUE(dc.TextOut(x, y, text));
  run.Print();
  EXPECT_TRUE(run.ok()) << dc.Error();
  return BlackBounds(Levels(run.Job()));
}

TEST(Text, AlignmentPlacesTheTextAroundItsReferencePoint) {
  using namespace host::dc;
  const Bounds topLeft = TextBounds(TA_LEFT | TA_TOP, 100, 50);
  // A blank page must stop the test here, as the later comparisons of width and height would mean
  // nothing with inverted bounds.
  ASSERT_GT(topLeft.Width(), 20);
  // The H may start a few pixels to the right of the reference point, because a glyph's cell
  // usually leaves some space before the stroke.
  EXPECT_GE(topLeft.left, 100);
  EXPECT_LE(topLeft.left, 106);
  EXPECT_GE(topLeft.top, 50);

  const Bounds baseline = TextBounds(TA_LEFT | TA_BASELINE, 100, 150);
  // The bottom is exclusive, so 150 means that the last black row is 149.
  EXPECT_NEAR(baseline.bottom, 150, 1) << "H stands on the baseline";
  EXPECT_EQ(baseline.Height(), topLeft.Height());

  const Bounds bottom = TextBounds(TA_LEFT | TA_BOTTOM, 100, 150);
  EXPECT_LT(bottom.bottom, 150) << "the cell's bottom holds the descent below the H";
  EXPECT_GT(bottom.bottom, 140);

  const Bounds centre = TextBounds(TA_CENTER | TA_TOP, 190, 50);
  // The tolerance allows for unequal space before the first stroke and after the last one.
  EXPECT_NEAR((centre.left + centre.right) / 2.0, 190, 3);
  EXPECT_EQ(centre.Width(), topLeft.Width());

  const Bounds right = TextBounds(TA_RIGHT | TA_TOP, 300, 50);
  EXPECT_LE(right.right, 300);
  EXPECT_GE(right.right, 294);
}

TEST(Text, TheCurrentPositionAdvancesAsOneStringWould) {
  DcRun together, pieces;
  for (DcRun* run : {&together, &pieces}) {
    run->dc().SetBkMode(host::TRANSPARENT);
    run->dc().SelectFont(host::dc::CreateFont(36));
  }
  together.dc().TextOut(40, 60, "Stamp");
  // Under TA_UPDATECP the text starts at the current position and moves it on, so the 0, 0 given
  // to TextOut below is ignored. TA_LEFT and TA_TOP are zero, so the alignment still matches that
  // of the other run.
  pieces.dc().SetTextAlign(host::dc::TA_UPDATECP);
  pieces.dc().MoveTo(40, 60);
  pieces.dc().TextOut(0, 0, "St");
  pieces.dc().TextOut(0, 0, "amp");
  EXPECT_GT(pieces.dc().CurrentPosition().x, 100);
  // Whole jobs are compared, so a second piece that started even one pixel off would show.
  EXPECT_TRUE(SameJob(together.Print(), pieces.Print()));
}

TEST(Text, TheEscapementFollowsTheWorldRotation) {
  using namespace host::dc;
  const Bounds flat = TextBounds(TA_LEFT | TA_TOP, 100, 50, "HHHH");
  // A quarter turn counter-clockwise on the page (y downward): x' = y, y' = -x, moved onto it.
  const Bounds turned = TextBounds(TA_LEFT | TA_TOP, 0, 0, "HHHH", XFORM{0, -1, 1, 0, 100, 220});
  // A quarter turn swaps width and height; the two pixels allow for glyphs being rasterized
  // differently when turned.
  EXPECT_NEAR(turned.Width(), flat.Height(), 2);
  EXPECT_NEAR(turned.Height(), flat.Width(), 2);
  // Here x' = y + 100 and y' = 220 - x, so the text starts at 100, 220 and runs up the page, with
  // one pixel left for rounding.
  EXPECT_LE(turned.bottom, 221);
}

// A mirrored page mirrors its text too: the job's rows are the plain job's rows reversed.
TEST(Text, MirroredTextIsTheMirrorImageOfTheText) {
  DcRun plain, mirrored;
  // The page is 380 pixels wide and x' = 380 - x, so the pixel from 0 to 1 lands on 379 to 380:
  // column 0 becomes column 379, just as reversing a row does.
  mirrored.dc().SetBaseTransform(XFORM{-1, 0, 0, 1, 380, 0});
  for (DcRun* run : {&plain, &mirrored}) {
    DeviceContext& dc = run->dc();
    dc.SetBkMode(host::TRANSPARENT);
    // Slanted letters differ from their mirror image, so glyphs that were moved to mirrored places
    // without being flipped would be found.
    dc.SelectFont(host::dc::CreateFont(48, "", 700, true));
    dc.TextOut(30, 40, "Rubber");
    dc.SelectFont(host::dc::CreateFont(30));
    dc.SetTextAlign(host::dc::TA_CENTER | host::dc::TA_BASELINE);
    dc.TextOut(190, 200, "Stamp 42");
    dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
    dc.SelectBrush(host::dc::CreateSolidBrush(0));
    dc.Rectangle(RectD{300, 20, 350, 60});
  }
  plain.Print();
  mirrored.Print();
  ASSERT_TRUE(plain.ok() && mirrored.ok());
  const Grid a = Levels(plain.Job()), b = Levels(mirrored.Job());
  ASSERT_EQ(a.size(), b.size());
  // Two blank pages would match as well, so there must be enough ink to compare.
  ASSERT_GT(CountBlack(a, 0, 0, 380, 253), 1000);
  int wrong = 0;
  for (size_t y = 0; y < a.size(); ++y) {
    std::vector<int> reversed(a[y].rbegin(), a[y].rend());
    for (size_t x = 0; x < reversed.size(); ++x) wrong += reversed[x] != b[y][x];
  }
  EXPECT_EQ(wrong, 0) << Ascii(b, 0, 30, 120, 60);
  EXPECT_GT(mirrored.dc().Summary().fallbacks, 0) << "mirrored text is drawn by the host";
}

TEST(Text, AnOpaqueBoxTakesTheBackgroundColour) {
  DcRun run;
  DeviceContext& dc = run.dc();
  // With black behind white letters, the box is the ink and the letters are gaps in it.
  dc.SetBkColor(0);
  dc.SetTextColor(0x00FFFFFF);
  dc.SelectFont(host::dc::CreateFont(30));
  const RectD box{50, 50, 250, 100};
  dc.ExtTextOut(60, 60, host::dc::DeviceContext::kOpaque | host::dc::DeviceContext::kClipped, &box, "Ink");
  run.Print();
  const Grid g = Levels(run.Job());
  const int black = CountBlack(g, 0, 0, 380, 253);
  // The box covers 200 * 50 = 10000 pixels. The count must be lower, or no letters were drawn, but
  // by less than 2000.
  EXPECT_LT(black, 200 * 50);
  EXPECT_GT(black, 200 * 50 - 2000) << "only the white letters are missing from the box";
  // An equal count within the box shows that no black spilled over its edges.
  EXPECT_EQ(CountBlack(g, 50, 50, 250, 100), black);
}

// An opaque box that is empty, or that misses part of the text, still lets the text be drawn:
// the driver answers nothing at all for an opaque box outside its band.
TEST(Text, TextIsDrawnWhereItsOpaqueBoxIsEmptyOrElsewhere) {
  // The first box has no area; the second has some, but lies far from the text at 60, 60.
  const RectD boxes[] = {RectD{60, 60, 60, 60}, RectD{300, 200, 340, 220}};
  for (const RectD& box : boxes) {
    DcRun run;
    DeviceContext& dc = run.dc();
    // A white background keeps the box itself out of the count, so the black pixels are letters.
    dc.SetBkColor(0x00FFFFFF);
    dc.SelectFont(host::dc::CreateFont(30));
    dc.ExtTextOut(60, 60, host::dc::DeviceContext::kOpaque, &box, "Ink");
    run.Print();
    ASSERT_TRUE(run.ok()) << dc.Error();
    EXPECT_GT(CountBlack(Levels(run.Job()), 55, 55, 160, 100), 100) << box.left;
  }
}

// Text that runs past the page: only the characters that can meet a band are sent to it, and
// the page shows exactly what the whole text would. The reference is the same text on a piece
// wide enough to hold all of it, the narrow page lying 800 pixels inside it.
struct PastThePage {
  const char* name;
  double x;
  uint16_t align;
  bool mirror, widths, italic, opaque;
};

class TextPastThePage : public ::testing::TestWithParam<PastThePage> {};

TEST_P(TextPastThePage, ShowsWhatTheWholeTextWould) {
  const PastThePage& c = GetParam();
  constexpr int kShift = 800;
  auto draw = [&](DcRun& run, int shift) {
    DeviceContext& dc = run.dc();
    // The shift is applied after the mirror, x' = 380 + shift - x, so in both directions column x
    // of the narrow page is column x + 800 of the wide one.
    dc.SetBaseTransform(c.mirror ? XFORM{-1, 0, 0, 1, 380.0 + shift, 0} : XFORM{1, 0, 0, 1, double(shift), 0});
    dc.SetBkMode(c.opaque ? host::OPAQUE : host::TRANSPARENT);
    dc.SetBkColor(c.opaque ? 0x00808080 : 0x00FFFFFF);
    dc.SetTextAlign(c.align);
    dc.SelectFont(host::dc::CreateFont(40, "", c.italic ? 700 : 400, c.italic));
    const std::string text = "Hgjf|WiXq_Tlmy" "Hgjf|WiXq_Tlmy" "Hgjf|WiXq_Tlmy";
    // The string has 42 characters. Every third gets 14 and the others 27, in all 14 * 14 + 28 *
    // 27 = 952, far more than the page's 380 pixels. A wide letter given 14 can reach beyond its
    // cell, which the choice of characters for a band must allow for.
    std::vector<double> widths;
    for (size_t i = 0; i < text.size(); ++i) widths.push_back(i % 3 == 0 ? 14 : 27);
    EXPECT_TRUE(dc.ExtTextOut(c.x, 120, 0, nullptr, text, c.widths ? &widths : nullptr));
  };
  DcOptions narrow;
  // The font height of 40 is more than two bands of 16 rows, so the characters are chosen anew for
  // several bands.
  narrow.bandRows = 16;
  DcOptions wide = narrow;
  // The wide page must hold the text at both ends: right-aligned at 250 with the given widths it
  // starts at 250 - 952 = -702, which the shift brings to 98.
  wide.pieceWidth = 4000;   // 2535 pixels
  DcRun cut(narrow), whole(wide);
  draw(cut, 0);
  draw(whole, kShift);
  cut.Print();
  whole.Print();
  ASSERT_TRUE(cut.ok() && whole.ok());
  const Grid a = Levels(cut.Job()), b = Levels(whole.Job());
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(CountBlack(a, 0, 0, 380, 253), 300) << "some of the text is on the page";
  // The loop runs over the narrow page's columns only; what the wide page shows on either side of
  // them is not compared.
  int wrong = 0;
  for (size_t y = 0; y < a.size(); ++y)
    for (size_t x = 0; x < a[y].size(); ++x) wrong += Black(a, int(x), int(y)) != Black(b, int(x) + kShift, int(y));
  EXPECT_EQ(wrong, 0) << Ascii(a, 0, 80, 380, 180);
}

// The names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Text, TextPastThePage,
    ::testing::Values(PastThePage{"PastTheRight", 200, host::dc::TA_LEFT | host::dc::TA_TOP, false, false, false, false},
                      PastThePage{"FromLeftOfThePage", -500, host::dc::TA_LEFT | host::dc::TA_TOP, false, false, true, false},
                      PastThePage{"BothSidesCentred", 190, host::dc::TA_CENTER | host::dc::TA_BASELINE, false, false, false, true},
                      PastThePage{"GivenWidths", -130, host::dc::TA_LEFT | host::dc::TA_TOP, false, true, true, false},
                      PastThePage{"RightAligned", 250, host::dc::TA_RIGHT | host::dc::TA_TOP, false, true, false, true},
                      PastThePage{"Mirrored", 150, host::dc::TA_LEFT | host::dc::TA_TOP, true, false, true, false},
                      PastThePage{"MirroredWidths", -300, host::dc::TA_LEFT | host::dc::TA_TOP, true, true, false, true}),
    [](const ::testing::TestParamInfo<PastThePage>& info) { return info.param.name; });

TEST(Text, BadArgumentsAreRefused) {
  DcRun run;
  DeviceContext& dc = run.dc();
  std::vector<double> widths{10};
  // One width is given for three characters.
  EXPECT_FALSE(dc.ExtTextOut(10, 10, 0, nullptr, "two", &widths));
  dc.BeginPath();
  EXPECT_FALSE(dc.TextOut(10, 10, "path"));
  // The open path must be dropped first, or the empty string below would meet the same refusal as
  // the text before it.
  dc.AbortPath();
  // An empty string is accepted but records nothing, so the count of zero covers this call and the
  // two refused ones.
  EXPECT_TRUE(dc.TextOut(10, 10, ""));
  EXPECT_EQ(dc.RecordCount(), 0u);
}

}  // namespace
}  // namespace stamp::test
