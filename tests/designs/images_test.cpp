// Images as stamps need them, printed and read back: JPEG pages, JPEG in SVG and in page scripts,
// EXIF orientation, threshold (the default) or dither, and the negative.
#include <gtest/gtest.h>

#include <cmath>

#include "designs/design_fixture.h"
#include "designs/jpeg_writer.h"

namespace stamp::design_test {
namespace {

constexpr int kSide = 120;

// The logo's greys (255 white): a dark grey disc (65 % black) in a light grey ring (22 %), and a
// black mark at the top-left corner, on white.
uint8_t LogoGrey(int x, int y) {
  const double r = std::hypot(x + 0.5 - 60, y + 0.5 - 60);
  if (x >= 6 && x < 20 && y >= 6 && y < 20) return 0;
  if (r < 40) return 90;
  if (r >= 48 && r < 56) return 200;
  return 255;
}

struct Placed {
  Ink ink;
  double x0 = 0, y0 = 0;   // the image's top-left corner on the page
  // Pixels of the image within radii [r0, r1) of its centre, and how many of them are engraved.
  std::pair<long, long> Ring(double r0, double r1) const {
    long all = 0, engraved = 0;
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x) {
        const double r = std::hypot(x + 0.5 - (x0 + 60), y + 0.5 - (y0 + 60));
        if (r < r0 || r >= r1) continue;
        ++all;
        engraved += ink.At(x, y);
      }
    return {all, engraved};
  }
};

Placed PrintImagePage(const Folder& f, const std::string& name, const std::string& options) {
  Placed p;
  const Result r = f.Print(name, Piece(302, 200, 200) + " --fence 1 --center " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  if (r.status != 0) return p;
  p.ink = InkOf(f.Job());
  p.x0 = std::floor((p.ink.width - kSide) / 2.0 + 0.5);
  p.y0 = std::floor((p.ink.height - kSide) / 2.0 + 0.5);
  return p;
}

TEST(Images, AJpegLogoIsThresholdedWithoutDitherDots) {
  Folder f;
  f.Write("logo.jpg", GreyJpeg(kSide, kSide, LogoGrey));
  const Placed p = PrintImagePage(f, "logo.jpg", "");
  const auto [disc, discInk] = p.Ring(0, 36);
  EXPECT_EQ(discInk, disc) << "the dark disc is one solid area";
  const auto [ring, ringInk] = p.Ring(50, 54);
  EXPECT_EQ(ringInk, 0) << "the light ring stays white";
  EXPECT_TRUE(p.ink.At(int(p.x0) + 12, int(p.y0) + 12)) << "the mark";
}

TEST(Images, DitherAndOtherThresholdsAreChosen) {
  Folder f;
  f.Write("logo.jpg", GreyJpeg(kSide, kSide, LogoGrey));
  {
    const Placed p = PrintImagePage(f, "logo.jpg", "--image dither");
    const auto [disc, discInk] = p.Ring(0, 36);
    EXPECT_GT(discInk, disc / 4) << "dots of the dark grey";
    EXPECT_LT(discInk, disc * 9 / 10) << "with white between them";
  }
  {
    const Placed p = PrintImagePage(f, "logo.jpg", "--image threshold=85");
    const auto [ring, ringInk] = p.Ring(50, 54);
    EXPECT_EQ(ringInk, ring) << "the light ring is darker than 85 %";
  }
  {
    const Placed p = PrintImagePage(f, "logo.jpg", "--image threshold=20");
    const auto [disc, discInk] = p.Ring(0, 36);
    EXPECT_EQ(discInk, 0) << "the disc is lighter than 20 %";
  }
  const Result bad = f.Print("logo.jpg", "--image halftone");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--image takes"), std::string::npos) << bad.err;
}

TEST(Images, TheNegativeEngravesTheGround) {
  Folder f;
  f.Write("logo.jpg", GreyJpeg(kSide, kSide, LogoGrey));
  const Placed p = PrintImagePage(f, "logo.jpg", "--invert");
  const auto [disc, discInk] = p.Ring(0, 36);
  EXPECT_EQ(discInk, 0) << "the disc stands";
  const auto [ground, groundInk] = p.Ring(43, 46);
  EXPECT_EQ(groundInk, ground) << "the white between disc and ring is engraved";
  const auto [ring, ringInk] = p.Ring(50, 54);
  EXPECT_EQ(ringInk, ring) << "and so is the light ring";
  EXPECT_FALSE(p.ink.At(int(p.x0) + 12, int(p.y0) + 12)) << "the mark stands";
  EXPECT_FALSE(p.ink.At(int(p.x0) - 3, int(p.y0) + 60)) << "nothing beside the image";
}

// A vector page's negative: its frame is the ground, engraved but where the page drew black.
TEST(Images, TheNegativeOfAVectorPageFillsItsFrame) {
  Folder f;
  f.Write("p.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" viewBox=\"0 0 20 20\">"
                   "<rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/></svg>");
  const Result r = f.Print("p.svg", Piece(302, 300, 300) + " --fence 1 --invert");
  ASSERT_EQ(r.status, 0) << r.err;
  const Ink ink = InkOf(f.Job());
  const double px = 302 / 25.4;
  EXPECT_FALSE(ink.At(int(10 * px), int(10 * px))) << "the square stands";
  EXPECT_TRUE(ink.At(int(2 * px), int(2 * px))) << "the frame's ground is engraved";
  EXPECT_TRUE(ink.At(int(18 * px), int(10 * px)));
  EXPECT_FALSE(ink.At(int(25 * px), int(25 * px))) << "nothing beyond the frame";
}

// Orientation 6: the camera held turned; the picture is shown turned a quarter clockwise, so the
// stored top-left corner is shown at the top right.
TEST(Images, ExifOrientationTurnsThePictureUpright) {
  Folder f;
  f.Write("turned.jpg", GreyJpeg(kSide, kSide, LogoGrey, 302, 6));
  const Placed p = PrintImagePage(f, "turned.jpg", "");
  EXPECT_TRUE(p.ink.At(int(p.x0) + kSide - 13, int(p.y0) + 12)) << "the mark, top right";
  EXPECT_FALSE(p.ink.At(int(p.x0) + 12, int(p.y0) + 12)) << "not top left";
}

TEST(Images, JpegInSvgAndInPageScripts) {
  Folder f;
  const std::string jpeg = GreyJpeg(kSide, kSide, LogoGrey);
  f.Write("logo.jpg", jpeg);
  // 120 pixels at 302 dpi in user units of 0.1 mm.
  const double side = kSide * 254.0 / 302;
  f.Write("p.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" viewBox=\"0 0 200 200\">"
                   "<image x=\"0\" y=\"0\" width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
                   "\" href=\"data:image/jpeg;base64," + Base64(jpeg) + "\"/></svg>");
  f.Write("p.page", "image 0 0 120 120 logo.jpg\n");
  for (const char* page : {"p.svg", "p.page"}) {
    const Result r = f.Print(page, Piece(302, 210, 210) + " --fence 1");
    ASSERT_EQ(r.status, 0) << page << ": " << r.err;
    Placed p;
    p.ink = InkOf(f.Job());
    const auto [disc, discInk] = p.Ring(0, 36);
    EXPECT_EQ(discInk, disc) << page;
    const auto [ring, ringInk] = p.Ring(50, 54);
    EXPECT_EQ(ringInk, 0) << page;
  }
}

// Hostile JPEGs: sides larger than are read (refused before anything is allocated), a file cut
// short (the rows it has), bytes that are no JPEG after the signature.
TEST(Images, HostileJpegs) {
  Folder f;
  std::string huge = GreyJpeg(16, 16, LogoGrey);
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = char(0x9C);   // 40000 x 40000
  huge[sof + 6] = huge[sof + 8] = char(0x40);
  f.Write("huge.jpg", huge);
  Result r = f.Print("huge.jpg", Piece(302, 200, 200) + " --fence 1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("40000 x 40000 pixels"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(WithoutFeatureWarnings(r.err)), 1) << r.err;

  const std::string whole = GreyJpeg(kSide, kSide, LogoGrey);
  f.Write("cut.jpg", whole.substr(0, whole.size() / 2));
  r = f.Print("cut.jpg", Piece(302, 200, 200) + " --fence 1");
  EXPECT_EQ(r.status, 0) << r.err;

  f.Write("junk.jpg", std::string("\xFF\xD8\xFF") + std::string(200, 'x'));
  r = f.Print("junk.jpg", Piece(302, 200, 200) + " --fence 1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("the JPEG cannot be read"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(WithoutFeatureWarnings(r.err)), 1) << r.err;
}

}  // namespace
}  // namespace stamp::design_test
