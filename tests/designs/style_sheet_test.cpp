// SVG style sheets printed and read back: which shapes are engraved is decided by the cascade of
// presentation attributes, the sheet's rules (by specificity, then order), style attributes and
// !important.
#include <gtest/gtest.h>

#include "designs/design_fixture.h"

namespace stamp::design_test {
namespace {

constexpr double kPxPerUnit = 0.1 / 25.4 * 302;

std::string Page(const std::string& css, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" viewBox=\"0 0 200 200\">"
         "<style>" + css + "</style>" + body + "</svg>";
}

// Is the middle of the 100 x 100 square at (50, 50) engraved?
bool MiddleEngraved(const Folder& f) {
  return InkOf(f.Job()).At(int(100 * kPxPerUnit), int(100 * kPxPerUnit));
}

struct CascadeCase {
  const char* name;
  const char* css;
  const char* body;   // draws the square at 50,50 of 100 x 100
  bool filled;
};

class Cascade : public ::testing::TestWithParam<CascadeCase> {};

TEST_P(Cascade, DecidesTheFill) {
  const CascadeCase& c = GetParam();
  Folder f;
  // A frame that is always engraved, so the job is never empty.
  f.Write("p.svg", Page(c.css, std::string(c.body) +
                                   "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" style=\"fill:#000\"/>"));
  const Result r = f.Print("p.svg", Piece(302, 220, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(MiddleEngraved(f), c.filled) << c.name << "\n" << r.err;
}

#define SQUARE(attrs) "<rect x=\"50\" y=\"50\" width=\"100\" height=\"100\" " attrs "/>"

INSTANTIATE_TEST_SUITE_P(
    Sheets, Cascade,
    ::testing::Values(
        CascadeCase{"class", ".a{fill:#000}", SQUARE("class=\"a\" fill=\"none\""), true},
        CascadeCase{"class not present", ".a{fill:#000}", SQUARE("class=\"b\" fill=\"none\""), false},
        CascadeCase{"second of two classes", ".b{fill:none}", SQUARE("class=\"a b\""), false},
        CascadeCase{"type", "rect{fill:none}", SQUARE(""), false},
        CascadeCase{"id", "#sq{fill:none}", SQUARE("id=\"sq\""), false},
        CascadeCase{"id beats class", "#sq{fill:#000} .a{fill:none}", SQUARE("id=\"sq\" class=\"a\""), true},
        CascadeCase{"class beats type", ".a{fill:#000} rect{fill:none}", SQUARE("class=\"a\""), true},
        CascadeCase{"later of equal specificity", ".a{fill:none} .b{fill:#000}", SQUARE("class=\"b a\""), true},
        CascadeCase{"attribute equals", "[data-k=\"x\"]{fill:none}", SQUARE("data-k=\"x\""), false},
        CascadeCase{"attribute word", "[data-k~=y]{fill:none}", SQUARE("data-k=\"x y z\""), false},
        CascadeCase{"attribute prefix", "[data-k^=ab]{fill:none}", SQUARE("data-k=\"abc\""), false},
        CascadeCase{"attribute differs", "[data-k=\"x\"]{fill:none}", SQUARE("data-k=\"xx\""), true},
        CascadeCase{"descendant", "g rect{fill:none}", "<g><g>" SQUARE("") "</g></g>", false},
        CascadeCase{"descendant not an ancestor", "g rect{fill:none}", SQUARE(""), true},
        CascadeCase{"child", "g > rect{fill:none}", "<g>" SQUARE("") "</g>", false},
        CascadeCase{"child of a grandparent", "#top > rect{fill:none}", "<g id=\"top\"><g>" SQUARE("") "</g></g>", true},
        CascadeCase{"sheet beats presentation attribute", ".a{fill:none}", SQUARE("class=\"a\" fill=\"#000\""), false},
        CascadeCase{"style attribute beats sheet", ".a{fill:none}", SQUARE("class=\"a\" style=\"fill:#000\""), true},
        CascadeCase{"important beats style attribute", ".a{fill:none!important}", SQUARE("class=\"a\" style=\"fill:#000\""), false},
        CascadeCase{"inherited from a styled group", ".g{fill:none}", "<g class=\"g\">" SQUARE("") "</g>", false},
        CascadeCase{"comment", "/* .a{fill:none} */", SQUARE("class=\"a\""), true},
        CascadeCase{"pseudo-class matches nothing", "rect:hover{fill:none}", SQUARE(""), true},
        CascadeCase{"media block passed over", "@media print{rect{fill:none}}", SQUARE(""), true},
        CascadeCase{"selector list", "circle, .a {fill:none}", SQUARE("class=\"a\""), false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The checked-in page of classes as drawing programs write them: the shapes its rules fill.
TEST(StyleSheet, ThePageOfClassesPrintsAsDrawn) {
  Folder f;
  const std::string page = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/styled_classes.svg";
  const Result r = f.Stamp("print " + page + " -o " + f.Path("job.prn") + " " + Piece(302, 320, 220) + " --fence 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const Ink ink = InkOf(f.Job());
  auto at = [&](double x, double y) { return ink.At(int(x * kPxPerUnit), int(y * kPxPerUnit)); };
  EXPECT_TRUE(at(50, 50)) << "rect.fil1 outweighs .fil1";
  EXPECT_TRUE(at(150, 40)) << ".fil0";
  EXPECT_FALSE(at(250, 50)) << "g .inner outweighs .fil0";
  EXPECT_TRUE(at(212, 50)) << ".str0 strokes it";
  EXPECT_TRUE(at(50, 150)) << "#logo > circle outweighs the fill attribute";
  EXPECT_TRUE(at(150, 150)) << "!important outweighs the style attribute";
  EXPECT_FALSE(at(250, 150)) << "the style attribute outweighs the fill attribute";
}

// Sheets made to be slow or large: a selector of many descendant steps over a deep tree, many
// rules, selectors that are not read. The page prints in bounded time, with one line of skipped
// parts at most.
TEST(StyleSheet, HostileSheetsAreBounded) {
  std::string deep, closing;
  for (int i = 0; i < 200; ++i) {
    deep += "<g>";
    closing += "</g>";
  }
  std::string slow;
  for (int i = 0; i < 30; ++i) slow += "g ";
  slow += "x > rect{fill:none}";
  std::string many;
  for (int i = 0; i < 30000; ++i) many += ".c" + std::to_string(i) + "{fill:none}";
  const std::string cases[] = {
      Page(slow, deep + SQUARE("") + closing),
      Page(many, SQUARE("class=\"c29999\"")),
      Page("[[[{fill:none} rect::{}} { .{}", SQUARE("")),
      Page(std::string(100000, '{'), SQUARE("")),
  };
  for (const std::string& page : cases) {
    Folder f;
    f.Write("h.svg", page);
    const Result r = f.Print("h.svg", Piece(302, 220, 220));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LE(Lines(WithoutFeatureWarnings(r.err)), 2) << r.err;
  }
}

}  // namespace
}  // namespace stamp::design_test
