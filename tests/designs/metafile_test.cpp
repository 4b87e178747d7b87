// Metafile parts printed and read back. Text a metafile draws inside a path: stroked, it is cut
// along each letter's outline; filled, the letters are engraved; both where FreeType puts the
// glyphs. WMF device bitmaps (BITMAP16) of one bit and of 24 bits a pixel.
#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_utf.h>

#include <cmath>
#include <cstdlib>

#include "designs/design_fixture.h"
#include "readers/metafile_builder.h"

namespace stamp::design_test {
namespace {

// An EMF of 30 x 20 mm at 302 units per inch (a unit is a device pixel) that draws "IL" in a path
// at (60, 150) on the baseline, 120 units to the em, the L `advanceOfI` after the I, then strokes
// (hairline pen) or fills it.
std::vector<uint8_t> TextInPath(bool stroke, uint32_t advanceOfI) {
  test::EmfBuilder emf(30, 20, 302);
  uint16_t* face = U_Utf8ToUtf16le("Liberation Sans", 0, nullptr);
  const U_LOGFONT lf = logfont_set(-120, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face);
  std::free(face);
  emf.Add(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char*>(&lf), nullptr));
  emf.Add(U_EMRSELECTOBJECT_set(1));
  emf.Add(U_EMRCREATEPEN_set(2, logpen_set(U_PS_SOLID, U_POINT{0, 0}, U_RGB(0, 0, 0))));
  emf.Add(U_EMRSELECTOBJECT_set(2));
  emf.Add(U_EMRCREATEBRUSHINDIRECT_set(3, U_LOGBRUSH{U_BS_SOLID, U_RGB(0, 0, 0), 0}));
  emf.Add(U_EMRSELECTOBJECT_set(3));
  emf.Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
  emf.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  emf.Add(U_EMRBEGINPATH_set());
  size_t len = 0;
  uint16_t* text = U_Utf8ToUtf16le("IL", 0, &len);
  uint32_t dx[2] = {advanceOfI, advanceOfI};
  char* record = emrtext_set(U_POINTL{60, 150}, U_NUM_STR(len), 2, text, 0, U_RECTL{0, 0, -1, -1}, dx);
  emf.Add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(record)));
  std::free(record);
  std::free(text);
  emf.Add(U_EMRENDPATH_set());
  emf.Add(stroke ? U_EMRSTROKEPATH_set(U_RECTL{0, 0, 0, 0}) : U_EMRFILLPATH_set(U_RECTL{0, 0, 0, 0}));
  return emf.Finish();
}

TEST(MetafileText, StrokedTextIsCutAlongTheLetters) {
  const std::string file = FontFile("Liberation Sans");
  if (file.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Face face(file);
  const GlyphBox i = face.Glyph('I'), l = face.Glyph('L');
  Folder f;
  const uint32_t advance = uint32_t(std::lround(i.advance * 120)) + 10;   // a little wider than the font's
  const std::vector<uint8_t> bytes = TextInPath(true, advance);
  f.Write("t.emf", std::string(bytes.begin(), bytes.end()));
  // A fence around the page, so that the first letter is not taken for the fence.
  const Result r = f.Print("t.emf", Piece(302, 320, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const jobs::Job job = f.Job(false);
  // One closed outline a letter: the I's box and the L's, each within a pixel of FreeType's.
  ASSERT_EQ(job.figures.size(), 2u);
  const double scale = 120;   // device pixels per em: a unit of the page is a pixel
  struct Box {
    double x0, y0, x1, y1;
  } expected[2] = {{60 + i.xMin * scale, 150 - i.yMax * scale, 60 + i.xMax * scale, 150 - i.yMin * scale},
                   {60 + advance + l.xMin * scale, 150 - l.yMax * scale, 60 + advance + l.xMax * scale,
                    150 - l.yMin * scale}};
  std::vector<Box> got;
  for (const jobs::Figure& fig : job.figures) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const jobs::Point& p : fig.points) {
      b.x0 = std::min(b.x0, double(p.x)), b.y0 = std::min(b.y0, double(p.y));
      b.x1 = std::max(b.x1, double(p.x)), b.y1 = std::max(b.y1, double(p.y));
    }
    EXPECT_EQ(fig.points.front(), fig.points.back()) << "closed";
    got.push_back(b);
  }
  std::sort(got.begin(), got.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(got[size_t(k)].x0, expected[k].x0, 1.5) << k;
    EXPECT_NEAR(got[size_t(k)].x1, expected[k].x1, 1.5) << k;
    EXPECT_NEAR(got[size_t(k)].y0, expected[k].y0, 1.5) << k;
    EXPECT_NEAR(got[size_t(k)].y1, expected[k].y1, 1.5) << k;
  }
}

TEST(MetafileText, FilledTextInAPathIsEngraved) {
  const std::string file = FontFile("Liberation Sans");
  if (file.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Face face(file);
  const GlyphBox i = face.Glyph('I');
  Folder f;
  const std::vector<uint8_t> bytes = TextInPath(false, uint32_t(std::lround(i.advance * 120)));
  f.Write("t.emf", std::string(bytes.begin(), bytes.end()));
  const Result r = f.Print("t.emf", Piece(302, 320, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const Ink ink = InkOf(f.Job());
  EXPECT_TRUE(ink.At(int(60 + (i.xMin + i.xMax) / 2 * 120), 150 - 40)) << "the I's stem";
  EXPECT_FALSE(ink.At(int(60 + i.xMax * 120 + 4), 150 - 80)) << "right of the I, above the L's foot";
}

// A WMF record of 16-bit words (function, then parameters), its size in words first.
std::vector<uint8_t> Record16(uint16_t function, const std::vector<int32_t>& words) {
  std::vector<uint8_t> out;
  const uint32_t size = uint32_t(words.size() + 3);
  for (uint32_t v : {size & 0xFFFF, size >> 16, uint32_t(function)}) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  for (int32_t w : words) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(uint32_t(w) >> 8));
  }
  return out;
}

// A STRETCHBLT of a monochrome BITMAP16 of 16 x 8 pixels, its left half black, and a BITBLT of a
// 24-bit one, its right half black: each engraved where its black pixels land.
TEST(MetafileBitmaps, WmfDeviceBitmapsAreRead) {
  // 30 x 20 mm at 302 units per inch: a unit is a device pixel.
  test::WmfBuilder wmf(354, 236, 302);
  // STRETCHBLT: rop, src height, src width, y src, x src, dest height, dest width, y, x, BITMAP16.
  std::initializer_list<int32_t> mono = {
      int32_t(0x0020) /* SRCCOPY low */, int32_t(0x00CC) /* high */, 8, 16, 0, 0, 80, 160, 20, 20,
      0, 16, 8, 2, 0x0101 /* planes 1, bits 1 */,
      0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00};
  wmf.Add(0x0B23, mono);
  // BITBLT: rop, y src, x src, height, width, y, x, BITMAP16 of 24 bits: 40 x 20 pixels, the left
  // half white, rows of 120 bytes.
  std::vector<int32_t> deep = {0x0020, 0x00CC, 0, 0, 20, 40, 150, 200, 0, 40, 20, 120, 0x1801};
  for (int y = 0; y < 20; ++y)
    for (int w = 0; w < 60; ++w) deep.push_back(w < 30 ? 0xFFFF : 0x0000);
  wmf.Raw(Record16(0x0922, deep));
  const std::vector<uint8_t> bytes = wmf.Finish();
  Folder f;
  f.Write("b.wmf", std::string(bytes.begin(), bytes.end()));
  const Result r = f.Print("b.wmf", Piece(302, 320, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const Ink ink = InkOf(f.Job());
  EXPECT_TRUE(ink.At(40, 60)) << "the monochrome bitmap's black half";
  EXPECT_FALSE(ink.At(150, 60)) << "its white half";
  EXPECT_FALSE(ink.At(210, 160)) << "the 24-bit bitmap's white half";
  EXPECT_TRUE(ink.At(230, 160)) << "its black half";
}

}  // namespace
}  // namespace stamp::design_test
