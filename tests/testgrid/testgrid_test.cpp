// stamp testgrid: one job per cell, each with its own values, cells that do not overlap, and one
// preview of the whole grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "jobs/png_picture.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

// Starts inside out, so the first Add sets all four sides. All sides are inclusive, so sharing one
// column or row counts as meeting: right 10 meets left 10 but not left 11. Bounds without points
// meet nothing.
struct Bounds {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void Add(int32_t x, int32_t y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool Meets(const Bounds& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

// What a cell's job engraves and cuts: the rows' written pixels and the figures' points.
Bounds CellBounds(const Job& job) {
  Bounds b;
  for (const RasterRow& row : job.rows)
    for (const RasterSpan& span : row.spans)
      if (!span.levels.empty()) {
        b.Add(span.column, row.row);
        // End() is one past the span's last column, and right is inclusive.
        b.Add(span.End() - 1, row.row);
      }
  for (const Figure& f : job.figures)
    for (const Point& p : f.points) b.Add(p.x, p.y);
  return b;
}

// A failed load is recorded but does not stop the test, so the caller goes on with whatever the
// job holds by then.
Job Load(const std::string& path) {
  Job job;
  ReadError error;
  EXPECT_TRUE(LoadJobFile(path, job, error, true)) << path << ": " << error.Text();
  return job;
}

// Three powers by two speeds make six cells. Each file is found by the values in its name, and its
// header must hold the same values.
TEST(Testgrid, PowerBySpeedMakesOneJobPerCellWithItsOwnValues) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string out = dir.Path("grid");
  CommandRun run = Stamp(dir, "--profile " + dir.Path("win.ini") + " testgrid -o " + out +
                                  " --powers 30,70,90 --speeds 15,45 --cell 14 --set PrintQuality=302");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Bounds> cells;
  // Speed is the outer loop, so cells[0] to cells[2] are speed 15 and cells[3] to cells[5] speed
  // 45; the position checks below depend on that order.
  for (int speed : {15, 45}) {
    for (int power : {30, 70, 90}) {
      SCOPED_TRACE("power " + std::to_string(power) + " speed " + std::to_string(speed));
      const std::string path = out + "/power" + std::to_string(power) + "-speed" + std::to_string(speed) + ".prn";
      ASSERT_TRUE(std::filesystem::exists(path)) << run.out;
      const Job job = Load(path);
      EXPECT_EQ(job.header.rasterPower, power);
      EXPECT_EQ(job.header.rasterSpeed, speed);
      EXPECT_EQ(job.header.unitsPerInch, 300);
      // Full power is the highest level it engraves; its own cut is there.
      EXPECT_GT(job.raster.levelPixels[power], 0u);
      // Power doubles as an index into levelPixels: at power 70 the levels from 71 up to kMaxLevel
      // must be empty.
      for (int level = power + 1; level <= kMaxLevel; ++level) EXPECT_EQ(job.raster.levelPixels[level], 0u) << level;
      EXPECT_GT(job.raster.levelPixels[0], 0u);
      EXPECT_EQ(job.figures.size(), 1u);
      cells.push_back(CellBounds(job));
      EXPECT_NE(run.out.find(path), std::string::npos);
    }
  }
  // Every cell at its own place, none meeting another, in reading order.
  for (size_t a = 0; a < cells.size(); ++a)
    for (size_t b = a + 1; b < cells.size(); ++b) EXPECT_FALSE(cells[a].Meets(cells[b])) << a << " and " << b;
  // Neighbours in the first row: power 30 and power 70, both at speed 15.
  EXPECT_LT(cells[0].right, cells[1].left);
  // The last cell of the first row (power 90, speed 15) must end above the first cell of the
  // second (power 30, speed 45).
  EXPECT_LT(cells[2].bottom, cells[3].top);
  // Only the jobs and the preview are left in the folder.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    ++files;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "grid.png" || entry.path().extension() == ".prn") << name;
  }
  // Six jobs and one preview.
  EXPECT_EQ(files, 7u);
  // The preview holds the whole grid: its piece shows every cell's standing face.
  Picture p;
  ASSERT_TRUE(Decode(out + "/grid.png", p));
  const Job first = Load(out + "/power30-speed15.prn");
  // A lower bound only: the preview must be wider and taller than a single cell's raster, not of
  // an exact size.
  EXPECT_GT(p.width, static_cast<uint32_t>(first.header.rasterWidth));
  EXPECT_GT(p.height, static_cast<uint32_t>(first.header.rasterHeight));
}

// Compares three of the four cells: the plain one, one with only the shoulders changed and one
// with only the widening changed.
TEST(Testgrid, ShouldersByWideningChangesTheShouldersAndTheStandingFace) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string out = dir.Path("grid");
  CommandRun run = Stamp(dir, "--profile " + dir.Path("win.ini") + " testgrid -o " + out +
                                  " --grid shoulders-widening --shoulders 0,40 --widenings 0,3 --set PrintQuality=605");
  ASSERT_EQ(run.status, 0) << run.err;
  auto job = [&](int shoulders, int widening) {
    return Load(out + "/shoulders" + std::to_string(shoulders) + "-widening" + std::to_string(widening) + ".prn");
  };
  const Job flat = job(0, 0), sloped = job(40, 0), widened = job(0, 3);
  // Counts pixels strictly between level 0 and full power: at power 70 that is levels 1 to 69.
  // Engraving that is either nothing or full power gives 0.
  auto between = [](const Job& j) {
    uint64_t n = 0;
    for (int level = 1; level < j.header.rasterPower; ++level) n += j.raster.levelPixels[level];
    return n;
  };
  EXPECT_EQ(between(flat), 0u);        // no shoulder: image or full power
  EXPECT_GT(between(sloped), 1000u);   // a shoulder of 40 mils
  EXPECT_EQ(between(widened), 0u);
  // The margin of 500 pixels keeps a few stray ones from passing as a widening.
  EXPECT_GT(widened.raster.levelPixels[0], flat.raster.levelPixels[0] + 500);  // widening thickens
  // Power and speed are not varied in this grid, so the cells must agree on them.
  EXPECT_EQ(flat.header.rasterPower, sloped.header.rasterPower);
  EXPECT_EQ(flat.header.rasterSpeed, sloped.header.rasterSpeed);
}

TEST(Testgrid, RefusesWhatItCannotMakeWithOneLine) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string file = dir.Write("file", "x");
  // Each command has one thing wrong, such as power 101, speed 0 or nine powers in one list. The
  // last names an existing regular file where the output folder should go.
  const std::string cases[] = {
      "testgrid -o " + dir.Path("g") + " --powers 101",
      "testgrid -o " + dir.Path("g") + " --speeds 0",
      "testgrid -o " + dir.Path("g") + " --powers 1,2,3,4,5,6,7,8,9",
      "testgrid -o " + dir.Path("g") + " --grid power-rate",
      "testgrid -o " + dir.Path("g") + " --cell 5",
      "testgrid -o " + dir.Path("g") + " --grid shoulders-widening --widenings 7",
      "testgrid -o " + file,
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    CommandRun run = Stamp(dir, "--profile " + dir.Path("win.ini") + " " + c);
    EXPECT_EQ(run.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(run.err.rfind("stamp: ", 0), 0u) << run.err;
    // The first newline must also be the last character, which means exactly one line. With empty
    // output both sides would be npos and agree, but the prefix check above fails then.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("g") + "/grid.png"));
  }
}

}  // namespace
}  // namespace stamp::jobs
