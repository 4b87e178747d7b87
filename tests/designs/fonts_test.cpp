// Fonts as stamp print resolves them: a family that is not installed prints in its
// metric-compatible substitute and is named once on standard error; a family with no substitute
// prints in DejaVu Sans, or is refused with --strict; font folders of the user and of --font-dir
// are searched. Metafile pages name their fonts and follow the same rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "designs/design_fixture.h"

namespace stamp::design_test {
namespace {

constexpr double kPxPerUnit = 0.1 / 25.4 * 302;
const std::string kText = "Stamp Works";

std::string TextPage(const std::string& family, const std::string& extra = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60mm\" height=\"20mm\" viewBox=\"0 0 600 200\">"
         "<text x=\"20\" y=\"120\" font-size=\"80\" font-family=\"" + family + "\"" + extra + ">" + kText +
         "</text><text x=\"20\" y=\"190\" font-size=\"40\" font-family=\"" + family + "\"" + extra +
         ">again</text></svg>";
}

// The engraved width of the first line (rows above y = 150 user units), in pixels.
int FirstLineWidth(const Ink& ink) {
  int x0 = ink.width, x1 = -1;
  for (int y = 0; y < int(150 * kPxPerUnit); ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.At(x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
  return x1 - x0 + 1;
}

// The width FreeType gives the line in a face: the advances, less the first glyph's left bearing
// and the last one's right bearing.
double WidthIn(const std::string& file, double size) {
  Face face(file);
  if (!face.ok()) return 0;
  double w = 0;
  for (char c : kText) w += face.Glyph(uint8_t(c)).advance;
  const GlyphBox first = face.Glyph(uint8_t(kText.front())), last = face.Glyph(uint8_t(kText.back()));
  w -= first.xMin + (last.advance - last.xMax);
  return w * size * kPxPerUnit;
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

struct SubstituteCase {
  const char* family;
  const char* extra;
  const char* substitute;
  bool italic;
};

class Substitutes : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(Substitutes, PrintInTheMetricCompatibleFaceNamedOnce) {
  const SubstituteCase& c = GetParam();
  const std::string file = FontFile(c.substitute, c.italic);
  if (file.empty() || !FontFile(c.family).empty()) GTEST_SKIP() << c.substitute << " missing or " << c.family << " installed";
  Folder f;
  f.Write("p.svg", TextPage(c.family, c.extra));
  const Result r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1 --fit");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, std::string("stamp: ") + c.family + ": printed with " + c.substitute + "\n"), 1u) << r.err;
  EXPECT_EQ(Count(r.err, ": printed with "), 1u) << "one line, though the family is used twice and --fit draws twice: " << r.err;
  // --fit scales the drawing; measure without it.
  const Result plain = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const double width = FirstLineWidth(InkOf(f.Job()));
  const double expected = WidthIn(file, 80), fallback = WidthIn(FontFile("DejaVu Sans"), 80);
  EXPECT_NEAR(width, expected, expected * 0.03) << "the line is as wide as in " << c.substitute;
  EXPECT_GT(std::fabs(width - fallback), std::fabs(width - expected)) << "and not as in DejaVu Sans";
}

INSTANTIATE_TEST_SUITE_P(Liberation, Substitutes,
                         ::testing::Values(SubstituteCase{"Arial", "", "Liberation Sans", false},
                                           SubstituteCase{"Times New Roman", " font-style=\"italic\"", "Liberation Serif", true},
                                           SubstituteCase{"Courier New", "", "Liberation Mono", false}));

TEST(Fonts, AFamilyWithNoSubstituteIsNamedAndRefusedWhenStrict) {
  Folder f;
  f.Write("p.svg", TextPage("Frobnitz Grotesk"));
  Result r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1 --strict");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(Count(WithoutFeatureWarnings(r.err), "\n"), 1u) << r.err;
  EXPECT_NE(r.err.find("\"Frobnitz Grotesk\" is not installed"), std::string::npos) << r.err;
  EXPECT_FALSE(f.Exists("job.prn")) << "no job file is left";
  r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "stamp: Frobnitz Grotesk: not installed, printed with DejaVu Sans\n");
  // Installed and generic families print without a word about their fonts.
  f.Write("q.svg", TextPage("sans-serif"));
  r = f.Print("q.svg", Piece(302, 620, 220) + " --fence 1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
}

// A font whose family no installed font has: a copy of Liberation Sans renamed.
std::string RenamedFont(const Folder& f, const std::string& dir) {
  const std::string source = FontFile("Liberation Sans");
  if (source.empty()) return "";
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  const std::string from = "Liberation", to = "Quokkatype";
  std::string from16, to16;
  for (size_t i = 0; i < from.size(); ++i) {
    from16 += std::string(1, '\0') + from[i];
    to16 += std::string(1, '\0') + to[i];
  }
  replace(from, to);
  replace(from16, to16);
  std::filesystem::create_directories(f.Path(dir));
  f.Write(dir + "/quokka.ttf", bytes);
  return f.Path(dir);
}

TEST(Fonts, FontFoldersOfTheJobAndOfTheUserAreSearched) {
  Folder f;
  const std::string dir = RenamedFont(f, "fonts");
  if (dir.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  f.Write("p.svg", TextPage("Quokkatype Sans"));
  Result r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1 --strict");
  EXPECT_NE(r.status, 0) << "not installed yet";
  EXPECT_NE(r.err.find("\"Quokkatype Sans\" is not installed"), std::string::npos) << r.err;
  r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1 --font-dir " + dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");
  const double expected = WidthIn(FontFile("Liberation Sans"), 80);
  EXPECT_NEAR(FirstLineWidth(InkOf(f.Job())), expected, expected * 0.03);

  // The user's own folder: $HOME/.local/share/fonts.
  Folder home;
  RenamedFont(home, ".local/share/fonts");
  const char* keep = std::getenv("HOME");
  const std::string saved = keep ? keep : "";
  setenv("HOME", home.Path("").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1");
  if (keep) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutFeatureWarnings(r.err), "");

  r = f.Print("p.svg", Piece(302, 620, 220) + " --font-dir " + f.Path("no-such-folder"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
}

// A font-family list prints in its first family that is installed, has a substitute or is
// generic; only a list of nothing installed is reported.
TEST(Fonts, AListOfFamiliesPrintsInTheFirstThatCanBeHad) {
  if (FontFile("Liberation Sans").empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  struct Case {
    const char* list;
    const char* err;
  } cases[] = {
      {"Frobnitz Grotesk, Liberation Sans", ""},
      {"Frobnitz Grotesk, Arial", "stamp: Arial: printed with Liberation Sans\n"},
      {"Frobnitz Grotesk, sans-serif", ""},
      {"Frobnitz Grotesk, Quux Antiqua", "stamp: Frobnitz Grotesk: not installed, printed with DejaVu Sans\n"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Write("p.svg", TextPage(std::string(c.list)));
    const Result r = f.Print("p.svg", Piece(302, 620, 220) + " --fence 1");
    EXPECT_EQ(r.status, 0) << c.list << ": " << r.err;
    EXPECT_EQ(WithoutFeatureWarnings(r.err), c.err) << c.list;
  }
}

// An EMF and a WMF that name Arial in their fonts.
TEST(Fonts, MetafileFontNamesFollowTheSameRules) {
  if (FontFile("Liberation Sans").empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  struct Case {
    const char* file;
    bool wide;
  } cases[] = {{"a_rect_text.libreoffice.emf", true}, {"a_rect_text.inkscape-realtext.wmf", false}};
  for (const Case& c : cases) {
    std::ifstream in(std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/" + c.file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string from = "DejaVu Sans", to = std::string("Arial") + std::string(6, '\0');
    if (c.wide) {
      std::string f16, t16;
      for (size_t i = 0; i < from.size(); ++i) {
        f16 += std::string(1, from[i]) + '\0';
        t16 += std::string(1, to[i]) + '\0';
      }
      from = f16;
      to = t16;
    }
    size_t replaced = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++replaced)
      bytes.replace(at, from.size(), to);
    ASSERT_GT(replaced, 0u) << c.file;
    Folder f;
    const std::string name = std::string("arial.") + (c.wide ? "emf" : "wmf");
    f.Write(name, bytes);
    const Result r = f.Print(name, Piece(302, 1000, 1000) + " --fit");
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_EQ(Count(r.err, "stamp: Arial: printed with Liberation Sans\n"), 1u) << c.file << ": " << r.err;
  }
}

}  // namespace
}  // namespace stamp::design_test
