// stamp print end to end: page scripts through the driver, the job read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

using jobs::Point;

std::vector<std::vector<Point>> Sorted(const jobs::Job& job) {
  std::vector<std::vector<Point>> out;
  for (const jobs::Figure& f : job.figures) out.push_back(f.points);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const Point& p, const Point& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  });
  return out;
}

TEST(Print, TheHeaderOfTheStandardExample) {
  Folder f;
  f.Write("Test.page", "polyline 1 1 5 5\n");
  const Result r = f.Print("Test.page",
                           "--set PrintQuality=1209 --set PaperType=1 --set RasterSpeed=0 --set RasterPower=50 "
                           "--set AutoFocus=1 --set JobType=2 --set Compression=7");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected =
      "\033%-12345X@PJL JOB NAME=Test \r\n\033E@PJL ENTER LANGUAGE=PCL \r\n\033&y1A\033&l0U\033&l0Z\033&u1200D"
      "\033*p0X\033*p0Y\033*t1200R\033*r0F\033&y050P\033&z025S\033*r10276T\033*r13299S\033*r1A\033*b7M";
  const std::string job = f.Read("job.prn");
  EXPECT_EQ(job.substr(0, expected.size()), expected);
  EXPECT_EQ(job.substr(job.size() - 23), "\033E\033%-12345X@PJL EOJ \r\n ");
  EXPECT_NE(r.err.find("a fence is added 1.0 mm around the drawing"), std::string::npos)
      << "Fenced is on and nothing closed was drawn: " << r.err;
}

// A fence and one black polygon: rows only inside the fence; the polygon at level 0, widened by one
// pixel, then shoulder levels rising to the full background level.
TEST(Print, RowsOnlyInsideTheFenceWithShouldersAroundThePolygon) {
  Folder f;
  f.Write("p.page",
          "brush hollow\n"
          "rectangle 100 80 600 400\n"
          "pen null 0 #000000\n"
          "brush solid #000000\n"
          "polygon alt 250 150 450 150 350 330\n");
  const Result r = f.Print("p.page", Piece(302, 600, 400));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const jobs::Job job = f.Job();
  ASSERT_EQ(job.header.rasterWidth, 713);
  EXPECT_EQ(job.raster.firstRow, 80);
  EXPECT_EQ(job.raster.lastRow, 400);
  EXPECT_EQ(job.raster.rows, 321u);
  std::vector<std::vector<int>> level(476, std::vector<int>(713, -1));
  for (const jobs::RasterRow& row : job.rows)
    for (const jobs::RasterSpan& s : row.spans) {
      EXPECT_GE(s.column, 100);
      EXPECT_LE(s.End(), 600);
      for (size_t i = 0; i < s.levels.size(); ++i) {
        EXPECT_LE(s.levels[i], 50);
        level[size_t(row.row)][size_t(s.column) + i] = s.levels[i];
      }
    }
  EXPECT_EQ(level[200][350], 0) << "inside the polygon";
  EXPECT_EQ(level[100][350], 50) << "far from it";
  // Row 240 meets the polygon's left edge at x = 300: widening, then rising shoulders.
  EXPECT_EQ(level[240][300], 0);
  EXPECT_EQ(level[240][299], 0) << "one pixel of widening";
  bool between = false;
  for (int x = 298; x > 270; --x) {
    EXPECT_GE(level[240][size_t(x)], level[240][size_t(x) + 1]) << "x " << x;
    between = between || (level[240][size_t(x)] > 0 && level[240][size_t(x)] < 50);
  }
  EXPECT_TRUE(between) << "shoulder levels between 0 and the full level";
  EXPECT_EQ(level[240][270], 50);
}

// The vector part of the cutting example, the fence drawn around the rectangle and the line.
TEST(Print, TheVectorPartOfTheCuttingExample) {
  Folder f;
  f.Write("v.page",
          "brush hollow\n"
          "rectangle 1 1 120 60\n"
          "rectangle 5 5 50 40\n"
          "polyline 60 5 90 5\n");
  const Result r = f.Print("v.page", Piece(161, 947, 758) + " --set VectorPower=50 --set VectorSpeed=50 "
                                                            "--set VectorRate=50 --set AutoRate=0 --set JobType=2");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string tail =
      "\033*rC\033&y050R\033%1BIN;YP050;ZS050;IP0,0,600,480;SC;SP1;PA;YP050;ZS050;"
      "PU5,5;PD50,5,50,40,5,40,5,5PU60,5;PD90,5\033E\033%-12345X@PJL EOJ \r\n ";
  const std::string job = f.Read("job.prn");
  ASSERT_GE(job.size(), tail.size());
  EXPECT_EQ(job.substr(job.size() - tail.size()), tail);
}

// A page of five bands at 1209 pixels per inch: figures across band boundaries come out once.
TEST(Print, APageTallerThanOneBandGivesEveryFigureOnce) {
  Folder f;
  f.Write("tall.page",
          "brush hollow\n"
          "rectangle 10 10 20 20\n"
          "polyline 100 1700 300 1800\n"
          "rectangle 400 3500 600 3600\n"
          "polyline 700 5200 900 5300 700 5400 700 5200\n"
          "polyline 1000 100 1000 7000\n"
          "polyline 1200 4000 1300 4100\n"
          "polyline 1400 7050 1500 7100\n");
  const Result r = f.Print("tall.page", Piece(1209, 1000, 1500) + " --no-fence");
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job(false);
  EXPECT_EQ(job.header.rasterHeight, 7139);
  const std::vector<std::vector<Point>> expected = {
      {{1000, 100}, {1000, 7000}},
      {{100, 1700}, {300, 1800}},
      {{400, 3500}, {600, 3500}, {600, 3600}, {400, 3600}, {400, 3500}},
      {{1200, 4000}, {1300, 4100}},
      {{700, 5200}, {900, 5300}, {700, 5400}, {700, 5200}},
      {{1400, 7050}, {1500, 7100}},
  };
  EXPECT_EQ(Sorted(job), expected);
}

struct JobTypeCase {
  int jobType;
  bool raster;
  size_t figures;
  bool polygonEngraved;
};

class JobTypes : public ::testing::TestWithParam<JobTypeCase> {};

TEST_P(JobTypes, EachGivesWhatItsCapabilitiesAnnounce) {
  Folder f;
  f.Write("win.ini", "[Rubber]\nFenced=0\n");
  f.Write("t.page",
          "brush hollow\n"
          "rectangle 20 20 300 200\n"
          "polyline 40 180 280 180\n"
          "pen null 0 #000000\n"
          "brush solid #000000\n"
          "polygon alt 100 50 200 50 150 150\n");
  const Result r = f.Print("t.page", Piece(161, 600, 400) + " --set JobType=" + std::to_string(GetParam().jobType));
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job();
  EXPECT_EQ(job.header.hasRaster, GetParam().raster);
  EXPECT_EQ(job.figures.size(), GetParam().figures);
  if (!GetParam().raster) {
    EXPECT_EQ(job.raster.rows, 0u);
    return;
  }
  EXPECT_EQ(job.raster.rows, uint64_t(job.header.rasterHeight)) << "unfenced: every row";
  auto at = [&](int x, int y) {
    for (const jobs::RasterRow& row : job.rows)
      if (row.row == y)
        for (const jobs::RasterSpan& s : row.spans)
          if (x >= s.column && x < s.End()) return int(s.levels[size_t(x - s.column)]);
    return -1;
  };
  EXPECT_EQ(at(150, 100) == 0, GetParam().polygonEngraved);
  // Without lines and rectangles (job type 0) the rectangle's outline is engraved instead of cut.
  EXPECT_EQ(at(20, 100) == 0, GetParam().jobType == 0);
}

INSTANTIATE_TEST_SUITE_P(Print, JobTypes,
                         ::testing::Values(JobTypeCase{0, true, 0, true}, JobTypeCase{1, false, 1, false},
                                           JobTypeCase{2, true, 1, true}),
                         [](const ::testing::TestParamInfo<JobTypeCase>& i) {
                           return "JobType" + std::to_string(i.param.jobType);
                         });

TEST(Print, StandardOutputCarriesTheSameJob) {
  Folder f;
  f.Write("s.page", "brush hollow\nrectangle 10 10 100 80\npen null 0 #000000\nbrush solid #000000\nellipse 20 20 60 60\n");
  ASSERT_EQ(f.Print("s.page", Piece(161, 600, 400)).status, 0);
  const Result r = f.Stamp("print " + f.Path("s.page") + " -o - " + Piece(161, 600, 400));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f.Read("job.prn"));
  EXPECT_GT(r.out.size(), 1000u);
}

// --mirror turns the drawing over in its own place: x becomes left + right - x for the drawing's
// bounds, so the mirrored stamp lies on the same rubber.
TEST(Print, MirrorTurnsCutsAndRasterOverInTheirPlace) {
  Folder f;
  f.Write("win.ini", "[Rubber]\nFenced=0\n");
  f.Write("m.page", "polyline 110 10 150 30\npen null 0 #000000\nbrush solid #000000\nrectangle 100 100 140 120\n");
  const Result r = f.Print("m.page", Piece(161, 600, 400) + " --mirror --set Stamp.Bits=0 --set Stamp.Shoulders=0");
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job();
  // The bounds: columns 100 (the fill's left) to 150 (the line's end pixel), so left + right = 251.
  const int axis = 100 + 151;
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<Point>{{axis - 110, 10}, {axis - 150, 30}}));
  bool seen = false;
  for (const jobs::RasterRow& row : job.rows)
    if (row.row == 110) {
      ASSERT_EQ(row.spans.size(), 1u);
      const auto& levels = row.spans[0].levels;
      // The fill's columns 100 .. 139 become axis - 1 - x: 111 .. 150.
      for (int x = 0; x < int(levels.size()); ++x)
        EXPECT_EQ(levels[size_t(x)] == 0, x >= axis - 140 && x <= axis - 101) << "x " << x;
      seen = true;
    }
  EXPECT_TRUE(seen);
}

// --fence and --cut around a drawing that has neither: the cut outline lies MM around the drawing,
// the fence outside it, so every row from the drawing out to the fence is engraved and the cut
// goes through engraved rubber; the cut outline is the only figure cut.
TEST(Print, FenceAndCutOptionsFrameTheDrawing) {
  Folder f;
  f.Write("e.page", "pen null 0 #000000\nbrush solid #000000\nellipse 200 150 400 300\n");
  Result r = f.Print("e.page", Piece(302, 600, 400));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("a fence is added 1.0 mm"), std::string::npos) << r.err;
  // 1 mm is 12 pixels at 302 per inch.
  EXPECT_EQ(f.Job(false).raster.firstRow, 150 - 12);
  EXPECT_EQ(f.Job(false).raster.lastRow, 299 + 12);

  r = f.Print("e.page", Piece(302, 600, 400) + " --fence 2 --cut 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const jobs::Job job = f.Job();
  // The cut 12 pixels around the ellipse's box (200 .. 399, 150 .. 299), the fence 24 beyond it.
  EXPECT_EQ(job.raster.firstRow, 150 - 12 - 24);
  EXPECT_EQ(job.raster.lastRow, 299 + 12 + 24);
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points,
            (std::vector<Point>{{188, 138}, {411, 138}, {411, 311}, {188, 311}, {188, 138}}));
}

// --fit shrinks a drawing larger than the piece to it, at the piece's corner, and says by how
// much; a drawing that fits is left as it is.
TEST(Print, FitShrinksALargeDrawingOnly) {
  Folder f;
  f.Write("big.page", "polyline 10 10 800 10 800 400 10 400 10 10\npolyline 100 100 700 100\n");
  Result r = f.Print("big.page", Piece(161, 600, 400));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("larger than the piece"), std::string::npos) << r.err;
  EXPECT_FALSE(f.Exists("job.prn"));

  r = f.Print("big.page", Piece(161, 600, 400) + " --fit");
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job(false);
  const int w = job.header.rasterWidth, h = job.header.rasterHeight;   // 380 x 253
  // The outline (791 x 391 pixels, its end pixels included) fills the piece less a pixel a side.
  const double scale = std::min((w - 2) / 791.0, (h - 2) / 391.0);
  char percent[32];
  std::snprintf(percent, sizeof percent, "shrunk to %.1f%%", scale * 100);
  EXPECT_NE(r.err.find(percent), std::string::npos) << r.err;
  ASSERT_EQ(job.figures.size(), 1u) << "the closed outline is the fence";
  const std::vector<Point>& line = job.figures[0].points;
  ASSERT_EQ(line.size(), 2u);
  EXPECT_NEAR(line[1].x - line[0].x, 600 * scale, 1.5);
  EXPECT_NEAR(line[0].x, 90 * scale, 1.5) << "the outline's left edge at the piece's";
  EXPECT_NEAR(line[0].y, 90 * scale, 1.5);

  f.Write("small.page", "polyline 10 10 30 10 30 20 10 20 10 10\npolyline 15 15 25 15\n");
  r = f.Print("small.page", Piece(161, 600, 400) + " --fit");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("not scaled"), std::string::npos) << r.err;
  EXPECT_EQ(f.Job(false).figures[0].points, (std::vector<Point>{{15, 15}, {25, 15}}));
}

// An image page: the image at its own resolution (the logo: 160 pixels at 600 per inch), its
// top-left corner at the piece's, or centred with --center.
TEST(Print, AnImagePageIsPlacedAtThePiecesCornerAtItsOwnResolution) {
  Folder f;
  f.Write("win.ini", "[Rubber]\nFenced=0\n");
  for (const bool centre : {false, true}) {
    SCOPED_TRACE(centre ? "--center" : "corner");
    const Result r = f.Stamp("print " + std::string(STAMP_SOURCE_DIR) + "/examples/logo.png -o " + f.Path("job.prn") +
                             " " + Piece(302, 600, 400) + " --set Stamp.Bits=0 --set Stamp.Shoulders=0" +
                             (centre ? " --center" : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    const jobs::Job job = f.Job();
    EXPECT_EQ(job.header.jobName, "logo");
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (const jobs::RasterRow& row : job.rows)
      for (const jobs::RasterSpan& s : row.spans)
        for (size_t i = 0; i < s.levels.size(); ++i)
          if (s.levels[i] == 0) {
            left = std::min(left, s.column + int(i));
            right = std::max(right, s.column + int(i) + 1);
            top = std::min(top, row.row);
            bottom = std::max(bottom, row.row + 1);
          }
    // 160 pixels at 600 per inch are 80.5 pixels at 302; the ring reaches near the image's edge.
    EXPECT_NEAR(right - left, 80.5 * 152 / 160, 3);
    const double cx = centre ? 713 / 2.0 : 80.5 / 2, cy = centre ? 475 / 2.0 : 80.5 / 2;
    EXPECT_NEAR((left + right) / 2.0, cx, 1.5);
    EXPECT_NEAR((top + bottom) / 2.0, cy, 1.5);
  }
}

TEST(Print, PresetsAndSettingsOnTheCommandLine) {
  Folder f;
  f.Write("x.page", "polyline 1 1 5 5\n");
  ASSERT_EQ(f.Stamp("settings set RasterPower=80").status, 0);
  ASSERT_EQ(f.Stamp("presets save Strong").status, 0);
  ASSERT_EQ(f.Stamp("presets save Weak").status, 0);               // now the preset in use
  ASSERT_EQ(f.Stamp("settings set RasterPower=30").status, 0);      // Weak's
  ASSERT_EQ(f.Print("x.page", "--preset Strong").status, 0);
  EXPECT_EQ(f.Job(false).header.rasterPower, 80);
  ASSERT_EQ(f.Print("x.page", "--set RasterPower=45").status, 0);
  EXPECT_EQ(f.Job(false).header.rasterPower, 45);
  ASSERT_EQ(f.Print("x.page").status, 0);
  EXPECT_EQ(f.Job(false).header.rasterPower, 30) << "--set changes nothing kept";

  const Result none = f.Print("x.page", "--preset Nope");
  EXPECT_NE(none.status, 0);
  EXPECT_EQ(none.err, "stamp: no preset named \"Nope\"\n");
  const Result wild = f.Print("x.page", "--set RasterPower=500");
  EXPECT_NE(wild.status, 0);
  EXPECT_NE(wild.err.find("RasterPower=500 cannot be printed"), std::string::npos) << wild.err;
}

TEST(Print, ADestinationThatCannotBeWrittenFails) {
  Folder f;
  f.Write("x.page", "polyline 1 1 5 5\n");
  const Result r = f.Stamp("print " + f.Path("x.page") + " -o " + f.Path("missing/dir/job.prn"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("missing/dir"), std::string::npos) << r.err;
  const Result both = f.Stamp("print " + f.Path("x.page") + " -o job.prn --port LPT1:");
  EXPECT_NE(both.status, 0);
  const Result neither = f.Stamp("print " + f.Path("x.page"));
  EXPECT_NE(neither.status, 0);
  EXPECT_NE(neither.err.find("no destination"), std::string::npos);
}

}  // namespace
}  // namespace stamp::print_test
