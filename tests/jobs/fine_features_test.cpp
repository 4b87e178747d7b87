// Features too fine to stand: the finder on hand-made rasters, and the warnings of stamp print
// and stamp preview for a page with a 0.05 mm line and 4 pt text, at their places.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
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

struct Block {
  int x0, y0, x1, y1;  // standing pixels x0 <= x < x1, y0 <= y < y1
};

// A raster of `height` rows starting at row `top`, 120 pixels wide and written whole, background
// 50 but the standing blocks.
std::string BlocksJob(const std::vector<Block>& blocks, int top = 0, int height = 60) {
  std::string rows;
  for (int y = top; y < top + height; ++y) {
    std::vector<uint8_t> levels(120, 50);
    for (const Block& b : blocks)
      for (int x = b.x0; x < b.x1; ++x)
        if (y - top >= b.y0 && y - top < b.y1) levels[x] = 0;
    rows += Row(y) + Column(0) + Raw(levels);
  }
  return Header() + SetupStart() + SetupRest(50, 50, top + height + 5, 120, 7) + rows +
         VectorPart(true, 50, 50, 50, 120, top + height + 5) + Trailer();
}

std::vector<FineSpot> Find(const std::string& job, const FineLimits& limits) {
  FineFeatureFinder finder(limits);
  ReadError error;
  EXPECT_TRUE(ReadJob(std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()), finder, error))
      << error.Text();
  return finder.Spots(1);
}

TEST(FineFeatureFinder, FindsWhatIsNarrowerThanItsLimitAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    size_t standing, gaps;  // spots expected of each kind
  };
  const Case cases[] = {
      {"a bar 3 wide", {{10, 10, 13, 50}}, 1, 0},
      {"a bar 6 wide", {{10, 10, 16, 50}}, 0, 0},
      {"a bar 5 wide, the limit itself", {{10, 10, 15, 50}}, 0, 0},
      {"a dot of 3 x 3", {{50, 20, 53, 23}}, 1, 0},
      {"a block with a hair sticking out", {{10, 10, 40, 40}, {40, 24, 80, 26}}, 1, 0},
      {"two blocks 3 apart", {{10, 10, 40, 50}, {43, 10, 80, 50}}, 0, 1},
      {"two blocks 10 apart", {{10, 10, 40, 50}, {50, 10, 80, 50}}, 0, 0},
      {"two thin bars 3 apart", {{10, 10, 12, 50}, {15, 10, 17, 50}}, 1, 1},
      {"nothing", {}, 0, 0},
  };
  FineLimits limits;
  limits.minStanding = 5;
  limits.minGap = 6;
  limits.cellPixels = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same raster high on the page and far down it (rows between not written) finds the same.
    for (int top : {0, 700}) {
      SCOPED_TRACE("from row " + std::to_string(top));
      const std::vector<FineSpot> spots = Find(BlocksJob(c.blocks, top), limits);
      size_t standing = 0, gaps = 0;
      for (const FineSpot& s : spots) {
        (s.kind == FineSpot::Kind::Standing ? standing : gaps)++;
        // Every spot lies on the blocks it comes from (standing) or between them (gaps).
        bool near = false;
        for (const Block& b : c.blocks)
          near |= s.x >= b.x0 - 8 && s.x <= b.x1 + 8 && s.y >= top + b.y0 - 1 && s.y <= top + b.y1 + 1;
        EXPECT_TRUE(near) << s.x << "," << s.y;
      }
      EXPECT_EQ(standing, c.standing);
      EXPECT_EQ(gaps, c.gaps);
    }
  }
  // The bar's spot covers the bar: its bounds are the bar's.
  const std::vector<FineSpot> bar = Find(BlocksJob({{10, 10, 13, 50}}), limits);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].left, 10);
  EXPECT_EQ(bar[0].right, 12);
  EXPECT_EQ(bar[0].top, 10);
  EXPECT_EQ(bar[0].bottom, 49);
  EXPECT_EQ(bar[0].pixels, 3u * 40u);
}

// The word-at-a-time cover against the pixel-at-a-time reference, on seeded random rasters of
// widths that are and are not whole words, with limits below, at and above a word.
TEST(FineFeatureFinder, WordCoverMatchesTheReference) {
  std::mt19937 random(20261224);
  size_t spots[2] = {0, 0};
  for (int round = 0; round < 24; ++round) {
    const int width = std::uniform_int_distribution<int>(40, 300)(random);
    const int height = std::uniform_int_distribution<int>(20, 160)(random);
    std::string rows;
    std::vector<uint8_t> levels(width);
    std::bernoulli_distribution skip(0.1), flip(0.08);
    uint8_t level = 50;
    for (int y = 0; y < height; ++y) {
      if (skip(random)) continue;  // rows not written
      for (int x = 0; x < width; ++x) {
        if (flip(random)) level = level == 0 ? 50 : 0;
        // Rows mostly like the one above, so that standing parts have some height.
        if (y > 0 && !flip(random)) continue;
        levels[x] = level;
      }
      rows += Row(y) + Column(0) + Raw(levels);
    }
    const std::string job = Header() + SetupStart() + SetupRest(50, 50, height, width, 7) + rows +
                            VectorPart(true, 50, 50, 50, width, height) + Trailer();
    for (auto [standing, gap] : {std::pair{2, 3}, {5, 7}, {13, 64}, {65, 70}, {3, 130}}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", limits " + std::to_string(standing) + " and " +
                   std::to_string(gap) + ", width " + std::to_string(width));
      FineLimits limits;
      limits.minStanding = standing;
      limits.minGap = gap;
      limits.cellPixels = 8;
      FineLimits reference = limits;
      reference.reference = true;
      const std::vector<FineSpot> fast = Find(job, limits), slow = Find(job, reference);
      ASSERT_EQ(fast.size(), slow.size());
      for (size_t i = 0; i < fast.size(); ++i) {
        ++spots[fast[i].kind == FineSpot::Kind::Standing ? 0 : 1];
        EXPECT_EQ(fast[i].kind, slow[i].kind) << i;
        EXPECT_EQ(fast[i].pixels, slow[i].pixels) << i;
        EXPECT_EQ(fast[i].left, slow[i].left) << i;
        EXPECT_EQ(fast[i].right, slow[i].right) << i;
        EXPECT_EQ(fast[i].top, slow[i].top) << i;
        EXPECT_EQ(fast[i].bottom, slow[i].bottom) << i;
      }
    }
  }
  // The rasters hold plenty of both.
  EXPECT_GT(spots[0], 100u);
  EXPECT_GT(spots[1], 100u);
}

// The threads a finder starts when its raster begins, counted in /proc/self/task.
int32_t Threads() {
  int32_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The print leaves the finder's workers a core each, so the count it is told has to be the count
// the finder starts: one a mask, more on a wide raster, none for the reference.
TEST(FineFeatureFinder, StartsTheWorkersItSaysItKeepsBusy) {
  struct Case {
    int32_t standing, gap, workers, width;
    bool reference;
    int32_t busy;
  };
  const Case cases[] = {
      {10, 11, 0, 29016, false, 2},  {10, 11, 0, 40000, false, 4}, {10, 11, 0, 640, false, 2},
      {10, 1, 0, 29016, false, 1},   {0, 11, 0, 640, false, 1},    {1, 1, 0, 29016, false, 0},
      {10, 11, 3, 29016, false, 2},  {10, 11, 6, 29016, false, 6}, {10, 11, 6, 100, false, 4},
      {10, 11, 0, 29016, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limits " + std::to_string(c.standing) + " and " + std::to_string(c.gap) + ", workers " +
                 std::to_string(c.workers) + ", width " + std::to_string(c.width) +
                 (c.reference ? ", reference" : ""));
    FineLimits limits;
    limits.minStanding = c.standing;
    limits.minGap = c.gap;
    limits.workers = c.workers;
    limits.reference = c.reference;
    EXPECT_EQ(FineFinderWorkers(limits, c.width), c.busy);
    const int32_t before = Threads();
    FineFeatureFinder finder(limits);
    finder.StartRaster(c.width, 50);
    EXPECT_EQ(Threads() - before, c.busy);
    finder.EndRaster();
  }
}

struct Warning {
  std::string kind;
  double x, y;
};

std::vector<Warning> Warnings(const std::string& err) {
  std::vector<Warning> out;
  const std::regex line(R"(stamp: warning: at ([0-9.]+), ([0-9.]+) mm: (a standing line|a gap|text of))");
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
    out.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
  return out;
}

bool Near(const std::vector<Warning>& warnings, const std::string& kind, double x, double y, double within) {
  for (const Warning& w : warnings)
    if (w.kind == kind && std::abs(w.x - x) <= within && std::abs(w.y - y) <= within) return true;
  return false;
}

// At 605 pixels an inch: a 1-pixel (0.04 mm) bar across (200..700, 200), 4 pt text at (200, 400),
// a 0.63 mm bar at (200..700, 600..615).
constexpr const char* kFinePage =
    "pen null 1 #000000\nbrush solid #000000\n"
    "rectangle 200 200 700 201\n"
    "text 200 400 34 \"ab\"\n"
    "rectangle 200 600 700 615\n";
constexpr const char* kSettings = " --set PrintQuality=605 --set PieceWidth=400 --set PieceLength=300 --fence 2";

double Mm(double pixels) { return pixels * 25.4 / 605; }

TEST(FineFeatureWarnings, PrintWarnsAtThePlacesAndStrictRefuses) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string page = dir.Write("fine.page", kFinePage);
  const std::string common = "--profile " + dir.Path("win.ini") + " ";
  CommandRun run = Stamp(dir, common + "print " + page + " -o " + dir.Path("f.prn") + kSettings);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("f.prn")));
  const std::vector<Warning> w = Warnings(run.err);
  EXPECT_TRUE(Near(w, "a standing line", Mm(450), Mm(200), 0.5)) << run.err;
  EXPECT_TRUE(Near(w, "text of", Mm(220), Mm(417), 1.5)) << run.err;
  EXPECT_NE(run.err.find("text of 4.0 pt"), std::string::npos) << run.err;
  // Nothing about the thick bar, nor anywhere but the line and the text.
  for (const Warning& each : w) {
    const bool onLine = std::abs(each.y - Mm(200)) < 0.5;
    const bool onText = std::abs(each.y - Mm(417)) < 1.5 && each.x < Mm(300);
    EXPECT_TRUE(onLine || onText) << each.kind << " at " << each.x << ", " << each.y;
  }
  // Each warning said once, though the page is looked at before it is printed.
  EXPECT_EQ(run.err.find("text of 4.0 pt"), run.err.rfind("text of 4.0 pt")) << run.err;

  run = Stamp(dir, common + "print " + page + " -o " + dir.Path("strict.prn") + kSettings + " --strict");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--strict"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("strict.prn")));

  // A page of only the thick bar prints without a word, --strict or not.
  const std::string clean = dir.Write("clean.page", "pen null 1 #000000\nbrush solid #000000\nrectangle 200 600 700 615\n");
  run = Stamp(dir, common + "print " + clean + " -o " + dir.Path("clean.prn") + kSettings + " --strict");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// A job for a port is looked at before it goes out: with --strict nothing reaches the port.
TEST(FineFeatureWarnings, AJobForAPortIsCheckedBeforeItIsSent) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string page = dir.Write("fine.page", kFinePage);
  const std::string device = dir.Path("engraver.out");
  const std::string profile = dir.Write("win.ini", "[ports]\nENGRAVER=" + device + "\n");
  const std::string common = "--profile " + profile + " --port ENGRAVER ";
  CommandRun run = Stamp(dir, common + "print " + page + kSettings + " --strict");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Near(Warnings(run.err), "a standing line", Mm(450), Mm(200), 0.5)) << run.err;
  EXPECT_FALSE(std::filesystem::exists(device));
  run = Stamp(dir, common + "print " + page + kSettings);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Near(Warnings(run.err), "text of", Mm(220), Mm(417), 1.5)) << run.err;
  EXPECT_GT(std::filesystem::file_size(device), 1000u);
}

TEST(FineFeatureWarnings, PreviewWarnsAndRingsThem) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string page = dir.Write("fine.page", kFinePage);
  const std::string common = "--profile " + dir.Path("win.ini") + " ";
  CommandRun run = Stamp(dir, common + "preview " + page + " -o " + dir.Path("f.png") + kSettings + " --plain --scale 1");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Warning> w = Warnings(run.err);
  EXPECT_TRUE(Near(w, "a standing line", Mm(450), Mm(200), 0.5)) << run.err;
  EXPECT_TRUE(Near(w, "text of", Mm(220), Mm(417), 1.5)) << run.err;
  // The line's ring: a flat ellipse above and below its middle, none at the thick bar.
  Picture p;
  ASSERT_TRUE(Decode(dir.Path("f.png"), p));
  EXPECT_GT(p.Count(kMarkColour, 440, 190, 460, 199), 0);
  EXPECT_GT(p.Count(kMarkColour, 440, 202, 460, 211), 0);
  EXPECT_EQ(p.Count(kMarkColour, 150, 560, 750, 660), 0);
}

}  // namespace
}  // namespace stamp::jobs
