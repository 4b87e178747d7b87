// Pages from real programs (Inkscape and LibreOffice EMF and WMF of the tests' own SVGs) and
// small pages made here, printed on the driver and read back from the job.
#include <gtest/gtest.h>
#include <png.h>
#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "readers/metafile_builder.h"
#include "pages/wmf_reader.h"
#include "readers/reader_fixture.h"

namespace stamp::test {
namespace {

constexpr int kDpi = 302;

Format FormatOf(const std::string& name) {
  if (name.ends_with(".emf")) return Format::Emf;
  if (name.ends_with(".wmf")) return Format::Wmf;
  return Format::Svg;
}

pages::VectorPageOptions Cuts(const char* rule) {
  pages::VectorPageOptions o;
  std::string error;
  EXPECT_TRUE(pages::ParseCutRule(rule, o.cuts, error)) << error;
  return o;
}

Printed PrintFile(const std::string& name, const char* cuts = "hairlines", PrintSetup setup = {}) {
  ReaderRun run(setup);
  return run.Print(FormatOf(name), ReadData(name), Cuts(cuts));
}

// A box near the expected millimetres (within `slack` pixels on every side).
void ExpectBox(const FigureBox& b, double x0, double y0, double x1, double y1, int slack = 1) {
  EXPECT_NEAR(b.x0, Px(x0, kDpi), slack);
  EXPECT_NEAR(b.y0, Px(y0, kDpi), slack);
  EXPECT_NEAR(b.x1, Px(x1, kDpi), slack);
  EXPECT_NEAR(b.y1, Px(y1, kDpi), slack);
}

int64_t Black(const jobs::Job& job, double x0, double y0, double x1, double y1) {
  return BlackPixels(job, Px(x0, kDpi), Px(y0, kDpi), Px(x1, kDpi), Px(y1, kDpi));
}

// ---- The stamp design: border, inner rectangle, two lines of text ----

class StampDesign : public ::testing::TestWithParam<const char*> {};

TEST_P(StampDesign, BorderIsTheFenceInnerRectangleIsCutTextIsEngraved) {
  const Printed p = PrintFile(GetParam(), "all");
  ASSERT_TRUE(p.drawn) << p.error;
  ASSERT_TRUE(p.printed);
  EXPECT_EQ(p.warnings, "");
  // The border (1..59 x 1..29 mm) is the first closed figure: the fence, not cut.
  const std::vector<FigureBox> boxes = Boxes(p.job);
  ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
  EXPECT_TRUE(boxes[0].closed);
  ExpectBox(boxes[0], 5, 16, 55, 26);
  // Raster only inside the fence; the text stands in it.
  ASSERT_GT(p.job.raster.rows, 0u);
  EXPECT_GE(p.job.raster.firstRow, Px(1, kDpi) - 1);
  EXPECT_LE(p.job.raster.lastRow, Px(29, kDpi) + 1);
  EXPECT_GT(Black(p.job, 8, 6, 52, 11.5), 2000) << "ACME GmbH";
  EXPECT_GT(Black(p.job, 15, 18.5, 45, 22.6), 800) << "PAID 12.03.";
  EXPECT_EQ(Black(p.job, 2, 12, 58, 15), 0) << "nothing between the lines";
}

INSTANTIATE_TEST_SUITE_P(Producers, StampDesign,
                         ::testing::Values("a_rect_text.svg", "a_rect_text.inkscape.emf",
                                           "a_rect_text.inkscape-realtext.emf", "a_rect_text.inkscape-textpath.emf",
                                           "a_rect_text.inkscape.wmf", "a_rect_text.inkscape-realtext.wmf"));

// Inkscape's EMF and WMF of a design cut where the SVG itself cuts, within a pixel.
class SameCutsAsSvg : public ::testing::TestWithParam<const char*> {};

TEST_P(SameCutsAsSvg, FigureBoxesMatch) {
  const std::string name = GetParam();
  const std::string svg = name.substr(0, name.find('.')) + ".svg";
  PrintSetup setup;
  setup.fenced = 0;
  const Printed a = PrintFile(svg, "all", setup), b = PrintFile(name, "all", setup);
  ASSERT_TRUE(a.printed && b.printed) << a.error << b.error;
  std::vector<FigureBox> x = Boxes(a.job), y = Boxes(b.job);
  ASSERT_EQ(x.size(), y.size()) << Describe(x) << "\n" << Describe(y);
  auto order = [](const FigureBox& l, const FigureBox& r) { return std::tie(l.y0, l.x0, l.y1, l.x1) < std::tie(r.y0, r.x0, r.y1, r.x1); };
  std::sort(x.begin(), x.end(), order);
  std::sort(y.begin(), y.end(), order);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(x[i].x0, y[i].x0, 1) << i << ": " << Describe({x[i]}) << " vs " << Describe({y[i]});
    EXPECT_NEAR(x[i].y0, y[i].y0, 1) << i;
    EXPECT_NEAR(x[i].x1, y[i].x1, 1) << i;
    EXPECT_NEAR(x[i].y1, y[i].y1, 1) << i;
    EXPECT_EQ(x[i].closed, y[i].closed) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Inkscape, SameCutsAsSvg,
                         ::testing::Values("a_rect_text.inkscape.emf", "a_rect_text.inkscape-realtext.wmf",
                                           "c_open_lines.inkscape.emf", "c_open_lines.inkscape.wmf",
                                           "e_fills_dash.inkscape.emf"));
// (Inkscape's WMF of e_fills_dash gives its dashed line a plain PS_DASH pen: dashes of its own.)

// Filled shapes are engraved as raster in their grey: black solid, darker greys denser.
class Fills : public ::testing::TestWithParam<const char*> {};

TEST_P(Fills, ShapesAreRasterInTheirGrey) {
  PrintSetup setup;
  setup.fenced = 0;
  const Printed p = PrintFile(GetParam(), "hairlines", setup);
  ASSERT_TRUE(p.printed) << p.error;
  auto share = [&](double x0, double y0, double x1, double y1) {
    const double area = double(Px(x1, kDpi) - Px(x0, kDpi)) * (Px(y1, kDpi) - Px(y0, kDpi));
    return double(Black(p.job, x0, y0, x1, y1)) / area;
  };
  const double black = share(23, 18, 37, 27);       // the rounded rectangle, #000
  const double dark = share(7, 19, 13, 21);         // inside the triangle, #404040
  const double grey = share(3, 3, 17, 13);          // #808080
  const double light = share(42, 5, 58, 11);        // inside the ellipse, #c0c0c0
  EXPECT_GT(black, 0.98);
  EXPECT_GT(dark, grey);
  EXPECT_GT(grey, light);
  EXPECT_GT(grey, 0.3);
  EXPECT_LT(grey, 0.7);
  EXPECT_GT(share(41, 24.7, 58, 25.3), 0.9) << "the 1 mm line stands as a filled outline";
}

INSTANTIATE_TEST_SUITE_P(Producers, Fills,
                         ::testing::Values("e_fills_dash.svg", "e_fills_dash.inkscape.emf", "e_fills_dash.inkscape.wmf"));

// ---- What becomes a cut ----

TEST(CutRule, WideStrokesStandAndPrintByDefault) {
  PrintSetup setup;
  setup.fenced = 0;
  const Printed p = PrintFile("a_rect_text.inkscape-realtext.emf", "hairlines", setup);
  ASSERT_TRUE(p.printed);
  EXPECT_TRUE(p.job.figures.empty()) << "0.5 and 0.3 mm strokes are wider than a hairline";
  EXPECT_EQ(p.result.counts.widenedStrokes, 2);
  // The border's 0.5 mm line stands: black along its middle, white just inside it.
  EXPECT_GT(Black(p.job, 0.9, 5, 1.1, 25), Px(19, kDpi));
  EXPECT_EQ(Black(p.job, 1.5, 5, 4.5, 15), 0);
  const Printed none = PrintFile("a_rect_text.svg", "none", setup);
  EXPECT_TRUE(none.job.figures.empty());
  EXPECT_GT(Black(none.job, 0.9, 5, 1.1, 25), Px(19, kDpi));
}

TEST(CutRule, ColourRuleCutsThatColourWhateverItsWidth) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>"
      "<line x1='5' y1='5' x2='35' y2='5' stroke='red' stroke-width='1'/>"
      "<line x1='5' y1='10' x2='35' y2='10' stroke='#000' stroke-width='1'/>"
      "<line x1='5' y1='15' x2='35' y2='15' stroke='red' stroke-width='0.05'/></svg>";
  PrintSetup setup;
  setup.fenced = 0;
  for (const char* rule : {"#ff0000", "hairlines"}) {
    ReaderRun run(setup);
    const Printed p = run.Print(Format::Svg, Bytes(svg), Cuts(rule));
    ASSERT_TRUE(p.printed);
    const std::vector<FigureBox> boxes = Boxes(p.job);
    if (std::string(rule) == "#ff0000") {
      ASSERT_EQ(boxes.size(), 2u) << Describe(boxes);
      EXPECT_GT(Black(p.job, 5, 9.7, 35, 10.3), 0) << "the black line is engraved";
      EXPECT_EQ(Black(p.job, 5, 4.7, 35, 5.3), 0) << "the red one is not";
    } else {
      ASSERT_EQ(boxes.size(), 1u) << "only the hairline: " << Describe(boxes);
      ExpectBox(boxes[0], 5, 15, 35, 15);
    }
  }
}

TEST(CutRule, LibreOfficeCutsOnlyItsHairlines) {
  PrintSetup setup;
  setup.fenced = 0;
  const Printed p = PrintFile("e_fills_dash.libreoffice.emf", "all", setup);
  ASSERT_TRUE(p.printed);
  // Its wide strokes are filled polygons already (the dashed and the 1 mm line); the two outlines
  // it writes with a pen of width 0 (the hatched rectangle and the ellipse) are the cuts, the
  // first of them the fence.
  EXPECT_EQ(p.result.counts.cutFigures, 2);
  EXPECT_EQ(p.result.counts.widenedStrokes, 0);
  const std::vector<FigureBox> boxes = Boxes(p.job);
  ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
  EXPECT_TRUE(boxes[0].closed);
  ExpectBox(boxes[0], 40.16, 0.17, 56.16, 12.17, 2);
  // The hatch is drawn from compressed tiles combined with SRCPAINT and SRCAND: it shows as a
  // pattern inside the rectangle (20.17 .. 36.16 x 0.17 .. 12.17 mm on this page).
  const double area = Px(15, kDpi) * double(Px(11, kDpi));
  const int64_t hatch = Black(p.job, 20.7, 0.7, 35.7, 11.7);
  EXPECT_GT(hatch, area * 0.1);
  EXPECT_LT(hatch, area * 0.9);
}

TEST(CutRule, DashedHairlinesAreCutAsTheirDashes) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>"
      "<line x1='0' y1='5' x2='10' y2='5' stroke='#000' stroke-width='0.05' stroke-dasharray='2 1'/></svg>";
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Svg, Bytes(svg));
  ASSERT_TRUE(p.printed);
  const std::vector<FigureBox> boxes = Boxes(p.job);
  ASSERT_EQ(boxes.size(), 4u) << Describe(boxes);   // 0-2, 3-5, 6-8, 9-10
}

// ---- Order, images, text ----

TEST(Order, InnerFiguresAreCutFirst) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='70mm' height='40mm' viewBox='0 0 70 40'>"
      "<g fill='none' stroke='#000' stroke-width='0.05'>"
      "<rect x='0.5' y='0.5' width='69' height='39'/>"
      "<rect x='5' y='5' width='35' height='30'/>"
      "<rect x='45' y='5' width='20' height='30'/>"
      "<rect x='10' y='10' width='20' height='20'/>"
      "<line x1='15' y1='20' x2='25' y2='20'/></g></svg>";
  ReaderRun run;
  const Printed p = run.Print(Format::Svg, Bytes(svg));
  ASSERT_TRUE(p.printed);
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_EQ(b.size(), 4u) << Describe(b);
  auto at = [&](double x0) {
    for (size_t i = 0; i < b.size(); ++i)
      if (std::abs(b[i].x0 - Px(x0, kDpi)) <= 1) return int(i);
    return -1;
  };
  const int outer = at(5), inner = at(10), line = at(15), beside = at(45);
  ASSERT_TRUE(outer >= 0 && inner >= 0 && line >= 0 && beside >= 0) << Describe(b);
  EXPECT_LT(inner, outer);
  EXPECT_LT(line, outer);
}

std::string Base64(const std::vector<uint8_t>& bytes);

std::string PngDataUri(int w, int h, const std::vector<uint8_t>& grey) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr));
  std::vector<uint8_t> png(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, grey.data(), 0, nullptr));
  return "data:image/png;base64," + Base64(png);
}

std::string Base64(const std::vector<uint8_t>& png) {
  const size_t size = png.size();
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t v = uint32_t(png[i]) << 16 | (i + 1 < size ? uint32_t(png[i + 1]) << 8 : 0) |
                       (i + 2 < size ? png[i + 2] : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[v & 63] : '=';
  }
  return out;
}

TEST(Images, EmbeddedPngIsEngravedWhereItStands) {
  // A black picture with a white left half, at 10..18 x 5..9 mm.
  std::vector<uint8_t> grey(8 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) grey[size_t(y * 8 + x)] = 255;
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='40mm' height='20mm' viewBox='0 0 40 20'>"
                          "<image x='10' y='5' width='8' height='4' xlink:href='" + PngDataUri(8, 4, grey) + "'/>"
                          "<image x='20' y='5' width='8' height='4' xlink:href='file:///etc/passwd'/></svg>";
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Svg, Bytes(svg));
  ASSERT_TRUE(p.printed);
  const double right = (Px(18, kDpi) - Px(14, kDpi)) * double(Px(9, kDpi) - Px(5, kDpi));
  EXPECT_GT(Black(p.job, 14.2, 5.2, 17.8, 8.8), right * 0.8);
  EXPECT_EQ(Black(p.job, 10.2, 5.2, 13.8, 8.8), 0) << "the white half";
  EXPECT_EQ(Black(p.job, 0, 0, 9.8, 20) + Black(p.job, 18.2, 0, 40, 20), 0) << "nothing else, no file read";
  EXPECT_NE(p.warnings.find("image that is not embedded"), std::string::npos) << p.warnings;
}

// One picture drawn by several uses, and a second one beside it: every use shows its own
// picture where it stands, turned or not.
TEST(Images, EachUseOfAPictureDrawsThatPicture) {
  std::vector<uint8_t> left(8 * 4, 0), right(8 * 4, 0);   // black with a white left / right half
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) left[size_t(y * 8 + x)] = right[size_t(y * 8 + x + 4)] = 255;
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "width='40mm' height='20mm' viewBox='0 0 40 20'><defs>"
      "<image id='l' width='8' height='4' xlink:href='" + PngDataUri(8, 4, left) + "'/>"
      "<image id='r' width='8' height='4' xlink:href='" + PngDataUri(8, 4, right) + "'/></defs>"
      "<use xlink:href='#l' x='2' y='2'/><use xlink:href='#r' x='14' y='2'/><use xlink:href='#l' x='26' y='2'/>"
      "<use xlink:href='#r' x='2' y='10'/><use xlink:href='#l' transform='rotate(180 18 12)' x='14' y='10'/>"
      "<use xlink:href='#r' transform='rotate(90 30 12)' x='26' y='10'/></svg>";
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Svg, Bytes(svg));
  ASSERT_TRUE(p.printed) << p.error;
  struct Half {
    double x, y;
    bool black;
  };
  // Halves 4 x 4 mm, sampled 0.3 mm inside their edges. The turned left picture has its white
  // half on the right; the right picture turned a quarter has its white half at the bottom.
  const Half halves[] = {{2, 2, false},   {6, 2, true},   {14, 2, true},  {18, 2, false}, {26, 2, false},
                         {30, 2, true},   {2, 10, true},  {6, 10, false}, {14, 10, true}, {18, 10, false},
                         {28, 8, true},   {28, 12, false}};
  const double full = double(Px(3.4, kDpi)) * Px(3.4, kDpi);
  for (const Half& h : halves) {
    const int black = Black(p.job, h.x + 0.3, h.y + 0.3, h.x + 3.7, h.y + 3.7);
    if (h.black)
      EXPECT_GT(black, full * 0.8) << h.x << " " << h.y;
    else
      EXPECT_EQ(black, 0) << h.x << " " << h.y;
  }
}

// A PNG's header with the size it claims and bytes after it that are no image: what the page's
// budget is counted from, before anything is decoded.
std::string ClaimedPng(uint32_t w, uint32_t h, uint8_t tag) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(v >> shift));
  for (uint8_t extra : {uint8_t(8), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), tag, tag, tag, tag}) b.push_back(extra);
  return "data:image/png;base64," + Base64(b);
}

struct Budget {
  const char* name;
  std::string body;
  const char* error;   // nullptr: the page is read
};

class PageImageBudget : public ::testing::TestWithParam<Budget> {};

TEST_P(PageImageBudget, IsOneTotalForThePagesPictures) {
  const Budget& c = GetParam();
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='40mm' height='20mm' viewBox='0 0 40 20'>" + c.body + "</svg>";
  ReaderRun run;
  const Printed p = run.Print(Format::Svg, Bytes(svg));
  if (c.error == nullptr) {
    EXPECT_TRUE(p.drawn) << p.error;
    EXPECT_NE(p.warnings.find("image that cannot be read"), std::string::npos) << p.warnings;
  } else {
    EXPECT_FALSE(p.drawn);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

std::string Uses(const std::string& data, int n) {
  std::string out = "<defs><image id='p' width='8' height='4' xlink:href='" + data + "'/></defs>";
  for (int i = 0; i < n; ++i) out += "<use xlink:href='#p' x='" + std::to_string(i % 30) + "'/>";
  return out;
}
std::string Image(const std::string& data) { return "<image width='8' height='4' xlink:href='" + data + "'/>"; }

INSTANTIATE_TEST_SUITE_P(
    Images, PageImageBudget,
    ::testing::Values(
        Budget{"OnePictureUsedAThousandTimes", Uses(ClaimedPng(20000, 10000, 1), 1000), nullptr},
        Budget{"TheSamePictureTwice", Image(ClaimedPng(12000, 10000, 1)) + Image(ClaimedPng(12000, 10000, 1)), nullptr},
        Budget{"TwoPicturesPastTheBudget", Image(ClaimedPng(12000, 10000, 1)) + Image(ClaimedPng(12000, 10000, 2)),
               "the page's images hold 240 million pixels, more than the 200 million a page may decode"},
        Budget{"OnePicturePastTheBudget", Uses(ClaimedPng(30000, 7000, 1), 1),
               "the page's images hold 210 million pixels, more than the 200 million a page may decode"}),
    [](const ::testing::TestParamInfo<Budget>& info) { return info.param.name; });

TEST(Images, EmfStretchDibitsIsEngravedWhereItStands) {
  EmfBuilder emf(40, 20);
  // A 2 x 2 bottom-up 8-bit DIB: black, white / white, black (top row first).
  U_RGBQUAD palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = U_RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 8, U_BI_RGB, 8, 0, 0, 256, 0);
  PU_BITMAPINFO bmi = bitmapinfo_set(header, palette);
  char bits[8] = {char(255), 0, 0, 0, 0, char(255), 0, 0};   // bottom row first
  emf.Add(U_EMRSTRETCHDIBITS_set(U_RECTL{0, 0, 0, 0}, U_POINTL{emf.Units(10), emf.Units(5)},
                                 U_POINTL{emf.Units(8), emf.Units(8)}, U_POINTL{0, 0}, U_POINTL{2, 2},
                                 U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 8, bits));
  std::free(bmi);
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.printed) << p.error;
  const double quarter = double(Px(14, kDpi) - Px(10, kDpi)) * (Px(9, kDpi) - Px(5, kDpi));
  EXPECT_GT(Black(p.job, 10.2, 5.2, 13.8, 8.8), quarter * 0.8) << "top left black";
  EXPECT_EQ(Black(p.job, 14.2, 5.2, 17.8, 8.8), 0) << "top right white";
  EXPECT_GT(Black(p.job, 14.2, 9.2, 17.8, 12.8), quarter * 0.8) << "bottom right black";
}

// SETDIBITSTODEVICE measures its bitmap in the reference device's pixels, 1:1: a bitmap of 240 x
// 120 pixels on a 1200 per inch device is 5.08 x 2.54 mm wherever the page lands. A record that
// sets only some scan lines puts them where they lie in the whole bitmap.
TEST(Images, EmfSetDibitsToDeviceKeepsTheReferenceDevicesScale) {
  for (const bool banded : {false, true}) {
    EmfBuilder emf(40, 20);
    const U_BITMAPINFOHEADER header = bitmapinfoheader_set(240, 120, 1, 1, U_BI_RGB, 0, 0, 0, 2, 0);
    U_RGBQUAD mono[2] = {U_RGBQUAD{0, 0, 0, 0}, U_RGBQUAD{255, 255, 255, 0}};
    PU_BITMAPINFO bmi = bitmapinfo_set(header, mono);
    // 32 bytes a row; all black, or for the banded record only the 60 upper rows (scans 60..119
    // counted from the bottom).
    const uint32_t scans = banded ? 60 : 120;
    std::vector<char> bits(32 * scans, 0);
    emf.Add(U_EMRSETDIBITSTODEVICE_set(U_RECTL{0, 0, 0, 0}, U_POINTL{emf.Units(10), emf.Units(5)}, U_POINTL{0, 0},
                                        U_POINTL{240, 120}, U_DIB_RGB_COLORS, banded ? 60 : 0, scans, bmi,
                                        uint32_t(bits.size()), bits.data()));
    std::free(bmi);
    PrintSetup setup;
    setup.fenced = 0;
    ReaderRun run(setup);
    const Printed p = run.Print(Format::Emf, emf.Finish());
    ASSERT_TRUE(p.printed) << p.error;
    const double w = 5.08, h = banded ? 1.27 : 2.54;
    const double area = double(Px(10 + w, kDpi) - Px(10, kDpi)) * (Px(5 + h, kDpi) - Px(5, kDpi));
    EXPECT_GT(Black(p.job, 10, 5, 10 + w, 5 + h), area * 0.9) << banded;
    EXPECT_EQ(Black(p.job, 0, 0, 40, 20), Black(p.job, 9.9, 4.9, 10.1 + w, 5.1 + h)) << "nothing outside";
  }
}

TEST(Text, SvgTextSizeWeightAndAnchor) {
  const std::string text = "<text x='20' y='10' font-family='DejaVu Sans' font-size='6' %s>MMMM</text>";
  auto page = [&](const char* extra) {
    char buf[256];
    std::snprintf(buf, sizeof buf, text.c_str(), extra);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>" +
           std::string(buf) + "</svg>";
  };
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun a(setup), b(setup), c(setup);
  const Printed start = a.Print(Format::Svg, Bytes(page("")));
  const Printed bold = b.Print(Format::Svg, Bytes(page("font-weight='bold' text-anchor='end'")));
  const Printed middle = c.Print(Format::Svg, Bytes(page("text-anchor='middle'")));
  ASSERT_TRUE(start.printed && bold.printed && middle.printed);
  EXPECT_GT(Black(start.job, 20, 5, 40, 10.2), 1000);
  EXPECT_EQ(Black(start.job, 0, 0, 19.8, 20), 0) << "start: right of x";
  EXPECT_EQ(Black(bold.job, 20.2, 0, 40, 20), 0) << "end: left of x";
  EXPECT_GT(Black(middle.job, 10, 0, 20, 20), 300);
  EXPECT_GT(Black(middle.job, 20, 0, 30, 20), 300);
  EXPECT_EQ(Black(start.job, 0, 10.3, 40, 20), 0) << "the baseline at y (M has no descender)";
  EXPECT_GT(Black(bold.job, 0, 0, 40, 20), Black(start.job, 0, 0, 40, 20) * 1.2) << "bold is heavier";
}

// ---- Metafile state ----

struct MappingCase {
  const char* name;
  std::vector<std::vector<uint32_t>> records;   // type then words
  U_RECTL rect;                                 // logical
  double x0, y0, x1, y1;                        // expected millimetres
};

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, RectangleLandsWhereTheModeSays) {
  EmfBuilder emf(60, 40, 1200);
  for (const auto& r : GetParam().records) {
    std::vector<uint32_t> words(r.begin() + 1, r.end());
    std::vector<uint8_t> bytes;
    Put32(bytes, r[0]);
    Put32(bytes, uint32_t(8 + 4 * words.size()));
    for (uint32_t w : words) Put32(bytes, w);
    emf.Raw(bytes);
  }
  emf.Add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
  // The first closed figure is the fence: a frame around the page in its own units first.
  emf.Add(U_EMRSAVEDC_set());
  emf.Add(U_EMRSETMAPMODE_set(U_MM_TEXT));
  emf.Words(U_EMR_SETVIEWPORTORGEX, {0, 0}).Words(U_EMR_SETWINDOWORGEX, {0, 0});
  emf.Add(U_EMRMODIFYWORLDTRANSFORM_set(U_XFORM{1, 0, 0, 1, 0, 0}, U_MWT_IDENTITY));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{0, 0, emf.Units(59), emf.Units(39)}));
  emf.Add(U_EMRRESTOREDC_set(-1));
  emf.Add(U_EMRRECTANGLE_set(GetParam().rect));
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.printed) << p.error;
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_EQ(b.size(), 1u) << Describe(b);
  ExpectBox(b[0], GetParam().x0, GetParam().y0, GetParam().x1, GetParam().y1);
}

uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Mapping,
    ::testing::Values(
        // MM_TEXT at 1200 per inch: 236 units are 5 mm.
        MappingCase{"text", {}, U_RECTL{236, 236, 1181, 709}, 5, 5, 25, 15},
        // MM_HIMETRIC: 0.01 mm, y upward from the origin, which the viewport moves 20 mm down.
        MappingCase{"himetric", {{U_EMR_SETMAPMODE, 3}, {U_EMR_SETVIEWPORTORGEX, 0, 945}},
                    U_RECTL{500, 1500, 2500, 500}, 5, 5, 25, 15},
        // LibreOffice's MM_ANISOTROPIC: window 2540 on a viewport of 1200, so 0.01 mm units.
        MappingCase{"anisotropic", {{U_EMR_SETMAPMODE, 8}, {U_EMR_SETWINDOWEXTEX, 2540, 2540}, {U_EMR_SETVIEWPORTEXTEX, 1200, 1200}},
                    U_RECTL{500, 500, 2500, 1500}, 5, 5, 25, 15},
        // Isotropic keeps the aspect: the smaller scale on both axes.
        MappingCase{"isotropic", {{U_EMR_SETMAPMODE, 7}, {U_EMR_SETWINDOWEXTEX, 2540, 1270}, {U_EMR_SETVIEWPORTEXTEX, 1200, 1200}},
                    U_RECTL{500, 500, 2500, 1500}, 5, 5, 25, 15},
        // A world transform that doubles, saved and restored around nothing.
        MappingCase{"world", {{U_EMR_SAVEDC}, {U_EMR_SETWORLDTRANSFORM, F(2), 0, 0, F(2), 0, 0}, {U_EMR_RESTOREDC, uint32_t(-1)},
                              {U_EMR_MODIFYWORLDTRANSFORM, F(2), 0, 0, F(2), 0, 0, 2}},
                    U_RECTL{118, 118, 591, 354}, 5, 5, 25, 15}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

// Shape records drawn with a cosmetic pen are cut along their outlines: closed for ellipses,
// round rectangles, pies and chords, open for arcs (counter-clockwise from the start's radial
// point, or clockwise after SETARCDIRECTION).
struct ShapeCase {
  const char* name;
  std::vector<char*> (*records)(const EmfBuilder&);
  bool closed;
  double x0, y0, x1, y1;   // the cut's box, millimetres
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, CosmeticOutlinesAreCuts) {
  EmfBuilder emf(60, 40);
  emf.Add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{0, 0, emf.Units(59), emf.Units(39)}));   // the fence
  for (char* r : GetParam().records(emf)) emf.Add(r);
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.printed) << p.error;
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_EQ(b.size(), 1u) << Describe(b);
  EXPECT_EQ(b[0].closed, GetParam().closed);
  ExpectBox(b[0], GetParam().x0, GetParam().y0, GetParam().x1, GetParam().y1, 2);
}

U_RECTL Box10(const EmfBuilder& e) { return U_RECTL{e.Units(10), e.Units(10), e.Units(30), e.Units(30)}; }
U_POINTL At(const EmfBuilder& e, double x, double y) { return U_POINTL{e.Units(x), e.Units(y)}; }

INSTANTIATE_TEST_SUITE_P(
    Emf, Shapes,
    ::testing::Values(
        ShapeCase{"ellipse", [](const EmfBuilder& e) { return std::vector<char*>{U_EMRELLIPSE_set(Box10(e))}; }, true, 10, 10, 30, 30},
        ShapeCase{"roundrect",
                  [](const EmfBuilder& e) { return std::vector<char*>{U_EMRROUNDRECT_set(Box10(e), U_SIZEL{e.Units(4), e.Units(4)})}; },
                  true, 10, 10, 30, 30},
        // From the right (30,20) counter-clockwise to the top (20,10): the upper right quarter.
        ShapeCase{"arc", [](const EmfBuilder& e) { return std::vector<char*>{U_EMRARC_set(Box10(e), At(e, 40, 20), At(e, 20, 0))}; },
                  false, 20, 10, 30, 20},
        ShapeCase{"arc clockwise",
                  [](const EmfBuilder& e) {
                    return std::vector<char*>{U_EMRSETARCDIRECTION_set(U_AD_CLOCKWISE), U_EMRARC_set(Box10(e), At(e, 20, 0), At(e, 40, 20))};
                  },
                  false, 20, 10, 30, 20},
        ShapeCase{"pie", [](const EmfBuilder& e) { return std::vector<char*>{U_EMRPIE_set(Box10(e), At(e, 40, 20), At(e, 20, 0))}; },
                  true, 20, 10, 30, 20},
        ShapeCase{"chord", [](const EmfBuilder& e) { return std::vector<char*>{U_EMRCHORD_set(Box10(e), At(e, 20, 40), At(e, 20, 0))}; },
                  true, 20, 10, 30, 30},
        ShapeCase{"anglearc",
                  [](const EmfBuilder& e) {
                    return std::vector<char*>{U_EMRMOVETOEX_set(At(e, 20, 20)), U_EMRANGLEARC_set(At(e, 20, 20), uint32_t(e.Units(10)), 0, 90)};
                  },
                  false, 20, 10, 30, 20}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST(Brushes, DibPatternBrushFillsWithItsPattern) {
  EmfBuilder emf(40, 20);
  // An 8 x 8 one-bit checkerboard of single pixels: half of what it fills is black.
  U_RGBQUAD mono[2] = {U_RGBQUAD{0, 0, 0, 0}, U_RGBQUAD{255, 255, 255, 0}};
  PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(8, 8, 1, 1, U_BI_RGB, 32, 0, 0, 2, 0), mono);
  char bits[32];
  for (int row = 0; row < 8; ++row) {
    bits[row * 4] = char(row % 2 ? 0x55 : 0xAA);
    bits[row * 4 + 1] = bits[row * 4 + 2] = bits[row * 4 + 3] = 0;
  }
  emf.Add(U_EMRCREATEDIBPATTERNBRUSHPT_set(1, U_DIB_RGB_COLORS, bmi, 32, bits));
  std::free(bmi);
  emf.Add(U_EMRSELECTOBJECT_set(1));
  emf.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{emf.Units(5), emf.Units(5), emf.Units(15), emf.Units(15)}));
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.printed) << p.error;
  EXPECT_EQ(p.warnings, "");
  const double area = double(Px(14, kDpi) - Px(6, kDpi)) * (Px(14, kDpi) - Px(6, kDpi));
  EXPECT_NEAR(double(Black(p.job, 6, 6, 14, 14)) / area, 0.5, 0.05);
  EXPECT_EQ(Black(p.job, 16, 0, 40, 20), 0);
}

TEST(Placement, PageLargerThanThePieceIsAnErrorUnlessFitted) {
  PrintSetup setup;
  setup.pieceWidth = 500;   // 50 mm
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Svg, ReadData("a_rect_text.svg"));
  EXPECT_FALSE(p.drawn);
  EXPECT_NE(p.error.find("60.0 x 30.0 mm"), std::string::npos) << p.error;
  EXPECT_NE(p.error.find("50.0 x 40.0 mm"), std::string::npos) << p.error;
  pages::VectorPageOptions fit;
  fit.fit = true;
  ReaderRun again(setup);
  EXPECT_TRUE(again.Print(Format::Svg, ReadData("a_rect_text.svg"), fit).drawn);
}

TEST(Placement, BaseTransformMirrorsCutsAndRaster) {
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const double w = run.dc().PageWidth();
  const Printed p = run.Print(Format::Svg, ReadData("c_open_lines.svg"), Cuts("all"), pages::XFORM{-1, 0, 0, 1, w, 0});
  ASSERT_TRUE(p.printed);
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_FALSE(b.empty());
  // The top line runs 10..190 of 200 units on a 2-inch page: mirrored about the piece.
  bool found = false;
  for (const FigureBox& f : b)
    if (f.y0 == f.y1 && std::abs(f.y0 - Px(2.54, kDpi)) <= 1) {
      EXPECT_NEAR(f.x0, w - Px(48.26, kDpi), 1);
      EXPECT_NEAR(f.x1, w - Px(2.54, kDpi), 1);
      found = true;
    }
  EXPECT_TRUE(found) << Describe(b);
}

// ---- WMF headers ----

TEST(WmfHeaders, PlainHeaderTakesItsSizeFromTheWindowAt1440PerInch) {
  WmfBuilder wmf(1440, 720, 1440, false);   // 1 x 0.5 inch
  wmf.Add(0x02FA, {0, 0, 0, 0, 0});          // CREATEPENINDIRECT solid, width 0, black
  wmf.Add(0x012D, {0});                      // SELECTOBJECT
  wmf.Add(0x0213, {360, 144});               // LINETO y, x from (0,0): to (144, 360)
  const std::vector<uint8_t> bytes = wmf.Finish();
  pages::PageFrame frame;
  std::string error;
  ASSERT_TRUE(pages::ReadWmfFrame(bytes, frame, error)) << error;
  EXPECT_NEAR(frame.widthMm, 25.4, 1e-9);
  EXPECT_NEAR(frame.heightMm, 12.7, 1e-9);
  PrintSetup setup;
  setup.fenced = 0;
  ReaderRun run(setup);
  const Printed p = run.Print(Format::Wmf, bytes);
  ASSERT_TRUE(p.printed) << p.error;
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_EQ(b.size(), 1u);
  ExpectBox(b[0], 0, 0, 2.54, 6.35);
}

TEST(WmfHeaders, LibreOfficeEmfCopyInEscapesIsNotPlayed) {
  PrintSetup setup;
  setup.fenced = 0;
  const Printed wmf = PrintFile("a_rect_text.libreoffice.wmf", "hairlines", setup);
  const Printed emf = PrintFile("a_rect_text.libreoffice.emf", "hairlines", setup);
  ASSERT_TRUE(wmf.printed && emf.printed);
  EXPECT_EQ(wmf.warnings, "");
  const int64_t a = Black(wmf.job, 0, 0, 70, 40), b = Black(emf.job, 0, 0, 70, 40);
  EXPECT_GT(a, 1000);
  EXPECT_NEAR(double(a), double(b), 0.1 * double(b)) << "the WMF records draw what the EMF draws";
}

}  // namespace
}  // namespace stamp::test
