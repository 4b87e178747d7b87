// Text on a path and text placed glyph by glyph, printed and read back: every engraved pixel lies
// on a glyph where FreeType, laid out here along the same curve, says the glyph belongs.
#include <gtest/gtest.h>

#include <cstdio>

#include "designs/design_fixture.h"

namespace stamp::design_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDpi = 302;                      // the device pixels per inch of Piece(302, ...)
constexpr double kPxPerUnit = 0.1 / 25.4 * kDpi;  // the page's user unit is 0.1 mm

// A circle arc of centre (150, 150): from angle `from` (screen angles, y down), clockwise on the
// page when `clockwise`, over `sweep` radians.
struct Arc {
  double r = 100, from = kPi, sweep = kPi;
  bool clockwise = true;
  std::string PathData() const {
    const double to = from + (clockwise ? sweep : -sweep);
    char d[160];
    std::snprintf(d, sizeof d, "M %.4f,%.4f A %.4f,%.4f 0 %d %d %.4f,%.4f", 150 + r * std::cos(from),
                  150 + r * std::sin(from), r, r, sweep > kPi ? 1 : 0, clockwise ? 1 : 0, 150 + r * std::cos(to),
                  150 + r * std::sin(to));
    return d;
  }
  // The point and baseline angle at arc length s.
  void At(double s, double& x, double& y, double& angle) const {
    const double phi = from + (clockwise ? 1 : -1) * s / r;
    x = 150 + r * std::cos(phi);
    y = 150 + r * std::sin(phi);
    angle = phi + (clockwise ? kPi / 2 : -kPi / 2);
  }
};

struct PathCase {
  const char* name;
  Arc arc;
  const char* anchor;       // text-anchor
  const char* startOffset;  // as written
  double offsetUnits;       // the same in user units (of the arc's length when a percentage)
  bool right;               // side="right": the arc run backwards
};

std::vector<Expected> AlongArc(const Face& face, const std::string& text, double size, const PathCase& c) {
  Arc arc = c.arc;
  if (c.right) {
    arc.from += arc.clockwise ? arc.sweep : -arc.sweep;
    arc.clockwise = !arc.clockwise;
  }
  double width = 0;
  for (char ch : text) width += face.Glyph(uint8_t(ch)).advance * size;
  double pen = c.offsetUnits;
  if (std::string(c.anchor) == "middle") pen -= width / 2;
  if (std::string(c.anchor) == "end") pen -= width;
  std::vector<Expected> out;
  for (char ch : text) {
    const GlyphBox g = face.Glyph(uint8_t(ch));
    const double advance = g.advance * size;
    double x, y, angle;
    arc.At(pen + advance / 2, x, y, angle);
    if (ch != ' ')
      out.push_back(Expected{ch, (x - advance / 2 * std::cos(angle)) * kPxPerUnit,
                             (y - advance / 2 * std::sin(angle)) * kPxPerUnit, angle, size * kPxPerUnit, g});
    pen += advance;
  }
  return out;
}

std::string Svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"30mm\" "
         "height=\"30mm\" viewBox=\"0 0 300 300\">" + body + "</svg>";
}

class TextOnPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(TextOnPath, GlyphsFollowTheArcAsFreeTypeLaysThemOut) {
  const std::string file = FontFile("Liberation Sans", false, true);
  if (file.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Face face(file);
  ASSERT_TRUE(face.ok());
  const PathCase& c = GetParam();
  const std::string text = "STAMP CO";
  Folder f;
  f.Write("seal.svg", Svg("<defs><path id=\"p\" d=\"" + c.arc.PathData() + "\"/></defs>"
                          "<text font-family=\"Liberation Sans\" font-weight=\"bold\" font-size=\"30\">"
                          "<textPath xlink:href=\"#p\" text-anchor=\"" + c.anchor + "\" startOffset=\"" +
                          c.startOffset + "\"" + (c.right ? " side=\"right\"" : "") + ">" + text +
                          "</textPath></text>"));
  const Result r = f.Print("seal.svg", Piece(302, 320, 320) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const Ink ink = InkOf(f.Job());
  ASSERT_GT(ink.Count(), 1000) << "the text is engraved";
  ExpectInkOnGlyphs(ink, AlongArc(face, text, 30, c), 3.0, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Seal, TextOnPath,
    ::testing::Values(
        PathCase{"top arc, centred", Arc{100, kPi, kPi, true}, "middle", "50%", 100 * kPi / 2, false},
        PathCase{"bottom arc, centred", Arc{120, kPi, kPi, false}, "middle", "50%", 120 * kPi / 2, false},
        PathCase{"from an offset", Arc{100, kPi, kPi, true}, "start", "20", 20, false},
        PathCase{"ending at the end", Arc{100, kPi * 0.75, kPi * 1.5, true}, "end", "100%", 100 * kPi * 1.5, false},
        PathCase{"the right side", Arc{100, kPi, kPi, true}, "middle", "50%", 100 * kPi / 2, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The seal checked in with the test pages: its two arcs of text where FreeType lays them out, in
// the ring between its circles (the circles and the middle word aside). The page is 40 mm of 400
// user units; its arcs have the centre (200, 200).
TEST(Seal, TheCheckedInRoundSealReadsAsDrawn) {
  const std::string bold = FontFile("Liberation Sans", false, true), regular = FontFile("Liberation Sans");
  if (bold.empty() || regular.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Folder f;
  const std::string page = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/round_seal.svg";
  const Result r = f.Stamp("print " + page + " -o " + f.Path("job.prn") + " " + Piece(302, 420, 420) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("stamp: Arial: printed with Liberation Sans\n"), std::string::npos) << r.err;
  const Ink ink = InkOf(f.Job());
  // The arcs as the page draws them, moved to the test's centre (150, 150) and back.
  auto layout = [](const Face& face, const std::string& text, double size, Arc arc) {
    std::vector<Expected> glyphs = AlongArc(face, text, size, PathCase{"", arc, "middle", "", arc.r * kPi / 2, false});
    for (Expected& g : glyphs) {
      g.ox += 50 * kPxPerUnit;
      g.oy += 50 * kPxPerUnit;
    }
    return glyphs;
  };
  Face boldFace(bold), regularFace(regular);
  std::vector<Expected> glyphs = layout(boldFace, "ACME STAMPS", 40, Arc{125, kPi, kPi, true});
  const std::vector<Expected> bottom = layout(regularFace, "BERLIN 2026", 32, Arc{155, kPi, kPi, false});
  glyphs.insert(glyphs.end(), bottom.begin(), bottom.end());
  ExpectInkOnGlyphs(ink, glyphs, 3.0, "seal", [](double x, double y) {
    const double d = std::hypot(x / kPxPerUnit - 200, y / kPxPerUnit - 200);
    return d > 116 && d < 182;
  });
}

// Per-character positions and spacing on a straight line: x and dx lists, letter-spacing, and a
// rotate list whose last value holds for the characters after it.
TEST(GlyphText, PositionListsSpacingAndRotations) {
  const std::string file = FontFile("Liberation Sans");
  if (file.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Face face(file);
  const std::string text = "ABCD";
  const double size = 40, spacing = 12;
  const double rotates[] = {0, 90, 30, 30};
  Folder f;
  f.Write("t.svg", Svg("<text x=\"20 30\" dx=\"0 0 15\" y=\"150\" rotate=\"0 90 30\" letter-spacing=\"12\" "
                       "font-family=\"Liberation Sans\" font-size=\"40\">" + text + "</text>"));
  const Result r = f.Print("t.svg", Piece(302, 320, 320) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Expected> glyphs;
  double pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const GlyphBox g = face.Glyph(uint8_t(text[i]));
    if (i == 0) pen = 20;
    if (i == 1) pen = 30;
    if (i == 2) pen += 15;
    glyphs.push_back(Expected{text[i], pen * kPxPerUnit, 150 * kPxPerUnit, rotates[i] * kPi / 180, size * kPxPerUnit, g});
    pen += g.advance * size + spacing;
  }
  ExpectInkOnGlyphs(InkOf(f.Job()), glyphs, 3.0, "lists");
}

// A stroked text is engraved as its outline: ink along the glyph's edges and none in the middle of
// its stems, where filled text has ink.
TEST(GlyphText, StrokedTextIsItsOutline) {
  if (FontFile("Liberation Sans").empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Folder f;
  f.Write("s.svg", Svg("<text x=\"20\" y=\"250\" font-family=\"Liberation Sans\" font-size=\"280\" fill=\"none\" "
                       "stroke=\"black\" stroke-width=\"3\">I</text>"));
  f.Write("b.svg", Svg("<text x=\"20\" y=\"250\" font-family=\"Liberation Sans\" font-size=\"280\" fill=\"black\" "
                       "stroke=\"black\" stroke-width=\"3\">I</text>"));
  Face face(FontFile("Liberation Sans"));
  const GlyphBox g = face.Glyph('I');
  // The stem's middle, and a point just inside its left edge.
  const double midX = (20 + (g.xMin + g.xMax) / 2 * 280) * kPxPerUnit, midY = (250 - 0.35 * 280) * kPxPerUnit;
  const double edgeX = (20 + g.xMin * 280) * kPxPerUnit;
  for (const char* page : {"s.svg", "b.svg"}) {
    const Result r = f.Print(page, Piece(302, 320, 320) + " --fence 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const Ink ink = InkOf(f.Job());
    const bool filled = std::string(page) == "b.svg";
    EXPECT_EQ(ink.At(int(midX), int(midY)), filled) << page;
    bool edge = false;
    for (int dx = -3; dx <= 3; ++dx) edge = edge || ink.At(int(edgeX) + dx, int(midY));
    EXPECT_TRUE(edge) << page << ": ink on the stem's edge";
  }
}

// Hostile text paths: a path of a million segments, a missing one, one of no length, and a path
// that refers to text. One line of skipped parts, exit 0.
TEST(GlyphText, HostilePathsAreSkippedOrBounded) {
  std::string d = "M 0,150";
  d.reserve(12'000'000);
  for (int i = 0; i < 1'000'000; ++i) d += i % 2 ? " L 300,151" : " L 0,150";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"million", "<path id=\"p\" d=\"" + d + "\"/><text font-size=\"20\"><textPath href=\"#p\">long way</textPath></text>"},
      {"missing", "<text font-size=\"20\"><textPath href=\"#nothing\">no path</textPath></text>"},
      {"no length", "<path id=\"p\" d=\"M 5,5 L 5,5\"/><text><textPath href=\"#p\">dot</textPath></text>"},
      {"text", "<text id=\"t\"><textPath href=\"#t\">self</textPath></text>"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Write("h.svg", Svg(c.body));
    const Result r = f.Print("h.svg", Piece(302, 320, 320));
    // Printed with the part skipped, or, when nothing is left, refused as a blank page.
    EXPECT_TRUE(r.status == 0 || r.err.find("the page is blank") != std::string::npos) << c.name << ": " << r.err;
    EXPECT_LE(Lines(WithoutFeatureWarnings(r.err)), 2) << c.name << ": " << r.err;
  }
}

}  // namespace
}  // namespace stamp::design_test
