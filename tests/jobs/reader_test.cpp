// The job reader on jobs written by hand exactly as the driver writes them: every value comes
// back as written, and every departure is refused at the right offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobs/jobs.h"
#include "jobs/job_text.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

// Hands the string's bytes to LoadJob as a span, which owns nothing, so the string has to live
// through the call. A refusal is recorded with the reader's own text but does not stop the caller,
// which still gets the job back; that is why callers ASSERT the number of rows or figures before
// they index into them.
Job Load(const std::string& bytes) {
  Job job;
  ReadError error;
  EXPECT_TRUE(LoadJob(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), job, error))
      << error.Text();
  return job;
}

// The mirror of Load: the job must be refused, and only the error is kept. Should a job be
// accepted after all, the caller gets the ReadError as LoadJob left it, so the offset has to be
// tested before it is dereferenced.
ReadError LoadError(const std::string& bytes) {
  Job job;
  ReadError error;
  EXPECT_FALSE(LoadJob(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), job, error));
  return error;
}

// The header and raster set-up of a job of type 2: name Test, auto focus on, code 1209
// (announced 1200), raster power 50, raster speed 0 (sent as 25), 13299 x 10276, raw rows.
const std::string kExampleStart =
    "\033%-12345X@PJL JOB NAME=Test \r\n\033E@PJL ENTER LANGUAGE=PCL \r\n\033&y1A\033&l0U\033&l0Z"
    "\033&u1200D\033*p0X\033*p0Y\033*t1200R\033*r0F\033&y050P\033&z025S\033*r10276T\033*r13299S"
    "\033*r1A\033*b7M";

TEST(JobReader, ReadsTheExampleHeaderAndRasterSetUp) {
  // The set-up ends with the compression command and the vector part follows at once, so the job
  // has a raster but not a single row. VectorPart takes its width before its height; SetupRest,
  // used further down, takes height before width.
  Job job = Load(kExampleStart + VectorPart(true, 50, 50, 50, 13299, 10276) + Trailer());
  const JobHeader& h = job.header;
  EXPECT_EQ(h.jobName, "Test");
  EXPECT_EQ(h.autoFocus, 1);
  EXPECT_EQ(h.unitsPerInch, 1200);
  EXPECT_EQ(h.rasterResolution, 1200);
  EXPECT_TRUE(h.hasRaster);
  EXPECT_EQ(h.rasterPower, 50);
  EXPECT_EQ(h.rasterSpeed, 25);
  EXPECT_EQ(h.rasterHeight, 10276);
  EXPECT_EQ(h.rasterWidth, 13299);
  EXPECT_EQ(h.compression, 7);
  EXPECT_TRUE(h.RawRows());
  EXPECT_EQ(job.raster.rows, 0u);
  EXPECT_TRUE(job.vector.endOfRaster);
  EXPECT_FALSE(job.vector.cutsAnnounced);
  EXPECT_TRUE(job.figures.empty());
  // The size covers every byte up to the end of the job. The 23 is the length of the trailer, the
  // same distance at which the rejection table expects a byte after the trailer to be refused.
  EXPECT_EQ(job.size, kExampleStart.size() + VectorPart(true, 50, 50, 50, 13299, 10276).size() + 23);
}

TEST(JobReader, ReadsAVectorOnlyJob) {
  // ESC*r0F is five characters long, so the cut falls right behind it: resolution stays in, while
  // power, speed, height, width and the raster start drop out. That leaves hasRaster false but
  // rasterResolution at 1200.
  const std::string start = kExampleStart.substr(0, kExampleStart.find("\033*r0F") + 5);
  // With false as its first argument the vector part leaves endOfRaster unset, as suits a job that
  // never started a raster. The rate of 999 is the one reported as automatic; the vector example's
  // 50 is not.
  Job job = Load(start + VectorPart(false, 999, 100, 5, 600, 480) + Trailer());
  EXPECT_FALSE(job.header.hasRaster);
  EXPECT_EQ(job.header.rasterResolution, 1200);
  EXPECT_FALSE(job.vector.endOfRaster);
  EXPECT_EQ(job.vector.rate, 999);
  EXPECT_TRUE(job.vector.AutomaticRate());
  EXPECT_EQ(job.vector.power, 100);
  EXPECT_EQ(job.vector.speed, 5);
}

TEST(JobReader, KeepsJobNamesWithSpacesAndTheOtherHeaderValues) {
  // SetupRest gets power 100, speed 7, height 2, width 2 and compression 7. Every header value
  // differs from those of the example job, so a value left at a fixed default would show.
  Job job = Load(Header("My first stamp", 0, 300) + SetupStart(300) + SetupRest(100, 7, 2, 2, 7) +
                 VectorPart(true, 50, 50, 50, 2, 2) + Trailer());
  EXPECT_EQ(job.header.jobName, "My first stamp");
  EXPECT_EQ(job.header.autoFocus, 0);
  EXPECT_EQ(job.header.unitsPerInch, 300);
  EXPECT_EQ(job.header.rasterResolution, 300);
  EXPECT_EQ(job.header.rasterPower, 100);
  EXPECT_EQ(job.header.rasterSpeed, 7);
}

TEST(JobReader, ReadsRawRowsAsWritten) {
  const std::vector<uint8_t> row0 = {50, 50, 0, 0, 20, 35, 50, 50};
  const std::vector<uint8_t> row2 = {0, 1, 2, 3, 4, 5, 6, 100};
  // Row 1 is left out on purpose: row numbers must increase but may skip, and a skipped row does
  // not appear in the model. Hence rows is 2 although lastRow is 2 as well.
  Job job = Load(RasterJob(Row(0) + Column(0) + Raw(row0) + Row(2) + Column(0) + Raw(row2), 8, 3));
  ASSERT_EQ(job.rows.size(), 2u);
  EXPECT_EQ(job.rows[0].row, 0);
  ASSERT_EQ(job.rows[0].spans.size(), 1u);
  EXPECT_EQ(job.rows[0].spans[0].column, 0);
  EXPECT_EQ(job.rows[0].spans[0].levels, row0);
  // Segments are recorded for segment-encoded rows only; a raw span carries its levels and nothing
  // else.
  EXPECT_TRUE(job.rows[0].spans[0].segments.empty());
  EXPECT_EQ(job.rows[1].row, 2);
  EXPECT_EQ(job.rows[1].spans[0].levels, row2);
  EXPECT_EQ(job.raster.rows, 2u);
  EXPECT_EQ(job.raster.firstRow, 0);
  EXPECT_EQ(job.raster.lastRow, 2);
  // Two rows of 8 data bytes each; the bytes of the commands around them do not count.
  EXPECT_EQ(job.raster.dataBytes, 16u);
  // Indexed by level and summed over all rows: level 50 occurs four times in row0, level 0 twice
  // in row0 and once in row2, level 100 once in row2.
  EXPECT_EQ(job.raster.levelPixels[50], 4u);
  EXPECT_EQ(job.raster.levelPixels[0], 3u);
  EXPECT_EQ(job.raster.levelPixels[100], 1u);
}

TEST(JobReader, ReadsFenceSpans) {
  // A rectangular fence with vertical edges at columns 100 and 300: one span of 200 pixels.
  std::vector<uint8_t> levels(200, 50);
  // The two ends get levels of their own, so a span shifted or trimmed by one pixel cannot compare
  // equal.
  levels[0] = 0;
  levels[199] = 7;
  std::string rows;
  for (int y = 40; y <= 42; ++y) rows += Row(y) + Column(100) + Raw(levels);
  Job job = Load(RasterJob(rows, 400, 100));
  ASSERT_EQ(job.rows.size(), 3u);
  for (const RasterRow& row : job.rows) {
    ASSERT_EQ(row.spans.size(), 1u);
    EXPECT_EQ(row.spans[0].column, 100);
    // End() is one past the last column: 100 + 200 pixels = 300.
    EXPECT_EQ(row.spans[0].End(), 300);
    EXPECT_EQ(row.spans[0].levels, levels);
  }
  EXPECT_EQ(job.raster.firstRow, 40);
  EXPECT_EQ(job.raster.lastRow, 42);
}

TEST(JobReader, ReadsEmptySpansAndRowsWithoutSpans) {
  // Raw mode: two crossings at one column give a count of 0 and no data byte. Segment mode:
  // an empty span writes its column and no data command. A row inside the fence may have no span.
  Job raw = Load(RasterJob(Row(3) + Column(10) + Raw({}) + Column(20) + Raw({4, 5}) + Row(4), 30, 5));
  // Row 4 has no span, yet it is kept as a row of its own, which is what brings minSpansPerRow
  // down to 0; row 3, with its empty span and its span of two pixels, gives the maximum of 2.
  ASSERT_EQ(raw.rows.size(), 2u);
  ASSERT_EQ(raw.rows[0].spans.size(), 2u);
  EXPECT_TRUE(raw.rows[0].spans[0].levels.empty());
  EXPECT_EQ(raw.rows[0].spans[1].column, 20);
  EXPECT_TRUE(raw.rows[1].spans.empty());
  EXPECT_EQ(raw.raster.emptySpans, 1u);
  EXPECT_EQ(raw.raster.minSpansPerRow, 0u);
  EXPECT_EQ(raw.raster.maxSpansPerRow, 2u);

  // The second column command closes the first span as empty. This holds for segment rows only: in
  // raw mode a column without its data command is refused, as the rejection table shows.
  Job segments = Load(RasterJob(Row(0) + Column(4) + Column(6) + Flat(2, 9), 10, 1, 2));
  ASSERT_EQ(segments.rows[0].spans.size(), 2u);
  EXPECT_TRUE(segments.rows[0].spans[0].levels.empty());
  EXPECT_EQ(segments.rows[0].spans[1].levels, std::vector<uint8_t>({9, 9}));
}

struct SegmentCase {
  const char* name;
  std::string data;              // the segment commands as written
  std::vector<uint8_t> levels;   // what they stand for
  // One kind for each segment command in data, in the order written.
  std::vector<SegmentKind> kinds;
};

// The number before W counts pixels, not data bytes. One data byte is a flat segment: 3 and 0x05
// give 5, 5, 5. Two bytes are a ramp: the first has its top bit set over the start level, the
// second is the end level, so 0xB2 0x1E runs from 50 to 30 (0xB2 - 0x80 = 50). Whether it rises or
// falls follows from the two levels alone.
TEST(JobReader, ReadsSegmentEncodedRows) {
  const std::vector<SegmentCase> cases = {
      {"two flats", "\033*b3W\x05\033*b3W\x09", {5, 5, 5, 9, 9, 9}, {SegmentKind::Flat, SegmentKind::Flat}},
      {"flat then rising", "\033*b3W\x05\033*b3W\x86\x08", {5, 5, 5, 6, 7, 8},
       {SegmentKind::Flat, SegmentKind::Rising}},
      {"falling then flat", "\033*b3W\xB2\x1E\033*b1W\x1E", {50, 40, 30, 30},
       {SegmentKind::Falling, SegmentKind::Flat}},
      {"one pixel", "\033*b1W\x2A", {42}, {SegmentKind::Flat}},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument of RasterJob is the compression: 2 here and 0 in the next test both select
    // segment rows, 7 raw rows. Starting at column 2 rather than 0 proves that the column is read.
    Job job = Load(RasterJob(Row(0) + Column(2) + c.data, 12, 1, 2));
    ASSERT_EQ(job.rows.size(), 1u);
    ASSERT_EQ(job.rows[0].spans.size(), 1u);
    const RasterSpan& span = job.rows[0].spans[0];
    EXPECT_EQ(span.column, 2);
    EXPECT_EQ(span.levels, c.levels);
    // Must be an ASSERT, as the loop below indexes segments by the size of kinds.
    ASSERT_EQ(span.segments.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(span.segments[i].kind, c.kinds[i]);
  }
}

TEST(JobReader, SegmentsKeepTheirCountsAndEndLevels) {
  Job job = Load(RasterJob(Row(0) + Column(0) + "\033*b3W\xB2\x1E\033*b1W\x1E", 4, 1, 0));
  const std::vector<Segment>& s = job.rows[0].spans[0].segments;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].count, 3u);
  EXPECT_EQ(s[0].first, 50);
  EXPECT_EQ(s[0].last, 30);
  EXPECT_EQ(s[1].count, 1u);
  EXPECT_EQ(s[1].first, 30);
  EXPECT_EQ(job.raster.fallingSegments, 1u);
  EXPECT_EQ(job.raster.flatSegments, 1u);
  // Two bytes for the ramp and one for the flat segment, although they stand for four pixels.
  EXPECT_EQ(job.raster.dataBytes, 3u);
  // The ramp carries its end levels 50 and 30 itself, so only the pixel between them, 40, has to
  // be worked out. Flat segments add nothing to this count.
  EXPECT_EQ(job.raster.reconstructedPixels, 1u);
}

TEST(JobReader, ExpandsRampsBetweenExactEnds) {
  std::vector<uint8_t> out;
  ExpandRamp(0, 50, 11, out);
  EXPECT_EQ(out, std::vector<uint8_t>({0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
  out.clear();
  // The rounding applies to the change from the first level, not to the level itself: changes of
  // 2.5, 5, 7.5 and 10 become 3, 5, 8 and 10, which gives 7, 5, 2 and 0. Rounding the levels would
  // give 8 and 3 instead.
  ExpandRamp(10, 0, 5, out);  // 2.5 steps: halves round up in magnitude
  EXPECT_EQ(out, std::vector<uint8_t>({10, 7, 5, 2, 0}));
  out.clear();
  ExpandRamp(7, 8, 2, out);
  EXPECT_EQ(out, std::vector<uint8_t>({7, 8}));
  // A ramp changes at every pixel, so the reconstruction must too.
  for (unsigned count = 2; count <= 101; ++count) {
    out.clear();
    // A change of count - 1 over count pixels is one level per pixel, the gentlest slope a ramp
    // may have, so any rounding slip would repeat a level. At count 101 the ramp runs from 100
    // down to 0.
    ExpandRamp(100, static_cast<uint8_t>(100 - (count - 1)), count, out);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_LT(out[i], out[i - 1]) << count;
  }
}

// The 13 writes of the vector example, then the trailer.
const std::vector<std::string> kVectorWrites = {
    "\033*rC", "\033&y050R", "\033%1B", "IN;YP050;ZS050;", "IP0,0,600,480;SC;SP1;PA;",
    "YP050;ZS050;", "PU5,5;PD", "50,5", ",50,40", ",5,40", ",5,5", "PU60,5;PD", "90,5"};

TEST(JobReader, ReadsTheVectorExample) {
  std::string vector;
  // The writes are joined without separators, since the reader sees one stream and nothing of
  // where one write ended.
  for (const std::string& write : kVectorWrites) vector += write;
  Job job = Load(Header() + SetupStart() + SetupRest(50, 25, 480, 600, 7) + vector + Trailer());
  const VectorSetup& v = job.vector;
  EXPECT_TRUE(v.endOfRaster);
  EXPECT_EQ(v.rate, 50);
  EXPECT_FALSE(v.AutomaticRate());
  EXPECT_EQ(v.power, 50);
  EXPECT_EQ(v.speed, 50);
  EXPECT_EQ(v.pageWidth, 600);
  EXPECT_EQ(v.pageHeight, 480);
  EXPECT_TRUE(v.cutsAnnounced);
  EXPECT_EQ(v.cutPower, 50);
  EXPECT_EQ(v.cutSpeed, 50);
  // Each pen-up move opens a figure and supplies its first point. The first pair after PD has no
  // leading comma, the later ones do. The first figure is closed by repeating 5,5 and so has five
  // points; the second is an open line of two.
  ASSERT_EQ(job.figures.size(), 2u);
  EXPECT_EQ(job.figures[0].points,
            std::vector<Point>({{5, 5}, {50, 5}, {50, 40}, {5, 40}, {5, 5}}));
  EXPECT_EQ(job.figures[1].points, std::vector<Point>({{60, 5}, {90, 5}}));
}

TEST(JobReader, ReadsSinglePointFiguresContinuedFiguresAndNegativeCoordinates) {
  // A figure of one point is a pen-up move and PD alone; a figure that starts where the one
  // before ended goes on with leading commas and so reads as part of it.
  Job job = Load(Header() + SetupStart() + SetupRest(50, 25, 480, 600, 7) + VectorPart() +
                 CutSettings(50, 1) + "PU-3,7;PD" + "PU1,2;PD" + "3,4" + ",5,6" + ",1,-2" + Trailer());
  EXPECT_EQ(job.vector.cutSpeed, 1);
  ASSERT_EQ(job.figures.size(), 2u);
  // The next PU ends this figure before any pair came, so the pen-up position is its only point.
  EXPECT_EQ(job.figures[0].points, std::vector<Point>({{-3, 7}}));
  // The point 1,2 comes from the pen-up move. No PU stands before 5,6 or 1,-2, so both extend the
  // same figure.
  EXPECT_EQ(job.figures[1].points, std::vector<Point>({{1, 2}, {3, 4}, {5, 6}, {1, -2}}));
}

// RasterJob already closes its job with a trailer, so the settings are spliced in at the job's
// length less the trailer's length, just in front of it.
TEST(JobReader, CutSettingsWithoutFiguresAreAJob) {
  // Everything captured was the fence: the power line goes out, no move follows.
  Job job = Load(RasterJob("", 4, 4).insert(RasterJob("", 4, 4).size() - Trailer().size(), CutSettings()));
  EXPECT_TRUE(job.vector.cutsAnnounced);
  EXPECT_TRUE(job.figures.empty());
}

// A source that hands out its bytes a few at a time, to cross every chunk boundary.
class TrickleSource : public ByteSource {
 public:
  // Keeps a reference to the string, not a copy, so the string must outlive the source. A step of
  // 0 would make Read return 0 at once, as if the bytes were used up.
  TrickleSource(const std::string& bytes, size_t step) : bytes_(bytes), step_(step) {}
  // Gives the smallest of the room offered, the step and what is left. With a step of 3, ten bytes
  // and ample room the calls return 3, 3, 3, 1 and then 0, which marks the end.
  std::ptrdiff_t Read(uint8_t* buffer, size_t capacity) override {
    size_t n = std::min({capacity, step_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const std::string& bytes_;
  size_t step_;
  // Never passes bytes_.size(), because each read is capped by what is left; the unsigned
  // subtraction in Read relies on that.
  size_t at_ = 0;
};

TEST(JobReader, ReadsTheSameInAnyChunks) {
  std::string vector;
  for (const std::string& write : kVectorWrites) vector += write;
  std::vector<uint8_t> levels(37);
  // Every byte differs from its neighbours, so one lost or doubled at a chunk boundary changes the
  // result. The 37 bytes are also more than three of the four chunk sizes, and the highest level,
  // 36, stays within the limit of 100.
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i);
  const std::string job = Header("chunked name") + SetupStart() + SetupRest(50, 25, 480, 600, 7) +
                          Row(1) + Column(3) + Raw(levels) + Row(9) + Column(0) + Raw(levels) +
                          vector + Trailer();
  Job whole = Load(job);
  for (size_t step : {1, 2, 3, 5, 64}) {
    for (size_t chunk : {1, 4, 16, 1024}) {
      SCOPED_TRACE("step " + std::to_string(step) + " chunk " + std::to_string(chunk));
      TrickleSource source(job, step);
      Job streamed;
      // The builder fills streamed while ReadJob runs, so the job has to be declared before it and
      // is read only after ReadJob returns.
      JobModelBuilder builder(streamed, true);
      ReadError error;
      ASSERT_TRUE(ReadJob(source, builder, error, chunk)) << error.Text();
      EXPECT_EQ(streamed.header.jobName, whole.header.jobName);
      ASSERT_EQ(streamed.rows.size(), 2u);
      EXPECT_EQ(streamed.rows[1].spans[0].levels, levels);
      EXPECT_EQ(streamed.figures.size(), 2u);
      EXPECT_EQ(streamed.size, job.size());
    }
  }
  // An error found through a chunked source names the same offset.
  const std::string cut = job.substr(0, job.size() - 5);
  TrickleSource source(cut, 3);
  // The plain visitor is enough here, as only the error is looked at.
  JobVisitor ignore;
  ReadError error;
  EXPECT_FALSE(ReadJob(source, ignore, error, 4));
  // The cut falls inside the trailer, so the error lies at the end of the bytes, counted from the
  // start of the job and not of the current chunk. An optional without a value never equals a
  // number, so this also demands that an offset is set.
  EXPECT_EQ(error.offset, cut.size());
}

TEST(JobReader, DeliversRowsOneAtATimeInOrder) {
  struct Rows : JobVisitor {
    std::vector<int32_t> seen;
    bool headerFirst = false;
    bool haveHeader = false;
    void OnHeader(const JobHeader&) override { haveHeader = true; }
    void OnRow(const RasterRow& row) override {
      headerFirst = haveHeader;
      // Only the number is taken, so nothing here depends on the row once the callback returns.
      seen.push_back(row.row);
    }
  } rows;
  const std::string job = RasterJob(Row(0) + Column(0) + Raw({1}) + Row(5) + Row(6) + Column(0) + Raw({2}), 1, 7);
  ReadError error;
  // Row 5 carries no span but is delivered like the others, and the gap from 0 to 5 is not filled
  // in.
  ASSERT_TRUE(ReadJob(std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()), rows, error));
  EXPECT_TRUE(rows.headerFirst);
  EXPECT_EQ(rows.seen, std::vector<int32_t>({0, 5, 6}));
  // Without rows asked for, the model keeps only the summary.
  Job summary;
  ASSERT_TRUE(LoadJob(std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()), summary, error, false));
  EXPECT_TRUE(summary.rows.empty());
  EXPECT_EQ(summary.raster.rows, 3u);
  // One pixel each from rows 0 and 6; row 5 counts as a row but adds no pixel.
  EXPECT_EQ(summary.raster.pixels, 2u);
}

// ---- Rejection ----

struct BadJob {
  const char* name;
  std::string bytes;
  // Counted in bytes from the start of the job.
  size_t offset;
  const char* says;  // part of the message
};

// Height 10 and width 8, in that order. The three starts are built as the program starts, in the
// order they stand here; kCutStart uses kRawStart and must stay below it.
const std::string kRawStart = Header() + SetupStart() + SetupRest(50, 25, 10, 8, 7);
const std::string kSegStart = Header() + SetupStart() + SetupRest(50, 25, 10, 8, 2);
const std::string kCutStart = kRawStart + VectorPart(true, 50, 50, 50, 8, 10) + CutSettings();

// The offsets follow a pattern. A number out of range is named at its first digit: in "rows going
// back" Row(3) takes 5 bytes and ESC*p three more, hence 8. A wrong character is named at its own
// place, a bad level or ramp end at its data byte, and a job cut short at its length. A new case
// needs its offset counted the same way.
TEST(JobReader, RejectsWhatTheDriverNeverWrites) {
  const std::string unitsCut = Header().substr(0, Header().size() - 1);  // "\033&u1200" without D
  const std::vector<BadJob> cases = {
      {"empty input", "", 0, "expected ESC%-12345X"},
      {"truncated escape in the header", unitsCut, unitsCut.size(), "'D' after the units per inch"},
      {"truncated data command", kRawStart + Row(0) + Column(0) + "\033*b8", kRawStart.size() + 14,
       "expected 'W' after raster count, found the end of the job"},
      {"raw data cut short", kRawStart + Row(0) + Column(0) + "\033*b8W" + std::string(5, '\x01'),
       kRawStart.size() + 20, "raw row data of 8 bytes cut short after 5"},
      {"raw count beyond the row width", kRawStart + Row(0) + Column(4) + Raw({1, 2, 3, 4, 5}),
       kRawStart.size() + 13, "span of 5 pixels at column 4 passes the raster width 8"},
      {"segment count beyond the row width", kSegStart + Row(0) + Column(4) + Flat(3, 1) + Flat(2, 2),
       kSegStart.size() + 19, "segment of 2 pixels at column 7 passes the raster width 8"},
      {"unknown raster command", kRawStart + Row(0) + "\033*c5X", kRawStart.size() + 7,
       "expected a raster command"},
      {"unknown escape in the set-up", Header() + "\033*p0X\033*p1Y", Header().size() + 8,
       "expected ESC*p0Y"},
      {"unknown HP-GL/2 instruction", kCutStart + "PU1,1;PDXX", kCutStart.size() + 8,
       "expected a coordinate pair right after PD"},
      {"pen-up move without y", kCutStart + "PU5;PD" + Trailer(), kCutStart.size() + 3,
       "expected ',' and the y coordinate"},
      {"pair without y", kCutStart + "PU5,5;PD50" + Trailer(), kCutStart.size() + 10,
       "expected ',' and the y coordinate"},
      {"pair with an empty y", kCutStart + "PU5,5;PD50,5,7," + Trailer(), kCutStart.size() + 15,
       "expected a number (y coordinate)"},
      {"pair without its comma", kCutStart + "PU5,5;PD50,5" + "-6,6" + Trailer(), kCutStart.size() + 12,
       "expected ','"},
      {"moves before any pen-up", kCutStart + "5,5" + Trailer(), kCutStart.size(),
       "expected a pen-up move"},
      {"level above 100", kRawStart + Row(0) + Column(0) + Raw({1, 101, 0, 0, 0, 0, 0, 0}),
       kRawStart.size() + 16, "level 101 above 100"},
      {"rows going back", kRawStart + Row(3) + Row(2), kRawStart.size() + 8,
       "row 2 after row 3: rows must increase"},
      {"row beyond the raster height", kRawStart + Row(10), kRawStart.size() + 3,
       "row 10 beyond the raster height 10"},
      {"raster power in two digits", Header() + SetupStart() + "\033&y50P", Header().size() + 26,
       "raster power 50 is not written as the driver writes it (050)"},
      {"leading zero in a %d number", Header() + SetupStart() + SetupRest(50, 25, 10, 8, 7) + "\033*p01Y",
       kRawStart.size() + 3, "row 01 is not written"},
      {"segment of 0 pixels", kSegStart + Row(0) + Column(0) + Flat(0, 1), kSegStart.size() + 13,
       "segment of 0 pixels"},
      {"ramp too short for its ends", kSegStart + Row(0) + Column(0) + Ramp(4, 5, 7), kSegStart.size() + 13,
       "ramp of 4 pixels from level 5 to 7"},
      {"ramp with equal ends", kSegStart + Row(0) + Column(0) + Ramp(2, 5, 5), kSegStart.size() + 16,
       "ramp with equal end levels"},
      {"raw column without data", kRawStart + Row(0) + Column(0) + Row(1), kRawStart.size() + 10,
       "raw row data (ESC*b#W) after the column position"},
      {"column before a row", kRawStart + Column(0), kRawStart.size(), "column position before any row"},
      {"overlapping spans", kRawStart + Row(0) + Column(2) + Raw({1, 1, 1}) + Column(4) + Raw({}),
       kRawStart.size() + 21, "column 4 overlaps the span before, which ends at 5"},
      {"no space before the end of the job line", std::string("\033%-12345X@PJL JOB NAME=Test\r\n"), 27,
       "expected a space"},
      {"bytes after the trailer", kCutStart + Trailer() + "x", kCutStart.size() + 23,
       "expected the end of the job after the trailer"},
      {"truncated trailer", kCutStart + Trailer().substr(0, 22), kCutStart.size() + 22,
       "PJL end of job"},
  };
  for (const BadJob& c : cases) {
    SCOPED_TRACE(c.name);
    ReadError error = LoadError(c.bytes);
    // Guards the dereference below. Being an ASSERT, it ends the whole table at the first case
    // without an offset, whereas the EXPECT lines let the remaining cases run.
    ASSERT_TRUE(error.offset.has_value());
    EXPECT_EQ(*error.offset, c.offset) << error.Text();
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.Text();
  }
}

TEST(JobReader, ErrorTextNamesTheOffset) {
  ReadError error = LoadError(kRawStart + Row(0) + Column(0) + "\033*b8M");
  // Row and column take 5 bytes each and ESC*b8 four, so 14 is the place of the M. The whole text
  // is compared, so the wording of the message is fixed here too.
  EXPECT_EQ(error.Text(), "offset " + std::to_string(kRawStart.size() + 14) +
                              ": expected 'W' after raster count, found 'M'");
}

TEST(JobReader, ReportsAMissingFileWithoutAnOffset) {
  Job job;
  ReadError error;
  EXPECT_FALSE(LoadJobFile("/nonexistent/job.prn", job, error));
  // No byte was ever read, so there is no position to name.
  EXPECT_FALSE(error.offset.has_value());
  EXPECT_NE(error.message.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace stamp::jobs

namespace stamp::jobs {
namespace {

// A number reads only as the driver writes it: every value of a three-digit field against
// printf's "%03d", and the near misses (a zero more, a zero less, a '+', "-0").
TEST(JobReader, NumbersReadOnlyAsPrintfWritesThem) {
  // The job stops right after the number, so loading fails in either case, and LoadError counts on
  // that. What tells a badly written number from a good one is the message: a good one gets past
  // this check and the job fails for another reason.
  auto rejected = [](const std::string& text) {
    const ReadError error = LoadError(Header() + SetupStart() + "\033&y" + text + "P");
    return error.message.find("is not written as the driver writes it") != std::string::npos;
  };
  // The values go from -1100 by 37 to -138 and -101, then one by one to 120, then by 37 again up
  // to 1082. The single steps cover the places where the zero padding starts and stops.
  for (int value = -1100; value <= 1100; value += (value > -120 && value < 120) ? 1 : 37) {
    char canonical[16];
    // The width of three includes the sign: 5 gives 005, -5 gives -05, and -1100 is written in
    // full.
    std::snprintf(canonical, sizeof canonical, "%03d", value);
    const std::string text = canonical;
    EXPECT_FALSE(rejected(text)) << text;
    const size_t sign = value < 0 ? 1 : 0;
    // The extra zero goes behind the sign: -05 becomes -005, and 100 becomes 0100.
    EXPECT_TRUE(rejected(text.substr(0, sign) + "0" + text.substr(sign))) << text;
    // Only a padded number can lose a zero and keep its value: 005 becomes 05 and -05 becomes -5,
    // while 100 has none to give up.
    if (text.size() > sign + 1 && text[sign] == '0') {
      EXPECT_TRUE(rejected(text.substr(0, sign) + text.substr(sign + 1))) << text;
    }
    if (value >= 0) {
      EXPECT_TRUE(rejected("+" + text)) << text;
    }
  }
  // Spellings of zero that the loop cannot reach or that differ from the only accepted one, 000. A
  // three-character form such as -00 has the right width and must still be refused.
  for (const char* text : {"-0", "-00", "-000", "+000", "0000"}) EXPECT_TRUE(rejected(text)) << text;
}

}  // namespace
}  // namespace stamp::jobs

namespace stamp::jobs {
namespace {

// Every ramp a segment can carry (ends 0 .. 100 apart, lengths up to the change + 1) reads back
// as ExpandRamp gives it, whichever way the reader takes the segment.
TEST(JobReader, RampsReadBackAsExpandRampGivesThem) {
  std::string rows;
  std::vector<std::vector<uint8_t>> expected;
  int row = 0;
  for (int first : {0, 1, 37, 99, 100})
    for (int last : {0, 2, 50, 63, 100}) {
      // Equal ends make a flat segment; the reader refuses them as a ramp.
      if (first == last) continue;
      const unsigned change = unsigned(std::abs(first - last));
      for (unsigned count : {2u, 3u, change / 2 + 1, change, change + 1}) {
        // A ramp of n pixels takes n - 1 steps of at least one level each, so n can be at most
        // change + 1. For 99 to 100 only a count of 2 survives; the repeats this leaves in the
        // list merely add another row.
        if (count < 2 || count > change + 1) continue;
        // Each ramp gets a row of its own, numbered from 0 in step with expected, so row ends up
        // as the number of rows.
        rows += Row(row++) + Column(0) + Ramp(count, uint8_t(first), uint8_t(last));
        expected.emplace_back();
        ExpandRamp(uint8_t(first), uint8_t(last), count, expected.back());
      }
    }
  // The row count serves as the raster height, which puts the last row just inside it. The longest
  // ramp, 0 to 100 in 101 pixels, fits the width of 128.
  Job job = Load(RasterJob(rows, 128, row, 2));
  ASSERT_EQ(job.rows.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(job.rows[r].spans.size(), 1u);
    EXPECT_EQ(job.rows[r].spans[0].levels, expected[r]) << "row " << r;
  }
}

}  // namespace
}  // namespace stamp::jobs
