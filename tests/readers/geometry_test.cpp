// The drawing layer's geometry: stroke outlines against the distance they stand for, dashes,
// curves within their tolerance, the cut rule's text.
#include <gtest/gtest.h>

#include <cmath>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

// The winding number of the contours at p (each contour closed).
int Winding(const Figures& contours, PointD p) {
  int w = 0;
  for (const Figure& f : contours) {
    const auto& pts = f.points;
    for (size_t i = 0; i < pts.size(); ++i) {
      // The modulo joins the last point back to the first.
      const PointD a = pts[i], b = pts[(i + 1) % pts.size()];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      // Each side counts its lower y end and not its upper, so a ray through a shared vertex is
      // counted once and horizontal sides never count. For a square from (0,0) to (10,10) listed
      // by way of (10,0), the point (5,5) meets the side at x = 10 with cross = 50, and the result
      // is 1.
      if (a.y <= p.y && b.y > p.y && cross > 0) ++w;
      if (a.y > p.y && b.y <= p.y && cross < 0) --w;
    }
  }
  return w;
}

double SegmentDistance(PointD p, PointD a, PointD b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment of no length would divide by zero, so t stays 0 and the distance is to its single
  // point.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  // Keeps the nearest point on the segment. From (0,0) to (10,0), the point (13,4) gives t = 1.3,
  // clamped to 1, and a distance of 5.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Takes the line as open. With fewer than two points there is no segment and the result stays
// 1e300.
double Distance(PointD p, const std::vector<PointD>& line) {
  double d = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, SegmentDistance(p, line[i], line[i + 1]));
  return d;
}

// The shoelace sum, signed by direction: (0,0), (10,0), (10,10), (0,10) gives +100, and the
// reverse order -100.
double Area(const Figure& f) {
  double a = 0;
  for (size_t i = 0; i < f.points.size(); ++i) {
    const PointD p = f.points[i], q = f.points[(i + 1) % f.points.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// A round-joined, round-capped stroke covers exactly the points within half its width of the
// line: sample a grid and compare, allowing the flattening tolerance at the edge.
TEST(WidenFigures, RoundStrokeIsThePointsWithinHalfTheWidth) {
  // The last segment is about 1.1 long, shorter than the half width of 2, and turns back by about
  // 120 degrees, so the pieces of the outline overlap heavily.
  const std::vector<PointD> line{{0, 0}, {20, 0}, {20, 15}, {5, 25}, {6, 25.5}};
  const double width = 4, tol = 0.05;
  const Figures outline = WidenFigures({Figure{line, false}}, StrokeShape{width, LineCap::Round, LineJoin::Round, 10}, tol);
  ASSERT_FALSE(outline.empty());
  // Overlapping pieces that turn the same way add their windings. Opposite ones could cancel to 0
  // and leave a hole in the stroke.
  for (const Figure& f : outline) EXPECT_GT(Area(f), 0) << "every piece turns the same way";
  int checked = 0;
  for (double y = -4; y <= 30; y += 0.37)
    for (double x = -4; x <= 26; x += 0.41) {
      const double d = Distance(PointD{x, y}, line);
      // Flattened arcs may miss the true circle by the tolerance, so samples within 0.1 of the
      // edge prove nothing.
      if (std::fabs(d - width / 2) < 2 * tol) continue;   // the edge itself
      EXPECT_EQ(Winding(outline, PointD{x, y}) != 0, d < width / 2) << x << "," << y << " d=" << d;
      ++checked;
    }
  // The grid has about 6800 samples. This makes sure that the skip above has not emptied the test.
  EXPECT_GT(checked, 5000);
}

struct JoinCase {
  LineJoin join;
  double miterLimit;
  bool cornerCovered;   // the outer corner of a right angle (h, -h) off the vertex
};

class Joins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Joins, OuterCornerOfARightAngle) {
  // Along x, then down y (y grows downward): the outer side of the turn is up and right.
  const Figures outline = WidenFigures({Figure{{{0, 0}, {10, 0}, {10, 10}}, false}},
                                       StrokeShape{2, LineCap::Butt, GetParam().join, GetParam().miterLimit}, 0.01);
  // With a half width of 1 the mitre's tip is (11,-1), and this point lies just inside it. It is
  // 1.27 from the vertex, outside a round join, and also beyond the bevel from (10,-1) to (11,0).
  EXPECT_EQ(Winding(outline, PointD{10.9, -0.9}) != 0, GetParam().cornerCovered);
  EXPECT_NE(Winding(outline, PointD{10.3, -0.3}), 0) << "every join fills the gap near the vertex";
  EXPECT_EQ(Winding(outline, PointD{-0.1, 0}), 0) << "a butt cap ends at the end point";
}

// A right angle has a miter ratio of about 1.41, so a limit of 4 keeps the point and 1.2 cuts it
// off.
INSTANTIATE_TEST_SUITE_P(All, Joins,
                         ::testing::Values(JoinCase{LineJoin::Miter, 4, true}, JoinCase{LineJoin::Miter, 1.2, false},
                                           JoinCase{LineJoin::Bevel, 10, false}, JoinCase{LineJoin::Round, 10, false}));

TEST(WidenFigures, ClosedFigureHasNoCapsAndAJoinAtItsStart) {
  const Figures outline = WidenFigures({Figure{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}},
                                       StrokeShape{2, LineCap::Square, LineJoin::Miter, 10}, 0.01);
  EXPECT_NE(Winding(outline, PointD{-0.9, -0.9}), 0) << "the corner at the first point is joined";
  // The centre is 5 away from each side, far beyond the half width of 1.
  EXPECT_EQ(Winding(outline, PointD{5, 5}), 0) << "the inside stays open";
  EXPECT_EQ(Winding(outline, PointD{-1.5, 0}), 0) << "no square cap on a closed figure";
}

TEST(WidenFigures, PointsAndBadInput) {
  // A single point with round caps becomes a disc of radius 1 around (3,3), so x = 3.9 is inside
  // and 4.1 outside.
  const Figures dot = WidenFigures({Figure{{{3, 3}}, false}}, StrokeShape{2, LineCap::Round, LineJoin::Round, 4}, 0.01);
  EXPECT_NE(Winding(dot, PointD{3.9, 3}), 0);
  EXPECT_EQ(Winding(dot, PointD{4.1, 3}), 0);
  // A butt cap adds no length, so a lone point has nothing to cover. A zero width and a NaN
  // coordinate must also give an empty result.
  EXPECT_TRUE(WidenFigures({Figure{{{3, 3}}, false}}, StrokeShape{2, LineCap::Butt, LineJoin::Round, 4}, 0.01).empty());
  EXPECT_TRUE(WidenFigures({Figure{{{0, 0}, {1, 1}}, false}}, StrokeShape{0, LineCap::Butt, LineJoin::Round, 4}, 0.01).empty());
  EXPECT_TRUE(WidenFigures({Figure{{{0, 0}, {NAN, 1}}, false}}, StrokeShape{1, LineCap::Butt, LineJoin::Round, 4}, 0.01).empty());
}

TEST(Dashes, CutAlongTheFigureFromTheOffset) {
  const Figures line{Figure{{{0, 0}, {10, 0}}, false}};
  // The offset uses up 1 of the first dash's 3 units, so the first piece is only 2 long.
  const Figures d = ApplyDashes(line, {3, 1}, 1);
  // offset 1 into "3 on, 1 off": on 0..2, off 2..3, on 3..6, off 6..7, on 7..10
  ASSERT_EQ(d.size(), 3u);
  EXPECT_DOUBLE_EQ(d[0].points.front().x, 0);
  EXPECT_DOUBLE_EQ(d[0].points.back().x, 2);
  EXPECT_DOUBLE_EQ(d[1].points.front().x, 3);
  EXPECT_DOUBLE_EQ(d[1].points.back().x, 6);
  EXPECT_DOUBLE_EQ(d[2].points.front().x, 7);
  EXPECT_DOUBLE_EQ(d[2].points.back().x, 10);
}

TEST(Dashes, TurnCornersRunThroughTheClosingSideAndRepeatOddPatterns) {
  const Figures square{Figure{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true}};
  // The way round is 16 long: on from 0 to 6, off to 12, then on until the figure ends at 16.
  // Distance 6 is (4,2) and distance 12 is (0,4), where the closing side begins.
  const Figures d = ApplyDashes(square, {6}, 0);   // taken as 6 on, 6 off
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].points.size(), 3u) << "the first dash turns the corner at (4,0)";
  EXPECT_DOUBLE_EQ(d[0].points.back().y, 2);
  EXPECT_DOUBLE_EQ(d[1].points.front().x, 0) << "the second starts on the closing side";
  EXPECT_DOUBLE_EQ(d[1].points.front().y, 4);
  EXPECT_DOUBLE_EQ(d[1].points.back().y, 0) << "and runs to the first point";
}

TEST(Dashes, PatternsThatCannotDashLeaveTheFigureWhole) {
  const Figures line{Figure{{{0, 0}, {1e6, 0}}, false}};
  // A pattern whose lengths add up to nothing would never advance along the line.
  EXPECT_EQ(ApplyDashes(line, {0, 0}, 0).size(), 1u);
  EXPECT_EQ(ApplyDashes(line, {1, -1}, 0).size(), 1u);
  // A period of 0.002 on a line of 1,000,000 would mean 500 million dashes, so the line comes back
  // whole.
  EXPECT_EQ(ApplyDashes(line, {0.001, 0.001}, 0).size(), 1u) << "too many pieces";
  // With 0 on and 2 off, a line of 5 has dots at 0, 2 and 4.
  const Figures dots = ApplyDashes(Figures{Figure{{{0, 0}, {5, 0}}, false}}, {0, 2}, 0);
  ASSERT_EQ(dots.size(), 3u) << "dashes of no length are points";
  for (const Figure& f : dots) EXPECT_EQ(f.points.front().x, f.points.back().x);
}

TEST(Curves, CubicStaysWithinTheTolerance) {
  const PointD p0{0, 0}, p1{30, 80}, p2{70, -40}, p3{100, 20};
  std::vector<PointD> pts{p0};
  FlattenCubic(p0, p1, p2, p3, 0.1, pts);
  // The end must be exact, not merely near, so that whatever follows the curve starts on the same
  // point.
  EXPECT_EQ(pts.back().x, p3.x);
  for (int i = 0; i <= 400; ++i) {
    const double t = i / 400.0, u = 1 - t;
    // The cubic evaluated directly at 401 parameters, independently of the flattening, and
    // measured against the polyline.
    const PointD c{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                   u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
    EXPECT_LE(Distance(c, pts), 0.1);
  }
  std::vector<PointD> huge{p0};
  // Control points this far out with so fine a tolerance would call for an enormous number of
  // steps, so the count needs a cap.
  FlattenCubic(p0, PointD{1e300, 0}, PointD{-1e300, 0}, p3, 1e-9, huge);
  EXPECT_LE(huge.size(), 5000u) << "steps are bounded";
}

TEST(Curves, MetafileArcsRunCounterClockwiseOnThePage) {
  // From the right (t = 0) a quarter turn counter-clockwise on a y-down page goes up.
  std::vector<PointD> pts;
  // The arc runs from (10,5) to (5,0). On a y-down page the top of the box is the smaller y.
  BoxArc(RectD{0, 0, 10, 10}, 0, 3.14159265358979 / 2, 0.01, pts, true);
  EXPECT_NEAR(pts.front().x, 10, 1e-9);
  EXPECT_NEAR(pts.back().x, 5, 1e-9);
  EXPECT_NEAR(pts.back().y, 0, 1e-9);
  // The point lies straight above the centre (5,5), so its angle is a quarter turn, however far
  // outside the box it is.
  EXPECT_NEAR(RadialAngle(RectD{0, 0, 10, 10}, PointD{5, -20}), 3.14159265358979 / 2, 1e-9);
}

struct CutText {
  const char* text;
  bool ok;
  CutRule::Kind kind;
  // Red is in the low byte, so #00a0ff is expected as 0xFFA000.
  COLORREF colour;
};

class CutRules : public ::testing::TestWithParam<CutText> {};

TEST_P(CutRules, Parse) {
  CutRule rule;
  std::string error;
  EXPECT_EQ(ParseCutRule(GetParam().text, rule, error), GetParam().ok) << error;
  if (!GetParam().ok) {
    // A rejected text must name the option in its error. The rule's content is not checked in that
    // case.
    EXPECT_NE(error.find("--cuts"), std::string::npos);
    return;
  }
  EXPECT_EQ(rule.kind, GetParam().kind);
  EXPECT_EQ(rule.colour, GetParam().colour);
}

// ALL and the lower-case hex digits show that case does not matter. The rejected texts include one
// digit too few, a non-hex digit, a colour name and nothing at all.
INSTANTIATE_TEST_SUITE_P(
    All, CutRules,
    ::testing::Values(CutText{"hairlines", true, CutRule::Kind::Hairlines, 0}, CutText{"ALL", true, CutRule::Kind::All, 0},
                      CutText{"none", true, CutRule::Kind::None, 0},
                      CutText{"#FF0000", true, CutRule::Kind::Colour, 0x0000FF},
                      CutText{"#00a0ff", true, CutRule::Kind::Colour, 0xFFA000}, CutText{"#12345", false, {}, 0},
                      CutText{"#12345g", false, {}, 0}, CutText{"red", false, {}, 0}, CutText{"", false, {}, 0}));

TEST(Charset, UnicodeToWindows1252KeepsOneByteACharacter) {
  EXPECT_EQ(Utf16ToWindows1252(u"Gr\u00FC\u00DF \u20AC \u4E2D"), "Gr\xFC\xDF \x80 ?");
  // A character outside the basic plane is two UTF-16 units, and each becomes its own question
  // mark.
  EXPECT_EQ(Utf16ToWindows1252(std::u16string{u'a', char16_t(0xD83D), char16_t(0xDE00)}), "a??");
  EXPECT_EQ(Utf8ToWindows1252("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"), "Gr\xFC\xDF \x80");
  // The literal is split because \xFF would otherwise take the b as another hex digit. The stray
  // byte gives one question mark, and the cut-off sequence one for each of its two bytes.
  EXPECT_EQ(Utf8ToWindows1252("a\xFF" "b\xE2\x82"), "a?b??");
}

}  // namespace
}  // namespace stamp::pages
