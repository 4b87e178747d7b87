// The preview picture, decoded with libpng: grey for power, tint where no row reached, red cuts
// with their numbers, dashed travel.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "jobs/job_text.h"
#include "jobs/png_picture.h"
#include "jobs/jobs.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// A 40 x 30 piece at raster power 50, fenced to rows 5..24 and columns 5..35: image (level 0) at
// columns 10..14, a shoulder ramp 0..45 at columns 15..24, background (50) elsewhere. Cuts: the
// fence rectangle, then a line below it.
std::string PieceJob(int compression) {
  std::vector<uint8_t> levels(30, 50);
  for (int x = 10; x < 15; ++x) levels[x - 5] = 0;
  for (int x = 15; x < 25; ++x) levels[x - 5] = static_cast<uint8_t>((x - 15) * 5);
  std::string rows;
  for (int y = 5; y <= 24; ++y) {
    rows += Row(y) + Column(5);
    if (compression == 7) {
      rows += Raw(levels);
    } else {
      rows += Flat(5, 50) + Flat(5, 0) + Ramp(10, 0, 45) + Flat(10, 50);
    }
  }
  return Header() + SetupStart() + SetupRest(50, 25, 30, 40, compression) + rows +
         VectorPart(true, 50, 50, 50, 40, 30) + CutSettings() + "PU5,5;PD35,5,35,24,5,24,5,5" +
         "PU2,28;PD38,28" + Trailer();
}

bool Preview(const TempDir& dir, const std::string& job, const std::string& png, int scale,
             ReadError& error) {
  FileSource source(dir.Write("job.prn", job));
  PreviewOptions options;
  options.scale = scale;
  bool pictureFault = false;
  return WritePreview(source, png, options, error, pictureFault);
}

TEST(JobPreview, ShowsPowerAsGreyTheFenceTintAndRedCuts) {
  for (int compression : {7, 2}) {
    SCOPED_TRACE("compression " + std::to_string(compression));
    TempDir dir;
    ReadError error;
    const std::string png = dir.Path("piece.png");
    ASSERT_TRUE(Preview(dir, PieceJob(compression), png, 1, error)) << error.Text();
    Picture p;
    ASSERT_TRUE(Decode(png, p));
    ASSERT_EQ(p.width, 40u);
    ASSERT_EQ(p.height, 30u);
    EXPECT_EQ(p.At(12, 18), kBlack);  // the standing image
    EXPECT_EQ(p.At(30, 18), kWhite);  // full raster power
    // The shoulder ramp: level 5 * k is grey 255 * k / 10, rising left to right.
    for (int k = 0; k < 10; ++k) {
      const uint8_t grey = static_cast<uint8_t>((k * 5 * 255 * 2 + 50) / 100);
      EXPECT_EQ(p.At(15 + k, 18), (Rgb{grey, grey, grey})) << k;
    }
    EXPECT_EQ(p.At(20, 2), kUnwrittenTint);   // a row never written
    EXPECT_EQ(p.At(38, 15), kUnwrittenTint);  // a written row, outside its span
    EXPECT_EQ(p.At(2, 15), kUnwrittenTint);
    // Cuts: every pixel of the rectangle's sides and of the line.
    for (int x = 5; x <= 35; ++x) {
      EXPECT_EQ(p.At(x, 24), kCutColour) << x;
      EXPECT_EQ(p.At(x, 28), kCutColour) << x;
    }
    for (int y = 5; y <= 24; ++y) EXPECT_EQ(p.At(35, y), kCutColour) << y;
    // Travel from the rectangle's end (5,5) to the line's start (2,28) is dashed: some pixels on
    // the way are drawn, some not.
    const int travel = p.Count(kTravelColour, 0, 6, 6, 28);
    EXPECT_GT(travel, 5);
    EXPECT_LT(travel, 22);
    // The numbers 1 and 2, red on a white halo, just right of and below each first point.
    EXPECT_GT(p.Count(kNumberColour, 8, 8, 13, 15), 5);
    EXPECT_GT(p.Count(kWhite, 7, 7, 14, 16), 10);
    // The line's number would fall below the picture: it is moved up inside it, under the cuts.
    EXPECT_EQ(p.At(6, 22), kNumberColour);
    EXPECT_EQ(p.At(7, 22), kNumberColour);
    EXPECT_EQ(p.At(4, 22), kWhite);
    EXPECT_EQ(p.At(5, 22), kCutColour);
  }
}

TEST(JobPreview, ScalingKeepsThinImageLinesAndChoosesAFittingScale) {
  // Background everywhere but a one-pixel black column at 21.
  std::vector<uint8_t> levels(40, 50);
  levels[21] = 0;
  std::string rows;
  for (int y = 0; y < 30; ++y) rows += Row(y) + Column(0) + Raw(levels);
  TempDir dir;
  ReadError error;
  const std::string png = dir.Path("scaled.png");
  ASSERT_TRUE(Preview(dir, RasterJob(rows, 40, 30), png, 4, error)) << error.Text();
  Picture p;
  ASSERT_TRUE(Decode(png, p));
  EXPECT_EQ(p.width, 10u);
  EXPECT_EQ(p.height, 8u);  // 30 rows: the last block is part of the page
  for (uint32_t y = 0; y < p.height; ++y) {
    EXPECT_EQ(p.At(5, y), kBlack) << y;
    EXPECT_EQ(p.At(4, y), kWhite) << y;
  }
  EXPECT_EQ(FitScale(2000, 2000, 2000), 1);
  EXPECT_EQ(FitScale(2001, 10, 2000), 2);
  EXPECT_EQ(FitScale(29016, 21762, 2000), 15);
  EXPECT_EQ(FitScale(0, 0, 2000), 1);
}

TEST(JobPreview, DrawsAVectorOnlyJobOnItsPage) {
  TempDir dir;
  ReadError error;
  const std::string png = dir.Path("vector.png");
  const std::string job = Header() + SetupStart() + VectorPart(false, 50, 50, 50, 60, 40) + CutSettings() +
                          "PU0,0;PD59,39" + Trailer();
  ASSERT_TRUE(Preview(dir, job, png, 0, error)) << error.Text();
  Picture p;
  ASSERT_TRUE(Decode(png, p));
  EXPECT_EQ(p.width, 60u);
  EXPECT_EQ(p.height, 40u);
  EXPECT_EQ(p.At(59, 39), kCutColour);
  EXPECT_EQ(p.At(59, 0), kUnwrittenTint);
}

TEST(JobPreview, DoublesLinesAndDigitsInALargePicture) {
  TempDir dir;
  ReadError error;
  const std::string png = dir.Path("large.png");
  const std::string job = Header() + SetupStart() + VectorPart(false, 50, 50, 50, 1200, 1000) +
                          CutSettings() + "PU100,500;PD1100,500" + Trailer();
  ASSERT_TRUE(Preview(dir, job, png, 1, error)) << error.Text();
  Picture p;
  ASSERT_TRUE(Decode(png, p));
  EXPECT_EQ(p.At(600, 499), kUnwrittenTint);
  EXPECT_EQ(p.At(600, 500), kCutColour);
  EXPECT_EQ(p.At(600, 501), kCutColour);
  EXPECT_EQ(p.At(600, 502), kUnwrittenTint);
  // The top of the digit 1 (its third column) as a 2 x 2 block at (106 + 4, 506).
  for (auto [x, y] : {std::pair{110, 506}, {111, 506}, {110, 507}, {111, 507}}) {
    EXPECT_EQ(p.At(x, y), kNumberColour) << x << "," << y;
  }
  EXPECT_EQ(p.At(109, 506), kWhite);
}

TEST(JobPreview, LeavesNoPictureForABadJobOrAnUnwritablePath) {
  TempDir dir;
  ReadError error;
  std::string job = PieceJob(7);
  job.resize(job.size() / 2);
  const std::string png = dir.Path("bad.png");
  EXPECT_FALSE(Preview(dir, job, png, 1, error));
  EXPECT_TRUE(error.offset.has_value());
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(std::filesystem::exists(png + ".part"));

  FileSource source(dir.Write("good.prn", PieceJob(7)));
  bool pictureFault = false;
  EXPECT_FALSE(WritePreview(source, dir.Path("no/such/folder/x.png"), {}, error, pictureFault));
  EXPECT_TRUE(pictureFault);
  EXPECT_NE(error.message.find("no/such/folder/x.png"), std::string::npos) << error.message;
}

TEST(PreviewCommand, WritesThePictureOrSaysWhyNot) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string job = dir.Write("piece.prn", PieceJob(7));
  CommandRun run = Stamp(dir, "preview " + job + " -o " + dir.Path("piece.png") + " --scale 2 --plain");
  EXPECT_EQ(run.status, 0) << run.err;
  Picture p;
  ASSERT_TRUE(Decode(dir.Path("piece.png"), p));
  EXPECT_EQ(p.width, 20u);
  EXPECT_EQ(p.height, 15u);

  std::string cut = PieceJob(7);
  cut.resize(100);
  const std::string bad = dir.Write("bad.prn", cut);
  run = Stamp(dir, "preview " + bad + " -o " + dir.Path("bad.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("stamp: " + bad + ": offset ", 0), 0u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("bad.png")));

  run = Stamp(dir, "preview " + job + " -o " + dir.Path("nofolder/x.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("stamp: " + dir.Path("nofolder/x.png") + ": cannot create: ", 0), 0u) << run.err;

  run = Stamp(dir, "preview " + job + " -o " + dir.Path("zero.png") + " --scale 0");
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("zero.png")));
}

}  // namespace
}  // namespace stamp::jobs
