// Text: advance and baseline against FreeType's own metrics, clipping, opaque boxes, fallback.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// What FreeType itself says of DejaVu Sans at a character height: Windows ascent (from the OS/2
// table), the hinted mono advance of 'H' and where its ink starts.
struct Reference {
  int ascent = 0, advance = 0, left = 0, top = 0;
};

Reference DejaVuReference(int em) {
  Reference r;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  if (FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    r.ascent = int(std::floor(double(os2->usWinAscent) * em / face->units_per_EM + 0.5));
    FT_Load_Char(face, 'H', FT_LOAD_TARGET_MONO | FT_LOAD_RENDER);
    r.advance = int((face->glyph->metrics.horiAdvance + 32) >> 6);
    r.left = face->glyph->bitmap_left;
    r.top = face->glyph->bitmap_top;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return r;
}

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;   // inclusive
  int count = 0;
};
Ink InkOf(const TestBitmap& bm, int x0 = 0, int x1 = 1 << 30) {
  Ink ink;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = std::max(0, x0); x < std::min(bm.width(), x1); ++x)
      if (!bm.White(x, y)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ++ink.count;
      }
  return ink;
}

int32_t Text(TestBitmap& bm, int x, int y, const std::string& s, const Font& font,
             const host::DRAWMODE& mode, const host::RECT* clip = nullptr,
             const int16_t* widths = nullptr, const host::RECT* opaque = nullptr,
             uint16_t options = 0) {
  return host::DMEXTTEXTOUT(bm.get(), int16_t(x), int16_t(y), clip, s.data(), int16_t(s.size()),
                            font.get(), &mode, nullptr, widths, opaque, options);
}

int Width(int32_t extent) { return extent & 0xFFFF; }
int Height(int32_t extent) { return (uint32_t(extent) >> 16) & 0xFFFF; }

// 12 point type at the lowest and the highest engraving resolution.
class TextSizes : public ::testing::TestWithParam<int> {};

TEST_P(TextSizes, AdvanceAndBaselineMatchTheFace) {
  const int dpi = GetParam();
  const int em = int(12.0 * dpi / 72.0);
  const Reference ref = DejaVuReference(em);
  ASSERT_GT(ref.advance, 0);
  const Font font("DejaVu Sans", int16_t(-em));
  ASSERT_EQ(font.result(), 1);
  const int x0 = 7, y0 = 5;
  TestBitmap bm(5 * ref.advance + 20, 2 * em);
  const int32_t extent = Text(bm, x0, y0, "HHHH", font, Mode());
  EXPECT_EQ(Width(extent), 4 * ref.advance);
  EXPECT_GE(Height(extent), em);
  // The first H: its ink sits on the baseline, ascent below the cell's top.
  const Ink first = InkOf(bm, 0, x0 + ref.advance);
  EXPECT_EQ(first.bottom, y0 + ref.ascent - 1);
  EXPECT_EQ(first.top, y0 + ref.ascent - ref.top);
  EXPECT_EQ(first.left, x0 + ref.left);
  // Each next H one advance further.
  for (int k = 1; k < 4; ++k) {
    const Ink next = InkOf(bm, x0 + k * ref.advance, x0 + (k + 1) * ref.advance);
    EXPECT_EQ(next.left, first.left + k * ref.advance) << "H " << k;
    EXPECT_EQ(next.count, first.count);
  }
  // The advance is the face's: about 0.753 em for DejaVu Sans' H.
  EXPECT_NEAR(ref.advance, 0.753 * em, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TextSizes, ::testing::Values(161, 1209));

TEST(Text, ClipRectangleCutsTheGlyphs) {
  const Font font("DejaVu Sans", -27);
  TestBitmap whole(160, 40), clipped(160, 40), viaOpaque(160, 40);
  Text(whole, 4, 4, "Hello", font, Mode());
  const host::RECT clip{14, 9, 50, 24};
  Text(clipped, 4, 4, "Hello", font, Mode(), &clip);
  Text(viaOpaque, 4, 4, "Hello", font, Mode(), nullptr, nullptr, &clip, host::ETO_CLIPPED);
  int inside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x) {
      const bool in = x >= 14 && x < 50 && y >= 9 && y < 24;
      ASSERT_EQ(clipped.White(x, y), in ? whole.White(x, y) : true) << x << "," << y;
      inside += in && !whole.White(x, y);
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(viaOpaque.Pixels(), clipped.Pixels());
}

TEST(Text, OpaqueRectangleAndOpaqueBackground) {
  const Font font("DejaVu Sans", -27);
  TestBitmap ink(120, 40), rect(120, 40), cell(120, 40);
  const int32_t extent = Text(ink, 10, 5, "Hm", font, Mode());
  // ETO_OPAQUE fills the rectangle in the background colour; the ink keeps the text colour.
  const host::RECT opaque{2, 2, 100, 38};
  Text(rect, 10, 5, "Hm", font, Mode(host::R2_COPYPEN, host::TRANSPARENT, kBlack, kWhite),
       nullptr, nullptr, &opaque, host::ETO_OPAQUE);
  // An OPAQUE background mode fills just the text's cell box.
  Text(cell, 10, 5, "Hm", font, Mode(host::R2_COPYPEN, host::OPAQUE, kBlack, kWhite));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool inRect = x >= 2 && x < 100 && y >= 2 && y < 38;
      const bool inCell = x >= 10 && x < 10 + Width(extent) && y >= 5 && y < 5 + Height(extent);
      const bool inked = !ink.White(x, y);
      ASSERT_EQ(rect.White(x, y), inRect ? inked : true) << x << "," << y;
      ASSERT_EQ(cell.White(x, y), inCell ? inked : true) << x << "," << y;
    }
}

TEST(Text, MissingFaceFallsBackToDejaVuSans) {
  const Font missing("NoSuchFace Qzx", -30), empty("", -30), dejavu("DejaVu Sans", -30);
  ASSERT_EQ(missing.result(), 1);
  ASSERT_EQ(empty.result(), 1);
  TestBitmap a(200, 50), b(200, 50), c(200, 50);
  Text(a, 3, 3, "Fallback", missing, Mode());
  Text(b, 3, 3, "Fallback", dejavu, Mode());
  Text(c, 3, 3, "Fallback", empty, Mode());
  EXPECT_GT(b.CountBlack(), 100);
  EXPECT_EQ(a.Pixels(), b.Pixels());
  EXPECT_EQ(c.Pixels(), b.Pixels());
}

TEST(Text, MeasureOnlyWidthsAndCellHeight) {
  const Font font("DejaVu Sans", -27);
  TestBitmap bm(200, 40);
  const std::string s = "Wide";
  const int32_t measured = host::DMEXTTEXTOUT(bm.get(), 0, 0, nullptr, s.data(), -4, font.get(),
                                              nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(bm.CountBlack(), 0);
  EXPECT_EQ(Text(bm, 0, 0, s, font, Mode()), measured);
  // Given widths are the advances.
  TestBitmap spaced(200, 40);
  const int16_t widths[2] = {30, 30};
  const int32_t extent = Text(spaced, 5, 2, "II", font, Mode(), nullptr, widths);
  EXPECT_EQ(Width(extent), 60);
  const Ink one = InkOf(spaced, 0, 35), two = InkOf(spaced, 35, 200);
  EXPECT_EQ(two.left - one.left, 30);
  // A positive height is the cell height.
  const Font cellFont("DejaVu Sans", 40);
  EXPECT_EQ(Height(Text(bm, 0, 0, "x", cellFont, Mode())), 40);
}

TEST(Text, WeightSlantWidthAndEscapement) {
  const Font regular("DejaVu Sans", -40), bold("DejaVu Sans", -40, 700),
      italic("DejaVu Sans", -40, 400, true), wide("DejaVu Sans", -40, 400, false, 0, 40),
      turned("DejaVu Sans", -40, 400, false, 900);
  TestBitmap r(300, 60), b(300, 60), i(300, 60), w(600, 60);
  const int32_t re = Text(r, 5, 5, "lIl", regular, Mode());
  Text(b, 5, 5, "lIl", bold, Mode());
  Text(i, 5, 5, "I", italic, Mode());
  const int32_t we = Text(w, 5, 5, "lIl", wide, Mode());
  EXPECT_GT(b.CountBlack(), r.CountBlack() * 5 / 4);
  // Italic: the top of the stem stands right of its foot; upright, above it.
  auto centre = [](const TestBitmap& bm, int y) {
    int sum = 0, n = 0;
    for (int x = 0; x < bm.width(); ++x)
      if (!bm.White(x, y)) sum += x, ++n;
    return n ? double(sum) / n : -1.0;
  };
  TestBitmap upright(300, 60);
  Text(upright, 5, 5, "I", regular, Mode());
  const Ink stem = InkOf(i), uprightStem = InkOf(upright);
  EXPECT_GT(centre(i, stem.top + 1) - centre(i, stem.bottom - 1), 4.0);
  EXPECT_NEAR(centre(upright, uprightStem.top + 1), centre(upright, uprightStem.bottom - 1), 0.5);
  EXPECT_GT(Width(we), Width(re) * 3 / 2);
  // Turned a quarter counter-clockwise: the text runs up from its origin; the cell lies right
  // of x, as the top of the cell is now on the left.
  TestBitmap t(80, 200);
  const int32_t te = Text(t, 10, 180, "HHH", turned, Mode());
  const Ink ink = InkOf(t);
  EXPECT_EQ(Width(te), Width(Text(r, 5, 5, "HHH", regular, Mode())));
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_GE(ink.left, 10);
  EXPECT_LT(ink.right, 10 + Height(te));
  EXPECT_LE(ink.bottom, 182);
  EXPECT_GE(ink.top, 180 - Width(te) - 2);
}

TEST(Text, CodePage1252AndDeletedFonts) {
  TestBitmap euro(60, 40), undefined(60, 40);
  {
    const Font font("DejaVu Sans", -27);
    Text(euro, 2, 2, "\x80", font, Mode());
    Text(undefined, 2, 2, "\x81", font, Mode());
    EXPECT_GT(euro.CountBlack(), 20);
    EXPECT_NE(euro.Pixels(), undefined.Pixels());
  }
  // A font deleted and then used draws nothing and says so.
  std::vector<uint64_t> copy;
  {
    const Font font("DejaVu Sans", -27);
    copy.assign((font.size() + 7) / 8, 0);
    std::memcpy(copy.data(), font.get(), font.size());
  }
  TestBitmap bm(60, 40);
  const auto mode = Mode();
  EXPECT_EQ(host::DMEXTTEXTOUT(bm.get(), 2, 2, nullptr, "A", 1, copy.data(), &mode, nullptr,
                               nullptr, nullptr, 0),
            int32_t(0x80000000u));
  EXPECT_EQ(bm.CountBlack(), 0);
}

}  // namespace
}  // namespace dibtest
