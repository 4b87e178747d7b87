// The preview that explains itself: the piece framed by a title, millimetre scales, its outline
// and a legend whose swatches are where the layout puts them; --as-print draws the printed face;
// the scale is bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/job_text.h"
#include "jobs/jobs.h"
#include "jobs/png_picture.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

constexpr int kWidth = 600, kHeight = 400;

// The level of pixel (x, y) of the fixture job, or -1 where no row writes it: rows 20..379 are
// written from column 30 to 569; a black block at columns 100..199 of rows 100..199, a bar at
// columns 400..409 of rows 50..349, a shoulder ramp right of the block, background 50 elsewhere.
int FixtureLevel(int x, int y) {
  if (y < 20 || y >= 380 || x < 30 || x >= 570) return -1;
  if (y >= 100 && y < 200 && x >= 100 && x < 200) return 0;
  if (y >= 50 && y < 350 && x >= 400 && x < 410) return 0;
  if (y >= 100 && y < 200 && x >= 200 && x < 210) return (x - 200) * 5;
  return 50;
}

std::string FixtureJob() {
  std::string rows;
  for (int y = 20; y < 380; ++y) {
    std::vector<uint8_t> levels;
    for (int x = 30; x < 570; ++x) levels.push_back(static_cast<uint8_t>(FixtureLevel(x, y)));
    rows += Row(y) + Column(30) + Raw(levels);
  }
  return Header("Fixture") + SetupStart() + SetupRest(50, 25, kHeight, kWidth, 7) + rows +
         VectorPart(true, 50, 50, 50, kWidth, kHeight) + CutSettings() + "PU40,30;PD560,30,560,370,40,370,40,30" +
         "PU100,250;PD300,250" + Trailer();
}

bool Draw(const TempDir& dir, const std::string& name, const PreviewOptions& options, Picture& picture,
          ReadError& error) {
  FileSource source(dir.Write(name + ".prn", FixtureJob()));
  bool pictureFault = false;
  const std::string png = dir.Path(name + ".png");
  if (!WritePreview(source, png, options, error, pictureFault)) return false;
  return static_cast<bool>(Decode(png, picture));
}

TEST(PreviewFrame, PutsThePieceUnchangedInsideItsOutlineWithScalesAndLegend) {
  for (bool marks : {false, true}) {
    SCOPED_TRACE(marks ? "with marks" : "without marks");
    TempDir dir;
    ReadError error;
    PreviewOptions plainOptions;
    plainOptions.scale = 1;
    if (marks) plainOptions.marks.push_back({450, 300, 1, 1});
    Picture plain, framed;
    ASSERT_TRUE(Draw(dir, "plain", plainOptions, plain, error)) << error.Text();
    PreviewOptions options = plainOptions;
    options.explain = true;
    options.estimate = EstimateModel{};
    ASSERT_TRUE(Draw(dir, "framed", options, framed, error)) << error.Text();

    const std::vector<LegendEntry> legend = PreviewLegend(false, marks);
    const PreviewLayout l = LayoutPreview(kWidth, kHeight, legend.size());
    ASSERT_EQ(framed.width, static_cast<uint32_t>(l.width));
    ASSERT_EQ(framed.height, static_cast<uint32_t>(l.height));
    // The piece, pixel for pixel.
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) differ += !(framed.At(l.pieceLeft + x, l.pieceTop + y) == plain.At(x, y));
    EXPECT_EQ(differ, 0);
    // Its outline, just outside it on all four sides.
    for (int y = 0; y < kHeight; y += 37) {
      EXPECT_EQ(framed.At(l.pieceLeft - 1, l.pieceTop + y), kOutlineColour) << y;
      EXPECT_EQ(framed.At(l.pieceLeft + kWidth, l.pieceTop + y), kOutlineColour) << y;
    }
    for (int x = 0; x < kWidth; x += 41) {
      EXPECT_EQ(framed.At(l.pieceLeft + x, l.pieceTop - 1), kOutlineColour) << x;
      EXPECT_EQ(framed.At(l.pieceLeft + x, l.pieceTop + kHeight), kOutlineColour) << x;
    }
    // Millimetre ticks along the top and left edges: 1200 pixels an inch, one tick a millimetre.
    const double perMm = 1200 / 25.4;
    for (int mm = 0; mm * perMm <= kWidth; ++mm) {
      const int x = l.pieceLeft + static_cast<int>(std::lround(mm * perMm));
      EXPECT_EQ(framed.At(x, l.pieceTop - 3), kOutlineColour) << mm << " mm";
      EXPECT_EQ(framed.At(x + 20, l.pieceTop - 3), (Rgb{255, 255, 255})) << mm << " mm";
    }
    for (int mm = 0; mm * perMm <= kHeight; ++mm) {
      const int y = l.pieceTop + static_cast<int>(std::lround(mm * perMm));
      EXPECT_EQ(framed.At(l.pieceLeft - 3, y), kOutlineColour) << mm << " mm";
      EXPECT_EQ(framed.At(l.pieceLeft - 3, y + 20), (Rgb{255, 255, 255})) << mm << " mm";
    }
    // Each legend swatch in its colour at its place.
    ASSERT_EQ(legend.size(), marks ? 7u : 6u);
    for (size_t i = 0; i < legend.size(); ++i) {
      SCOPED_TRACE(legend[i].text);
      const int x = l.legendLeft + static_cast<int>(i % 2) * l.legendColumn;
      const int y = l.legendTop + static_cast<int>(i / 2) * l.legendRow;
      const int s = l.swatch;
      switch (legend[i].kind) {
        case LegendKind::Fill:
          EXPECT_EQ(framed.Count(legend[i].colour, x, y, x + s, y + s), s * s);
          break;
        case LegendKind::Ramp:
          EXPECT_EQ(framed.At(x, y + s / 2), (Rgb{0, 0, 0}));
          EXPECT_EQ(framed.At(x + s - 1, y + s / 2), (Rgb{255, 255, 255}));
          break;
        case LegendKind::Line:
          EXPECT_EQ(framed.Count(legend[i].colour, x, y + s / 2 - 1, x + s, y + s / 2 + 1), 2 * s);
          break;
        case LegendKind::Dashed: {
          const int dashes = framed.Count(legend[i].colour, x, y + s / 2 - 1, x + s, y + s / 2 + 1);
          EXPECT_GT(dashes, s / 2);
          EXPECT_LT(dashes, 2 * s);
          break;
        }
        case LegendKind::Ring:
          EXPECT_GT(framed.Count(legend[i].colour, x, y, x + s, y + s), s);
          EXPECT_EQ(framed.At(x + s / 2, y + s / 2), (Rgb{255, 255, 255}));
          break;
      }
    }
    // The legend's colours are the piece's: the standing block, full power, the fence tint, a cut.
    EXPECT_EQ(plain.At(150, 150), legend[0].colour);
    EXPECT_EQ(plain.At(10, 10), legend[1].colour);
    EXPECT_EQ(plain.At(300, 80), legend[2].colour);
    EXPECT_EQ(plain.At(300, 370), legend[4].colour);
    // The mark: a ring around (450, 300) of at least 6 pixels' radius, empty in its middle.
    const int ring = plain.Count(kMarkColour, 440, 290, 461, 311);
    if (marks) {
      EXPECT_GT(ring, 20);
      EXPECT_EQ(plain.Count(kMarkColour, 447, 297, 454, 304), 0);
    } else {
      EXPECT_EQ(ring, 0);
    }
  }
}

TEST(PreviewFrame, AsPrintIsTheStandingFaceMirrored) {
  for (int scale : {1, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    TempDir dir;
    ReadError error;
    PreviewOptions options;
    options.scale = scale;
    options.asPrint = true;
    Picture p;
    ASSERT_TRUE(Draw(dir, "print", options, p, error)) << error.Text();
    const int w = (kWidth + scale - 1) / scale, h = (kHeight + scale - 1) / scale;
    ASSERT_EQ(p.width, static_cast<uint32_t>(w));
    ASSERT_EQ(p.height, static_cast<uint32_t>(h));
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The block of the piece that mirrored pixel x stands for: ink when any pixel of it stands.
        const int sx = w - 1 - x;
        bool ink = false;
        for (int by = y * scale; by < std::min(kHeight, (y + 1) * scale); ++by)
          for (int bx = sx * scale; bx < std::min(kWidth, (sx + 1) * scale); ++bx) ink |= FixtureLevel(bx, by) == 0;
        wrong += !(p.At(x, y) == (ink ? kInkColour : kPaperColour));
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PreviewFrame, RefusesAScaleBeyondItsBoundWithOneLine) {
  TempDir dir;
  ReadError error;
  Picture p;
  PreviewOptions options;
  options.scale = 2147483647;
  EXPECT_FALSE(Draw(dir, "huge", options, p, error));
  EXPECT_NE(error.message.find("1 to 65536"), std::string::npos) << error.message;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("huge.png")));
  options.scale = kMaxPreviewScale;
  ASSERT_TRUE(Draw(dir, "largest", options, p, error)) << error.Text();
  EXPECT_EQ(p.width, 1u);
  EXPECT_EQ(p.height, 1u);

  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  const std::string job = dir.Write("job.prn", FixtureJob());
  for (const char* scale : {"2147483647", "0", "-3", "99999999999999999999", "2x", "65537", ""}) {
    SCOPED_TRACE(scale);
    CommandRun run = Stamp(dir, "--profile " + dir.Path("win.ini") + " preview " + job + " -o " + dir.Path("s.png") +
                                    " --scale '" + scale + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stamp: --scale takes a whole number from 1 to 65536\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("s.png")));
  }
}

// A page script of a standing "L" and a bar, printed and previewed as printed: the preview is the
// job's standing face mirrored.
TEST(PreviewFrame, APageFileIsPreviewedAsPrintWouldPrintIt) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string page = dir.Write("l.page",
                                     "pen null 1 #000000\nbrush solid #000000\n"
                                     "rectangle 40 40 60 160\nrectangle 40 140 120 160\nrectangle 150 40 156 100\n");
  const std::string common = "--profile " + dir.Path("win.ini") + " ";
  const std::string settings = " --set PieceWidth=400 --set PieceLength=400 --fence 1";
  CommandRun run = Stamp(dir, common + "print " + page + " -o " + dir.Path("l.prn") + settings);
  ASSERT_EQ(run.status, 0) << run.err;
  run = Stamp(dir, common + "preview " + page + " -o " + dir.Path("l.png") + settings + " --as-print --plain --scale 1");
  ASSERT_EQ(run.status, 0) << run.err;
  Job job;
  ReadError error;
  ASSERT_TRUE(LoadJobFile(dir.Path("l.prn"), job, error, true)) << error.Text();
  Picture p;
  ASSERT_TRUE(Decode(dir.Path("l.png"), p));
  const int w = job.header.rasterWidth, h = job.header.rasterHeight;
  ASSERT_EQ(p.width, static_cast<uint32_t>(w));
  ASSERT_EQ(p.height, static_cast<uint32_t>(h));
  std::vector<uint8_t> standing(static_cast<size_t>(w) * h, 0);
  size_t standingPixels = 0;
  for (const RasterRow& row : job.rows)
    for (const RasterSpan& span : row.spans)
      for (size_t i = 0; i < span.levels.size(); ++i)
        if (span.levels[i] == 0 && row.row < h && span.column + static_cast<int>(i) < w) {
          standing[static_cast<size_t>(row.row) * w + span.column + i] = 1;
          ++standingPixels;
        }
  EXPECT_GT(standingPixels, 2000u);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      wrong += !(p.At(x, y) == (standing[static_cast<size_t>(y) * w + (w - 1 - x)] ? kInkColour : kPaperColour));
  EXPECT_EQ(wrong, 0);

  // The explained picture of the page names its settings and is larger than the piece.
  run = Stamp(dir, common + "preview " + page + " -o " + dir.Path("e.png") + settings);
  ASSERT_EQ(run.status, 0) << run.err;
  Picture e;
  ASSERT_TRUE(Decode(dir.Path("e.png"), e));
  EXPECT_GT(e.width, static_cast<uint32_t>(w));
  EXPECT_GT(e.height, static_cast<uint32_t>(h));
  // The temporary job goes where TMPDIR says and is removed afterwards.
  const std::string tmp = dir.Path("tmp");
  std::filesystem::create_directory(tmp);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  run = Stamp(dir, common + "preview " + page + " -o " + dir.Path("t.png") + settings);
  if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
}  // namespace stamp::jobs
