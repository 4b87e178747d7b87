// Exact clips, printed and read back: a picture clipped by a circle in SVG and in EMF leaves no
// ink outside the circle and fills it inside; nested and transformed clip paths, excluded
// rectangles, and cuts clipped alike; hostile clip references are bounded.
#include <gtest/gtest.h>

#include <png.h>
#include <uemf.h>

#include <cmath>
#include <cstdlib>

#include "designs/design_fixture.h"
#include "designs/jpeg_writer.h"
#include "readers/metafile_builder.h"

namespace stamp::design_test {
namespace {

constexpr double kPxPerMm = 302 / 25.4;

std::string BlackPng(int side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(side);
  image.height = png_uint_32(side);
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(size_t(side) * size_t(side), 0);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// Ink against a circle of centre (cx, cy) and radius r, in millimetres: engraved pixels farther
// out than r + slack, and pixels nearer than r - slack left white.
struct CircleCheck {
  long outside = 0, holes = 0, inside = 0;
};
CircleCheck AgainstCircle(const Ink& ink, double cx, double cy, double r, double slackPx = 1.5) {
  CircleCheck c;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      const double d = std::hypot(x + 0.5 - cx * kPxPerMm, y + 0.5 - cy * kPxPerMm);
      if (d > r * kPxPerMm + slackPx && ink.At(x, y)) ++c.outside;
      if (d < r * kPxPerMm - slackPx) {
        ++c.inside;
        if (!ink.At(x, y)) ++c.holes;
      }
    }
  return c;
}

std::string Svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30mm\" height=\"30mm\" viewBox=\"0 0 30 30\">" + body +
         "</svg>";
}

std::string Picture() {
  return "<image x=\"2\" y=\"2\" width=\"26\" height=\"26\" preserveAspectRatio=\"none\" href=\"data:image/png;base64," +
         Base64(BlackPng(8)) + "\"";
}

struct SvgClipCase {
  const char* name;
  std::string body;
  double cx, cy, r;   // the circle all ink must keep to
};

class SvgClip : public ::testing::TestWithParam<SvgClipCase> {};

TEST_P(SvgClip, NothingOfThePictureOutsideTheCircle) {
  const SvgClipCase& c = GetParam();
  Folder f;
  f.Write("p.svg", Svg(c.body));
  const Result r = f.Print("p.svg", Piece(302, 320, 320) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const CircleCheck k = AgainstCircle(InkOf(f.Job()), c.cx, c.cy, c.r);
  EXPECT_EQ(k.outside, 0) << c.name;
  EXPECT_EQ(k.holes, 0) << c.name << " of " << k.inside;
  EXPECT_GT(k.inside, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SvgClip,
    ::testing::Values(
        SvgClipCase{"circle", "<clipPath id=\"c\"><circle cx=\"15\" cy=\"15\" r=\"10\"/></clipPath>" + Picture() +
                                  " clip-path=\"url(#c)\"/>", 15, 15, 10},
        SvgClipCase{"transformed", "<clipPath id=\"c\" transform=\"translate(3 2)\"><circle cx=\"6\" cy=\"6.5\" r=\"4.5\" "
                                   "transform=\"scale(2)\"/></clipPath>" + Picture() + " style=\"clip-path:url(#c)\"/>",
                    15, 15, 9},
        SvgClipCase{"on a group, by a class", "<style>.k{clip-path:url(#c)}</style><clipPath id=\"c\"><circle cx=\"15\" "
                                              "cy=\"15\" r=\"8\"/></clipPath><g class=\"k\">" + Picture() + "/></g>",
                    15, 15, 8},
        SvgClipCase{"bounding-box units", "<clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\"><circle cx=\"0.5\" "
                                          "cy=\"0.5\" r=\"0.25\"/></clipPath><rect x=\"5\" y=\"5\" width=\"20\" height=\"20\" "
                                          "clip-path=\"url(#c)\"/>", 15, 15, 5},
        // Clipped by a circle whose clip is a larger one: the smaller holds.
        SvgClipCase{"nested", "<clipPath id=\"o\"><circle cx=\"15\" cy=\"15\" r=\"12\"/></clipPath><clipPath id=\"c\" "
                              "clip-path=\"url(#o)\"><circle cx=\"15\" cy=\"15\" r=\"7\"/></clipPath>" + Picture() +
                              " clip-path=\"url(#c)\"/>", 15, 15, 7},
        SvgClipCase{"text", "<clipPath id=\"c\"><circle cx=\"15\" cy=\"15\" r=\"9\"/></clipPath><text x=\"15\" y=\"26\" "
                            "font-size=\"30\" text-anchor=\"middle\" clip-path=\"url(#c)\">&#x2588;</text>"
                            "<circle cx=\"15\" cy=\"15\" r=\"9\" clip-path=\"url(#c)\"/>", 15, 15, 9}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// A cut under a clip: the cutter runs only inside the circle.
TEST(Clip, CutsAreClippedToTheSameShape) {
  Folder f;
  f.Write("p.svg", Svg("<clipPath id=\"c\"><circle cx=\"15\" cy=\"15\" r=\"10\"/></clipPath>"
                       "<g clip-path=\"url(#c)\"><line x1=\"0\" y1=\"15\" x2=\"30\" y2=\"15\" stroke=\"black\" "
                       "stroke-width=\"0.05\"/><rect x=\"1\" y=\"1\" width=\"28\" height=\"28\" fill=\"none\" "
                       "stroke=\"black\" stroke-width=\"0.05\"/></g>"));
  const Result r = f.Print("p.svg", Piece(302, 320, 320));
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job(false);
  ASSERT_EQ(job.figures.size(), 1u) << "the square lies wholly outside the circle";
  const std::vector<jobs::Point>& line = job.figures[0].points;
  ASSERT_EQ(line.size(), 2u);
  EXPECT_NEAR(std::min(line[0].x, line[1].x), 5 * kPxPerMm, 1.5);
  EXPECT_NEAR(std::max(line[0].x, line[1].x), 25 * kPxPerMm, 1.5);
}

// The same picture in an EMF: a circle path selected as the clip, then an excluded rectangle.
TEST(Clip, EmfClipPathAndExcludedRectangle) {
  for (const bool exclude : {false, true}) {
    test::EmfBuilder emf(30, 30, 302);
    const int32_t u5 = emf.Units(5), u25 = emf.Units(25);
    emf.Add(U_EMRBEGINPATH_set());
    emf.Add(U_EMRELLIPSE_set(U_RECTL{u5, u5, u25, u25}));
    emf.Add(U_EMRENDPATH_set());
    emf.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
    if (exclude) emf.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{emf.Units(12), emf.Units(12), emf.Units(18), emf.Units(18)}));
    U_RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = U_RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    const U_BITMAPINFOHEADER header = bitmapinfoheader_set(4, 4, 1, 8, U_BI_RGB, 16, 0, 0, 256, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(header, palette);
    char bits[16] = {};
    emf.Add(U_EMRSTRETCHDIBITS_set(U_RECTL{0, 0, 0, 0}, U_POINTL{emf.Units(2), emf.Units(2)},
                                   U_POINTL{emf.Units(26), emf.Units(26)}, U_POINTL{0, 0}, U_POINTL{4, 4},
                                   U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, bits));
    std::free(bmi);
    const std::vector<uint8_t> bytes = emf.Finish();
    Folder f;
    f.Write("p.emf", std::string(bytes.begin(), bytes.end()));
    const Result r = f.Print("p.emf", Piece(302, 320, 320) + " --fence 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
    const Ink ink = InkOf(f.Job());
    const CircleCheck k = AgainstCircle(ink, 15, 15, 10, 2);
    EXPECT_EQ(k.outside, 0) << (exclude ? "excluded" : "circle");
    long inSquare = 0;
    for (int y = int(12.5 * kPxPerMm); y < int(17.5 * kPxPerMm); ++y)
      for (int x = int(12.5 * kPxPerMm); x < int(17.5 * kPxPerMm); ++x) inSquare += ink.At(x, y);
    if (exclude) {
      EXPECT_EQ(inSquare, 0) << "the excluded rectangle stays white";
      EXPECT_TRUE(ink.At(int(8 * kPxPerMm), int(15 * kPxPerMm)));
    } else {
      EXPECT_EQ(k.holes, 0);
    }
  }
}

// A WMF region of two rectangles selected as the clip, and an excluded rectangle: a black
// rectangle over the page is engraved in the region's rectangles only, less the excluded one.
TEST(Clip, WmfRegionsAndExcludedRectangles) {
  // 30 x 30 mm at 1000 units per inch; logical units are those units.
  test::WmfBuilder wmf(1181, 1181, 1000);
  auto u = [](double mm) { return int32_t(std::lround(mm * 1000 / 25.4)); };
  wmf.Add(0x02FC, {0, 0, 0, 0});      // CREATEBRUSHINDIRECT solid black: object 0
  wmf.Add(0x02FA, {5, 0, 0, 0, 0});   // CREATEPENINDIRECT null: object 1
  // CREATEREGION: object 2, two scans of one rectangle each.
  wmf.Add(0x06FF, {0, 6, 0, 0, 0, 2, 0, u(2), u(2), u(28), u(28),
                   2, u(2), u(10), u(2), u(28), 2,
                   2, u(20), u(28), u(5), u(12), 2});
  wmf.Add(0x012D, {0});
  wmf.Add(0x012D, {1});
  wmf.Add(0x012C, {2});                                // SELECTCLIPREGION
  wmf.Add(0x0415, {u(8), u(22), u(4), u(18)});         // EXCLUDECLIPRECT bottom, right, top, left
  wmf.Add(0x041B, {u(30), u(30), 0, 0});               // RECTANGLE bottom, right, top, left
  const std::vector<uint8_t> bytes = wmf.Finish();
  Folder f;
  f.Write("p.wmf", std::string(bytes.begin(), bytes.end()));
  const Result r = f.Print("p.wmf", Piece(302, 320, 320) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const Ink ink = InkOf(f.Job());
  auto at = [&](double x, double y) { return ink.At(int(x * kPxPerMm), int(y * kPxPerMm)); };
  EXPECT_TRUE(at(5, 5)) << "first rectangle";
  EXPECT_TRUE(at(25, 8)) << "first rectangle";
  EXPECT_FALSE(at(20, 6)) << "excluded";
  EXPECT_TRUE(at(8, 25)) << "second rectangle";
  EXPECT_FALSE(at(20, 25)) << "beside the second rectangle";
  EXPECT_FALSE(at(15, 15)) << "between the rectangles";
}

// Clip references that go round, deep chains, and a clip of a million segments: skipped with one
// line, or drawn, in bounded time.
TEST(Clip, HostileClipReferences) {
  std::string chain;
  for (int i = 0; i < 100; ++i)
    chain += "<clipPath id=\"k" + std::to_string(i) + "\" clip-path=\"url(#k" + std::to_string(i + 1) +
             ")\"><rect width=\"30\" height=\"30\"/></clipPath>";
  std::string d = "M 0,0";
  d.reserve(14'000'000);
  for (int i = 0; i < 1'000'000; ++i) d += i % 2 ? " L 30,0.1" : " L 0,29.9";
  const std::string cases[] = {
      "<clipPath id=\"a\" clip-path=\"url(#b)\"><rect width=\"9\" height=\"9\"/></clipPath><clipPath id=\"b\" "
      "clip-path=\"url(#a)\"><rect width=\"9\" height=\"9\"/></clipPath><rect width=\"30\" height=\"30\" clip-path=\"url(#a)\"/>",
      chain + "<rect width=\"30\" height=\"30\" clip-path=\"url(#k0)\"/>",
      "<rect width=\"30\" height=\"30\" clip-path=\"url(#nothing)\"/><rect id=\"r\" width=\"3\" height=\"3\" clip-path=\"url(#r)\"/>",
      "<clipPath id=\"m\"><path d=\"" + d + "\"/></clipPath><rect width=\"30\" height=\"30\" clip-path=\"url(#m)\"/>",
  };
  for (const std::string& body : cases) {
    Folder f;
    f.Write("h.svg", Svg(body));
    const Result r = f.Print("h.svg", Piece(302, 320, 320) + " --fence 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LE(Lines(WithoutFeatureWarnings(r.err)), 1) << r.err;
  }
}

}  // namespace
}  // namespace stamp::design_test
