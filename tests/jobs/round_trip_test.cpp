// Pages printed through the whole driver and read back: what the reader finds is what the page
// should give, and the two row encodings of one page carry the same levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/entry.h"
#include "jobs/jobs.h"
#include "support/test_device.h"

namespace stamp::jobs {
namespace {

using stamp::test::BandLayout;
using stamp::test::DeviceOptions;
using stamp::test::TestDevice;
using stamp::test::TestSettings;

constexpr int kImageX0 = 200, kImageY0 = 100, kImageX1 = 300, kImageY1 = 200;

// 633 x 316 pixels at code 161 (announced 160), raster power 50, in bands of 100 rows.
DeviceOptions PageOptions(int16_t compression, int16_t fenced) {
  DeviceOptions options;
  options.settings = TestSettings(161);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 1000;
  options.settings.dmPaperLength = 500;
  options.settings.RasterPower = 50;
  options.settings.Compression = compression;
  options.fenced = fenced;
  options.bandRows = 100;
  options.layout = BandLayout::kOneBlock;
  return options;
}

// A black rectangle, the standing image, drawn straight into the band (clear bits are black).
void DrawImage(TestDevice& d, const host::RECT& band) {
  const host::BITMAP& bm = d.device()->band;
  for (int y = std::max<int>(band.top, kImageY0); y < std::min<int>(band.bottom, kImageY1); ++y) {
    uint8_t* row = bm.bmBits + static_cast<size_t>(y - band.top) * bm.bmWidthBytes;
    for (int x = kImageX0; x < kImageX1; ++x) row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
}

Job Print(const DeviceOptions& options, const TestDevice::BandCallback& draw, std::string* bytes = nullptr) {
  TestDevice device(options);
  EXPECT_EQ(device.enableResult(), 1);
  const std::string job = device.RunJob(draw, "round trip");
  if (bytes) *bytes = job;
  Job model;
  ReadError error;
  EXPECT_TRUE(LoadJob(std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()), model, error, true))
      << error.Text();
  return model;
}

// The segments of a span by the encoder's rule: a segment's kind is set by its first two levels
// and it extends while each level relates to the one before it in that way; a single last level
// is a flat segment.
std::vector<Segment> Segments(const std::vector<uint8_t>& levels) {
  auto kind = [](uint8_t a, uint8_t b) {
    return a == b ? SegmentKind::Flat : (b > a ? SegmentKind::Rising : SegmentKind::Falling);
  };
  std::vector<Segment> out;
  size_t i = 0;
  while (i < levels.size()) {
    Segment s;
    s.first = levels[i];
    s.kind = i + 1 < levels.size() ? kind(levels[i], levels[i + 1]) : SegmentKind::Flat;
    size_t j = i + 1;
    while (j < levels.size() && kind(levels[j - 1], levels[j]) == s.kind) ++j;
    s.count = static_cast<uint32_t>(j - i);
    s.last = levels[j - 1];
    out.push_back(s);
    i = j;
  }
  return out;
}

TEST(RoundTrip, UnfencedRawPageGivesEveryRowWithTheImageStanding) {
  Job job = Print(PageOptions(7, 0), DrawImage);
  EXPECT_EQ(job.header.jobName, "round trip");
  EXPECT_EQ(job.header.unitsPerInch, 160);
  EXPECT_EQ(job.header.rasterResolution, 160);
  EXPECT_EQ(job.header.rasterPower, 50);
  EXPECT_EQ(job.header.rasterWidth, 633);
  EXPECT_EQ(job.header.rasterHeight, 316);
  EXPECT_TRUE(job.header.RawRows());
  ASSERT_EQ(job.rows.size(), 316u);
  bool shoulders = false;
  for (int y = 0; y < 316; ++y) {
    const RasterRow& row = job.rows[static_cast<size_t>(y)];
    ASSERT_EQ(row.row, y);
    ASSERT_EQ(row.spans.size(), 1u);
    ASSERT_EQ(row.spans[0].column, 0);
    ASSERT_EQ(row.spans[0].levels.size(), 633u);
    for (int x = 0; x < 633; ++x) {
      const uint8_t level = row.spans[0].levels[static_cast<size_t>(x)];
      ASSERT_LE(level, 50);
      if (x >= kImageX0 && x < kImageX1 && y >= kImageY0 && y < kImageY1) {
        ASSERT_EQ(level, 0) << x << "," << y;
      }
      shoulders |= level > 0 && level < 50;
    }
  }
  EXPECT_EQ(job.rows[0].spans[0].levels[0], 50);  // background far from the image
  EXPECT_TRUE(shoulders);
  EXPECT_FALSE(job.vector.cutsAnnounced);
}

TEST(RoundTrip, SegmentRowsCarryTheLevelsOfRawRows) {
  Job raw = Print(PageOptions(7, 0), DrawImage);
  Job segments = Print(PageOptions(0, 0), DrawImage);
  EXPECT_FALSE(segments.header.RawRows());
  ASSERT_EQ(raw.rows.size(), segments.rows.size());
  for (size_t r = 0; r < raw.rows.size(); ++r) {
    ASSERT_EQ(segments.rows[r].row, raw.rows[r].row);
    ASSERT_EQ(segments.rows[r].spans.size(), 1u);
    const std::vector<Segment> expected = Segments(raw.rows[r].spans[0].levels);
    const std::vector<Segment>& got = segments.rows[r].spans[0].segments;
    ASSERT_EQ(got.size(), expected.size()) << "row " << r;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].count, expected[i].count) << "row " << r << " segment " << i;
      EXPECT_EQ(got[i].first, expected[i].first) << "row " << r << " segment " << i;
      EXPECT_EQ(got[i].last, expected[i].last) << "row " << r << " segment " << i;
      EXPECT_EQ(got[i].kind, expected[i].kind) << "row " << r << " segment " << i;
    }
  }
  EXPECT_EQ(raw.raster.pixels, segments.raster.pixels);
}

TEST(RoundTrip, FencedPageWritesOnlyInsideTheFenceAndCutsTheRest) {
  // The fence rectangle first (not cut), then a rectangle inside it (cut), captured in the band
  // that holds their top.
  auto draw = [](TestDevice& d, const host::RECT& band) {
    DrawImage(d, band);
    if (band.top != 0) return;
    std::vector<host::POINT> fence = {{10, 10}, {600, 300}};
    std::vector<host::POINT> cut = {{150, 50}, {350, 250}};
    OUTPUT(d.device(), host::OS_RECTANGLE, 2, fence.data(), nullptr, nullptr, nullptr, nullptr);
    OUTPUT(d.device(), host::OS_RECTANGLE, 2, cut.data(), nullptr, nullptr, nullptr, nullptr);
  };
  Job job = Print(PageOptions(7, 1), draw);
  ASSERT_GT(job.raster.rows, 0u);
  EXPECT_GE(job.raster.firstRow, 10);
  EXPECT_LE(job.raster.lastRow, 300);
  for (const RasterRow& row : job.rows) {
    for (const RasterSpan& span : row.spans) {
      EXPECT_GE(span.column, 10) << "row " << row.row;
      EXPECT_LE(span.End(), 600) << "row " << row.row;
    }
  }
  ASSERT_EQ(job.figures.size(), 1u);
  const std::vector<Point>& p = job.figures[0].points;
  ASSERT_GE(p.size(), 5u);
  EXPECT_EQ(p.front(), p.back());
  for (const Point& point : p) {
    EXPECT_TRUE(point.x == 150 || point.x == 350) << point.x;
    EXPECT_TRUE(point.y == 50 || point.y == 250) << point.y;
  }
}

}  // namespace
}  // namespace stamp::jobs
