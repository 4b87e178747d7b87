// The listing of `stamp inspect`: the text lines and the JSON document say what the job holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "jobs/job_text.h"
#include "jobs/jobs.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

// A raw row, a row of segments in another job, the vector example's two figures.
std::string ExampleJob() {
  // The totals expected below follow from these spans: five pixels in row 40, then an empty span
  // and one pixel in row 41, so 3 spans and 6 pixels. Changing a span means changing those figures
  // too.
  return Header("Listing") + SetupStart() + SetupRest(50, 25, 480, 600, 7) + Row(40) + Column(100) +
         Raw({50, 50, 0, 0, 25}) + Row(41) + Column(100) + Raw({}) + Column(200) + Raw({7}) +
         VectorPart(true, 50, 50, 50, 600, 480) + CutSettings() + "PU5,5;PD50,5,50,40,5,40,5,5" +
         "PU60,5;PD90,5" + Trailer();
}

bool Read(const std::string& bytes, JobVisitor& visitor, ReadError& error) {
  return ReadJob(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), visitor, error);
}

// A failed read is recorded but does not stop the test, so the result may then hold a partial
// listing.
std::string Text(const std::string& bytes, bool rows) {
  std::ostringstream out;
  TextListing listing(out, ListingOptions{rows});
  ReadError error;
  EXPECT_TRUE(Read(bytes, listing, error)) << error.Text();
  return out.str();
}

// The text is parsed only after the whole job is read; parse throws on malformed JSON, which fails
// the calling test.
nlohmann::json Json(const std::string& bytes, bool rows) {
  std::ostringstream out;
  JsonListing listing(out, ListingOptions{rows});
  ReadError error;
  EXPECT_TRUE(Read(bytes, listing, error)) << error.Text();
  return nlohmann::json::parse(out.str());
}

// Matches whole lines only, so "figures: 2" is not found in "figures: 20". The newline put in
// front lets the first line match as well; the last line must end in a newline to be found.
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(JobListing, TextListsHeaderSummaryAndFiguresInOrder) {
  const std::string text = Text(ExampleJob(), false);
  // The level counts cover both rows: 50 and 0 twice each in row 40, 25 once, and the single 7
  // from row 41.
  for (const char* line : {"  job name: Listing", "  auto focus: 1", "  units per inch: 1200",
                           "  power: 50", "  speed: 25", "  height: 480", "  width: 600",
                           "  compression: 7 (raw rows)", "  rows written: 2 (first 40, last 41)",
                           "  spans: 3 (1..2 per row, 1 empty)", "  pixels: 6", "  data bytes: 6",
                           "  levels: 0:2 7:1 25:1 50:2", "  end of raster: yes", "  rate: 50",
                           "  page: 600 x 480", "  cut power: 50", "  cut speed: 50",
                           "figure 1 (5 points): 5,5 50,5 50,40 5,40 5,5",
                           "figure 2 (2 points): 60,5 90,5", "figures: 2"}) {
    EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
  }
  // Without the rows option the summary still counts the rows, but their pixels are not listed.
  EXPECT_EQ(text.find("row 40:"), std::string::npos);
  EXPECT_LT(text.find("figure 1"), text.find("figure 2"));
  EXPECT_LT(text.find("raster:"), text.find("vector set-up:"));
}

TEST(JobListing, TextRowsShowEachSpanAsLevelRuns) {
  const std::string text = Text(ExampleJob(), true);
  // A span reads as @column+pixels, then its levels, with *n for a level repeated n times: 50, 50,
  // 0, 0, 25 becomes 50*2 0*2 25.
  EXPECT_TRUE(HasLine(text, "row 40: @100+5 50*2 0*2 25")) << text;
  EXPECT_TRUE(HasLine(text, "row 41: @100+0 @200+1 7")) << text;
  // Two segments follow one column command and join into a single span: three pixels of 5, then a
  // ramp from 6 to 8, six pixels from column 2. Only the 7 is interior, hence one reconstructed
  // pixel.
  const std::string segments = Text(RasterJob(Row(0) + Column(2) + "\033*b3W\x05\033*b3W\x86\x08", 12, 1, 2), true);
  EXPECT_TRUE(HasLine(segments, "row 0: @2+6 5*3 6 7 8")) << segments;
  EXPECT_TRUE(HasLine(segments, "  segments: 1 flat, 1 rising, 0 falling (1 interior ramp pixels reconstructed)"))
      << segments;
}

TEST(JobListing, JsonCarriesTheSameValues) {
  nlohmann::json j = Json(ExampleJob(), true);
  EXPECT_EQ(j["header"]["job_name"], "Listing");
  EXPECT_EQ(j["header"]["raster_width"], 600);
  EXPECT_EQ(j["header"]["compression"], 7);
  // Stops here on a wrong count, because the checks below index into both rows.
  ASSERT_EQ(j["rows"].size(), 2u);
  EXPECT_EQ(j["rows"][0]["row"], 40);
  EXPECT_EQ(j["rows"][0]["spans"][0]["column"], 100);
  EXPECT_EQ(j["rows"][0]["spans"][0]["levels"], nlohmann::json({50, 50, 0, 0, 25}));
  EXPECT_EQ(j["rows"][1]["spans"].size(), 2u);
  EXPECT_EQ(j["raster"]["rows"], 2);
  // JSON object keys are strings, so the level is looked up as "50", while its count is a number.
  EXPECT_EQ(j["raster"]["levels"]["50"], 2);
  EXPECT_EQ(j["vector"]["rate"], 50);
  EXPECT_EQ(j["vector"]["cut_speed"], 50);
  ASSERT_EQ(j["figures"].size(), 2u);
  EXPECT_EQ(j["figures"][0]["points"], nlohmann::json({{5, 5}, {50, 5}, {50, 40}, {5, 40}, {5, 5}}));
  EXPECT_EQ(j["size"], ExampleJob().size());

  // Leaving the rows out must drop the key altogether and leave the raster totals unchanged.
  nlohmann::json summary = Json(ExampleJob(), false);
  EXPECT_FALSE(summary.contains("rows"));
  EXPECT_EQ(summary["raster"], j["raster"]);
}

TEST(JobListing, JsonOfAVectorOnlyJobWithoutCutsAndAnOddName) {
  // The byte 0xE9 alone is not valid UTF-8 and 0x01 is a control character, so the JSON parses
  // only if the listing converts both. With no SetupRest, no end of raster and no CutSettings, the
  // raster fields are absent and no cuts are announced.
  const std::string job = Header("caf\xE9 \x01") + SetupStart() + VectorPart(false, 999) + Trailer();
  nlohmann::json j = Json(job, true);
  EXPECT_EQ(j["header"]["has_raster"], false);
  EXPECT_FALSE(j["header"].contains("raster_width"));
  // Rows were asked for, so the key is present with an empty array, unlike the summary form, where
  // it is absent.
  EXPECT_EQ(j["rows"], nlohmann::json::array());
  EXPECT_EQ(j["vector"]["automatic_rate"], true);
  EXPECT_EQ(j["vector"]["cuts_announced"], false);
  EXPECT_EQ(j["figures"], nlohmann::json::array());
  EXPECT_NE(Text(job, false).find("job name: caf\\xE9 \\x01"), std::string::npos);
}

// ---- The command ----

TEST(InspectCommand, ListsAJobAndReportsAFaultWithItsOffset) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string good = dir.Write("good.prn", ExampleJob());
  CommandRun text = Stamp(dir, "inspect " + good + " --rows");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(HasLine(text.out, "row 40: @100+5 50*2 0*2 25")) << text.out;
  EXPECT_TRUE(HasLine(text.out, "figure 2 (2 points): 60,5 90,5")) << text.out;

  CommandRun json = Stamp(dir, "inspect --json " + good);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["figures"].size(), 2u);

  std::string cut = ExampleJob();
  // Dropping the final space of the trailer is enough to make the job incomplete; the fault is
  // then reported at the offset just past the last byte, which is the shortened size.
  cut.resize(cut.size() - 1);
  const std::string bad = dir.Write("bad.prn", cut);
  for (const char* flags : {"", " --json", " --json --rows"}) {
    CommandRun failed = Stamp(dir, "inspect " + bad + flags);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "stamp: " + bad + ": offset " + std::to_string(cut.size()) +
                              ": expected @PJL EOJ \\r\\n  (PJL end of job), found the end of the job\n");
    // A failed JSON listing must leave standard output empty, so that a reader never receives half
    // a document. The plain text form is not held to this.
    if (std::string(flags).find("json") != std::string::npos) {
      EXPECT_EQ(failed.out, "") << flags;
    }
  }
  CommandRun missing = Stamp(dir, "inspect " + dir.Path("none.prn"));
  EXPECT_EQ(missing.status, 1);
  // rfind from position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(missing.err.rfind("stamp: " + dir.Path("none.prn") + ": cannot open: ", 0), 0u) << missing.err;
}

}  // namespace
}  // namespace stamp::jobs
