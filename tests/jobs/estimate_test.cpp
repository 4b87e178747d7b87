// The time estimate: it follows the rows a job writes, the length of its cuts and travel, and the
// speeds; stamp inspect lists it; stamp calibrate makes a measured job's estimate match.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include <cmath>
#include <string>
#include <vector>

#include "jobs/job_text.h"
#include "jobs/jobs.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

// `rows` rows of `length` background pixels from column 10, every `stride`-th row written, on a
// page 254 pixels per inch (10 pixels a millimetre), raster speed `speed`.
std::string RowsJob(int rows, int length, int speed = 50, int stride = 1, bool emptySpans = false) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    text += Row(i * stride) + Column(10);
    text += emptySpans ? Fmt("\033*b%dW", 0) : Raw(std::vector<uint8_t>(length, 50));
  }
  const int height = rows * stride + 1, width = length + 20;
  return Header("Rows", 0, 254) + SetupStart(254) + SetupRest(50, speed, height, width, 7) + text +
         VectorPart(true, 50, 50, 50, width, height) + Trailer();
}

// Vector only: one figure from (0,0) along `length` pixels to the right, at cut speed `speed`
// and vector rate `rate`; travel from the origin to the start at (0, `start`).
std::string CutJob(int length, int speed = 50, int rate = 50, int start = 0) {
  return Header("Cut", 0, 254) + SetupStart(254) + VectorPart(false, rate, 50, speed, 3000, 3000) +
         CutSettings(50, speed) + "PU0," + std::to_string(start) + ";PD" + std::to_string(length) + "," +
         std::to_string(start) + Trailer();
}

Estimate Of(const std::string& job, const EstimateModel& model = {}) {
  JobMotion motion;
  MotionCounter counter(motion);
  ReadError error;
  EXPECT_TRUE(ReadJob(std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()), counter, error))
      << error.Text();
  return EstimateJob(motion, model);
}

TEST(Estimate, RasterTimeGrowsWithTheRowsWrittenAndFallsWithSpeed) {
  EstimateModel model;
  // A worked case: 100 rows of 25.4 mm at half of 400 mm/s, plus the turnaround at each row end.
  EXPECT_NEAR(Of(RowsJob(100, 254), model).rasterSeconds, 100 * (25.4 / 200 + model.turnaround), 1e-9);
  struct Case {
    int rows, length, speed;
  };
  const Case cases[] = {{10, 100, 50}, {40, 100, 50}, {10, 400, 50}, {10, 100, 25}, {25, 30, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.length) + " at " + std::to_string(c.speed));
    const double one = Of(RowsJob(c.rows, c.length, c.speed)).rasterSeconds;
    // Linear in the rows.
    EXPECT_NEAR(Of(RowsJob(2 * c.rows, c.length, c.speed)).rasterSeconds, 2 * one, 1e-9);
    EXPECT_NEAR(Of(RowsJob(3 * c.rows, c.length, c.speed)).rasterSeconds, 3 * one, 1e-9);
    // The time along the rows is linear in their length; the turnarounds stay.
    const double turns = c.rows * model.turnaround;
    EXPECT_NEAR(Of(RowsJob(c.rows, 2 * c.length, c.speed)).rasterSeconds - turns, 2 * (one - turns), 1e-9);
    // Half the speed doubles the time along the rows.
    if (c.speed % 2 == 0) {
      EXPECT_NEAR(Of(RowsJob(c.rows, c.length, c.speed / 2)).rasterSeconds - turns, 2 * (one - turns), 1e-9);
    }
    // Rows not written cost nothing: the same rows spread over a taller page take as long.
    EXPECT_NEAR(Of(RowsJob(c.rows, c.length, c.speed, 7)).rasterSeconds, one, 1e-9);
  }
  // Rows written without a pixel cost nothing either.
  EXPECT_EQ(Of(RowsJob(50, 100, 50, 1, true)).rasterSeconds, 0.0);
  // A faster engraver is faster.
  EstimateModel fast;
  fast.rasterSpeedAt100 = 2 * model.rasterSpeedAt100;
  EXPECT_LT(Of(RowsJob(10, 100), fast).rasterSeconds, Of(RowsJob(10, 100), model).rasterSeconds);
}

TEST(Estimate, VectorTimeGrowsWithCutAndTravelAndFallsWithSpeed) {
  EstimateModel model;
  model.pulseRate = 0;
  const double one = Of(CutJob(500), model).vectorSeconds;
  EXPECT_NEAR(one, 50.0 / (model.vectorSpeedAt100 * 0.5), 1e-9);  // 50 mm at half speed
  EXPECT_NEAR(Of(CutJob(1000), model).vectorSeconds, 2 * one, 1e-9);
  EXPECT_NEAR(Of(CutJob(1500), model).vectorSeconds, 3 * one, 1e-9);
  EXPECT_NEAR(Of(CutJob(500, 25), model).vectorSeconds, 2 * one, 1e-9);
  EXPECT_NEAR(Of(CutJob(500, 100), model).vectorSeconds, one / 2, 1e-9);
  // Travel to the start at the travel speed.
  EXPECT_NEAR(Of(CutJob(500, 50, 50, 2000), model).vectorSeconds - one, 200.0 / model.travelSpeed, 1e-9);
  // The rate limits the speed only where its pulses cannot keep up, never when automatic.
  EstimateModel pulses = model;
  pulses.pulseRate = 1000;  // 1000 pulses a second at 100 a millimetre: 10 mm/s
  EXPECT_NEAR(Of(CutJob(500, 50, 100), pulses).vectorSeconds, 50.0 / 10.0, 1e-9);
  EXPECT_NEAR(Of(CutJob(500, 50, 10), pulses).vectorSeconds, one, 1e-9);
  EXPECT_NEAR(Of(CutJob(500, 50, kAutomaticRate), pulses).vectorSeconds, one, 1e-9);
}

TEST(Estimate, AddsFocusAndStartUpAndScalesOnlyTheMotionByTheCorrection) {
  EstimateModel model;
  const std::string focused = Header("F", 1, 254) + SetupStart(254) + VectorPart(false) + Trailer();
  const std::string unfocused = Header("F", 0, 254) + SetupStart(254) + VectorPart(false) + Trailer();
  EXPECT_EQ(Of(focused, model).setupSeconds, model.startUp + model.focus);
  EXPECT_EQ(Of(unfocused, model).setupSeconds, model.startUp);
  EstimateModel corrected = model;
  corrected.correction = 1.5;
  const Estimate plain = Of(RowsJob(20, 100), model), more = Of(RowsJob(20, 100), corrected);
  EXPECT_NEAR(more.rasterSeconds, 1.5 * plain.rasterSeconds, 1e-9);
  EXPECT_EQ(more.setupSeconds, plain.setupSeconds);
  EXPECT_NEAR(more.seconds, more.rasterSeconds + more.vectorSeconds + more.setupSeconds, 1e-9);
  EXPECT_EQ(DurationText(45.2), "45 s");
  EXPECT_EQ(DurationText(725), "12 min 5 s");
  EXPECT_EQ(DurationText(7380), "2 h 3 min");
}

nlohmann::json InspectEstimate(const TempDir& dir, const std::string& profile, const std::string& job) {
  CommandRun run = Stamp(dir, "--profile " + profile + " inspect --json " + job);
  EXPECT_EQ(run.status, 0) << run.err;
  nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << run.out;
  return doc.is_discarded() ? nlohmann::json{} : doc["estimate"];
}

TEST(EstimateCommands, InspectListsTheEstimateAndCalibrateMakesTheMeasuredJobMatch) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string profile = dir.Path("win.ini");
  const std::string job = dir.Write("rows.prn", RowsJob(300, 600));
  const std::string other = dir.Write("other.prn", RowsJob(100, 1200, 25));
  nlohmann::json e = InspectEstimate(dir, profile, job);
  for (const char* key : {"seconds", "raster_seconds", "vector_seconds", "setup_seconds"})
    ASSERT_TRUE(e.contains(key) && e[key].is_number()) << key << " in " << e.dump();
  EXPECT_NEAR(e["seconds"].get<double>(),
              e["raster_seconds"].get<double>() + e["vector_seconds"].get<double>() + e["setup_seconds"].get<double>(),
              1e-6);
  CommandRun text = Stamp(dir, "--profile " + profile + " inspect " + job);
  EXPECT_NE(text.out.find("\nestimate: "), std::string::npos) << text.out;

  const double otherBefore = InspectEstimate(dir, profile, other)["raster_seconds"].get<double>();
  for (double measured : {500.0, 61.5, 1500.0}) {
    SCOPED_TRACE(measured);
    CommandRun run = Stamp(dir, "--profile " + profile + " calibrate " + job + " " + std::to_string(measured));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Estimate.Correction="), std::string::npos) << run.out;
    const double now = InspectEstimate(dir, profile, job)["seconds"].get<double>();
    EXPECT_NEAR(now, measured, 0.02 * measured);
  }
  // The correction carries over to other jobs: their motion is scaled alike.
  const double otherAfter = InspectEstimate(dir, profile, other)["raster_seconds"].get<double>();
  EXPECT_GT(otherAfter, 2 * otherBefore);

  // Settings of the engraver read from the profile: twice the raster speed, less time.
  TempDir fresh;
  const std::string fast = fresh.Write("win.ini", "[Tessan Stamp,FILE]\nEstimate.RasterSpeed=800\nEstimate.Turnaround=0\n");
  const std::string slow = fresh.Write("slow.ini", "[Tessan Stamp,FILE]\nEstimate.RasterSpeed=400\nEstimate.Turnaround=0\n");
  const double fastSeconds = InspectEstimate(fresh, fast, job)["raster_seconds"].get<double>();
  EXPECT_NEAR(2 * fastSeconds, InspectEstimate(fresh, slow, job)["raster_seconds"].get<double>(), 1e-6);
}

TEST(EstimateCommands, RefusesWhatCannotCalibrateWithOneLine) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string profile = dir.Path("win.ini");
  const std::string job = dir.Write("rows.prn", RowsJob(300, 600));
  const std::string empty = dir.Write("empty.prn", Header("E", 0, 254) + SetupStart(254) + VectorPart(false) + Trailer());
  const std::string cases[] = {
      "calibrate " + job + " abc",  "calibrate " + job + " 0",       "calibrate " + job + " -5",
      "calibrate " + job + " nan",  "calibrate " + job + " 1",       "calibrate " + empty + " 100",
      "calibrate " + job + " 1e30", "calibrate " + dir.Path("none") + " 100", "calibrate " + job + " 100000",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    CommandRun run = Stamp(dir, "--profile " + profile + " " + c);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("stamp: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // Nothing was stored by the refusals.
  CommandRun run = Stamp(dir, "--profile " + profile + " inspect --json " + job);
  EXPECT_EQ(run.out.find("Correction"), std::string::npos);
  std::ifstream in(profile);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("Estimate.Correction"), std::string::npos) << text;

  // A value that is no number in its range is reported and read as its default.
  TempDir bad;
  const std::string typo = bad.Write("win.ini", "[Tessan Stamp,FILE]\nEstimate.RasterSpeed=fast\n");
  run = Stamp(bad, "--profile " + typo + " inspect " + job);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("stamp: warning: Estimate.RasterSpeed=fast"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace stamp::jobs
