// The page script reader: what it takes, and the line and column of what it refuses.
#include <gtest/gtest.h>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

// Covers the accepted forms in one script, so each call is found by its index in s.calls. Comment
// and blank lines add no call but still count as lines: the 13 lines give 11 calls, and a line
// inserted into the text shifts every later line number checked below.
TEST(Script, ReadsEveryCallWithCommentsColoursAndStrings) {
  const std::string text =
      "# a comment line\n"
      "pen dash 3 #FF0000   # a comment after a call\n"
      "brush hatch 4 #00ff00\n"
      "brush hollow\n"
      "rop2 7\n"
      "polyline 1 2 3 4 -5 6\n"
      "   \n"
      "rectangle 5 5 50 40\n"
      "polygon wind 0 0 10 0 5 8\n"
      "ellipse 1 1 9 9\n"
      "pixel 3 4 #000000\n"
      "text 10 20 30 \"Say \\\"hi\\\" \\\\ Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\" \"DejaVu Serif\"\n"
      "text 1 2 12 \"x\" Sans\n";
  Script s;
  std::string error;
  ASSERT_TRUE(ParsePageScript(text, "p.page", ".", s, error)) << error;
  // Has to stop the test on failure, because the checks below index up to calls[10].
  ASSERT_EQ(s.calls.size(), 11u);
  using Op = ScriptCall::Op;
  EXPECT_EQ(s.calls[0].op, Op::Pen);
  EXPECT_EQ(s.calls[0].style, host::PS_DASH);
  EXPECT_EQ(s.calls[0].numbers, std::vector<int32_t>{3});
  EXPECT_EQ(s.calls[0].colour, host::Rgb(255, 0, 0));
  EXPECT_EQ(s.calls[0].line, 2);
  EXPECT_EQ(s.calls[1].style, host::BS_HATCHED);
  EXPECT_EQ(s.calls[1].hatch, 4);
  EXPECT_EQ(s.calls[1].colour, host::Rgb(0, 255, 0));
  EXPECT_EQ(s.calls[2].style, host::BS_HOLLOW);
  EXPECT_EQ(s.calls[4].numbers, (std::vector<int32_t>{1, 2, 3, 4, -5, 6}));
  EXPECT_EQ(s.calls[5].line, 8);
  EXPECT_EQ(s.calls[6].style, host::dc::WINDING);
  // Escaped quotes and backslashes are resolved and UTF-8 becomes one byte per character: C3 BC
  // turns into FC, C3 9F into DF, and E2 82 AC into 80.
  EXPECT_EQ(s.calls[9].text, "Say \"hi\" \\ Gr\xFC\xDF \x80") << "Windows-1252 bytes";
  EXPECT_EQ(s.calls[9].face, "DejaVu Serif");
  EXPECT_EQ(s.calls[10].face, "Sans");
}

struct Bad {
  const char* text;
  const char* error;   // the whole line, after "p.page:"
};

class ScriptErrors : public ::testing::TestWithParam<Bad> {};

// Compares the full message, so any change to its wording or to the column count fails here.
TEST_P(ScriptErrors, NameTheLineAndColumn) {
  Script s;
  std::string error;
  EXPECT_FALSE(ParsePageScript(GetParam().text, "p.page", ".", s, error));
  EXPECT_EQ(error, std::string("p.page:") + GetParam().error);
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Columns count from 1, and a missing argument is reported one past the last character: "polyline
// 1 2" is 12 characters long, hence 1:13. In "pixel 1 2 #12345" the five digits make no colour, so
// the # starts a comment and the line counts as ended at column 11.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    ::testing::Values(
        Bad{"circle 1 2 3", "1:1: unknown call 'circle'"},
        Bad{"\n  rectangle 1 2 3", "2:18: expected y1 at the end of the line"},
        Bad{"rectangle 1 two 3 4", "1:13: expected y0 (a whole number), found 'two'"},
        Bad{"pixel 1 40000 #000000", "1:9: a y coordinate 40000 is out of range (-32768 to 32767)"},
        Bad{"pixel 1 2 #12345", "1:11: expected a colour #RRGGBB at the end of the line"},
        Bad{"pixel 1 2 red", "1:11: expected a colour #RRGGBB, found 'red'"},
        Bad{"pen thick 1 #000000", "1:5: expected a pen style (solid|dash|dot|dashdot|dashdotdot|null), found 'thick'"},
        Bad{"brush hatch 6 #000000", "1:13: a hatch style 6 is out of range (0 to 5)"},
        Bad{"rop2 0", "1:6: a raster operation 0 is out of range (1 to 16)"},
        Bad{"polyline 1 2", "1:13: expected at least 2 points (X Y pairs)"},
        Bad{"polyline 1 2 3", "1:15: expected a y coordinate at the end of the line"},
        Bad{"polygon alt 0 0 1 1", "1:20: expected at least 3 points (X Y pairs)"},
        Bad{"ellipse 1 2 3 4 5", "1:17: unexpected '5' after the call's arguments"},
        Bad{"text 1 2 10 \"open", "1:13: the string has no closing quote"},
        Bad{"text 1 2 10 \"a\\nb\"", "1:15: unknown escape in a string (only \\\" and \\\\ are known)"},
        Bad{"text 1 2 10 plain", "1:13: expected the text in double quotes, found 'plain'"},
        Bad{"text 1 2 10 \"\xE6\x97\xA5\"", "1:14: a character of the text is not in the Windows-1252 code page"},
        Bad{"text 1 2 0 \"a\"", "1:10: a text size 0 is out of range (1 to 8192)"},
        Bad{"image 1 2 3 4 missing.png", "1:15: image missing.png: cannot open: No such file or directory"}));

// A # with six hex digits is a colour only where a call expects one; at the start of a line it
// opens a comment.
TEST(Script, ACommentLineThatLooksLikeAColourIsAComment) {
  Script s;
  std::string error;
  EXPECT_TRUE(ParsePageScript("#000000\n  # indented\n", "p.page", ".", s, error)) << error;
  EXPECT_TRUE(s.calls.empty());
}

TEST(Cp1252, MapsWhatTheCodePageHasAndRefusesTheRest) {
  std::string out;
  // A value no case yields, so the later check on 2 proves that the call set it.
  size_t bad = 99;
  EXPECT_TRUE(Utf8ToCp1252("A\xE2\x82\xAC\xC5\xA0\xC3\xBF", out, bad));
  EXPECT_EQ(out, "A\x80\x8A\xFF");
  EXPECT_FALSE(Utf8ToCp1252("ab\xC4\x80", out, bad)) << "U+0100 is not in the code page";
  // Offset 2 is where the refused character starts, after the two bytes of "ab".
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(Utf8ToCp1252("\xC3", out, bad)) << "a truncated sequence";
  // 80 is the euro sign in Windows-1252, but the input is read as UTF-8, so the byte is not passed
  // through.
  EXPECT_FALSE(Utf8ToCp1252("\x80", out, bad)) << "a stray continuation byte";
}

}  // namespace
}  // namespace stamp::pages
