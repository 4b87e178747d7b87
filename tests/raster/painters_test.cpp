// Band consumption by the painter reference: the final level of every pixel, page edges, band
// splits and the 64 KiB segment layout.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/types.h"
#include "raster/raster.h"
#include "raster_fixture.h"

namespace stamp {
namespace {

using rastertest::Image;
using rastertest::RasterDevice;
using rastertest::RasterOptions;

Image Blank(int h, int w) { return Image(size_t(h), std::vector<bool>(size_t(w), false)); }

// The level every pixel must end at: ProfileLevels[d] for its distance d to the nearest image
// pixel when d < D, L otherwise; 0 on the image.
void ExpectNetEffect(const DeviceRecord* d, const Image& image,
                     const std::vector<std::vector<uint8_t>>& page) {
  const auto distance = rastertest::ChebyshevDistances(image);
  const int D = d->rowDelay;
  const int L = d->RasterPower;
  int failures = 0;
  for (size_t y = 0; y < image.size(); ++y) {
    ASSERT_EQ(page[y].size(), image[y].size()) << "row " << y;
    for (size_t x = 0; x < image[y].size(); ++x) {
      const int dist = distance[y][x];
      const int want = dist >= 0 && dist < D ? d->ProfileLevels[dist] : (dist == 0 ? 0 : L);
      if (page[y][x] != want && ++failures <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") distance " << dist << ": level "
                      << int(page[y][x]) << ", want " << want;
    }
  }
}

TEST(Painters, SinglePixelGivesTheSquareOfLevels) {
  RasterOptions o;
  o.width = 61;
  o.height = 61;
  o.shoulders = 15;
  o.widening = 1;
  RasterDevice dev(o);
  dev.StartJob();
  ASSERT_EQ(dev.device()->rowDelay, 16);
  Image image = Blank(61, 61);
  image[30][30] = true;
  const auto page = dev.RunPage(image);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 61; ++x) {
      const int dist = std::max(std::abs(y - 30), std::abs(x - 30));
      const int want = dist < 16 ? dev.device()->ProfileLevels[dist] : 50;
      ASSERT_EQ(page[size_t(y)][size_t(x)], want) << x << "," << y;
    }
  // The square is 31 x 31: its corners are shoulder, just beyond them full power.
  EXPECT_LT(page[15][15], 50);
  EXPECT_EQ(page[14][15], 50);
}

struct EdgeCase {
  const char* name;
  int y, x;
};

class PageEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PageEdge, ShoulderIsCutAtThePageEdge) {
  const EdgeCase& c = GetParam();
  RasterOptions o;
  o.width = 37;   // not a multiple of 8: the last column sits inside a padded byte
  o.height = 29;
  o.shoulders = 5;
  o.widening = 2;
  RasterDevice dev(o);
  dev.StartJob();
  Image image = Blank(29, 37);
  image[size_t(c.y < 0 ? 29 + c.y : c.y)][size_t(c.x < 0 ? 37 + c.x : c.x)] = true;
  ExpectNetEffect(dev.device(), image, dev.RunPage(image));
}

INSTANTIATE_TEST_SUITE_P(Corners, PageEdge,
                         ::testing::Values(EdgeCase{"TopLeft", 0, 0}, EdgeCase{"TopRight", 0, -1},
                                           EdgeCase{"BottomLeft", -1, 0},
                                           EdgeCase{"BottomRight", -1, -1},
                                           EdgeCase{"FirstRow", 0, 18}, EdgeCase{"FirstColumn", 14, 0},
                                           EdgeCase{"LastColumn", 14, -1},
                                           EdgeCase{"LastRow", -1, 20}),
                         [](const auto& info) { return info.param.name; });

TEST(Painters, NoShoulderAndNoWideningEmitsEachRowAsItIsConsumed) {
  RasterOptions o;
  o.width = 16;
  o.height = 10;
  o.bandRows = 4;
  RasterDevice dev(o);
  dev.StartJob();
  ASSERT_EQ(dev.device()->rowDelay, 0);
  ASSERT_EQ(RingRowCount(dev.device()), 1);
  dev.SetBand(0, 4);
  dev.SetBlack(2, 5);
  FlushBand(dev.device());
  const auto rows = rastertest::ParseRows(dev.TakeBytes(), true);
  ASSERT_EQ(rows.size(), 4u);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(rows[size_t(y)].y, y);
    ASSERT_EQ(rows[size_t(y)].spans.size(), 1u);
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(rows[size_t(y)].spans[0].levels[size_t(x)], (y == 2 && x == 5) ? 0 : 50);
  }
  FlushRowRing(dev.device());
  EXPECT_EQ(dev.TakeBytes(), "") << "nothing waits in the ring";
}

TEST(Painters, RowsLeaveDRowsAfterTheyAreConsumedAndTheRestAtTheEnd) {
  RasterOptions o;
  o.width = 16;
  o.height = 20;
  o.bandRows = 8;
  o.shoulders = 2;
  o.widening = 1;   // D = 3
  RasterDevice dev(o);
  dev.StartJob();
  dev.SetBand(0, 8);
  FlushBand(dev.device());
  auto rows = rastertest::ParseRows(dev.TakeBytes(), true);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].y, int(k));
  EXPECT_EQ(RowsConsumed(dev.device()), 8);
  dev.SetBand(8, 16);
  FlushBand(dev.device());
  dev.SetBand(16, 20);
  FlushBand(dev.device());
  rows = rastertest::ParseRows(dev.TakeBytes(), true);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows.front().y, 5);
  EXPECT_EQ(rows.back().y, 16);
  FlushRowRing(dev.device());
  rows = rastertest::ParseRows(dev.TakeBytes(), true);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].y, 17);
  EXPECT_EQ(rows[2].y, 19);
  FlushRowRing(dev.device());
  EXPECT_EQ(dev.TakeBytes(), "") << "a second drain finds nothing";
}

TEST(Painters, ConsumedBandIsWipedWhiteAndPreviousRowKeepsTheLastRow) {
  RasterOptions o;
  o.width = 40;
  o.height = 10;
  o.shoulders = 1;
  RasterDevice dev(o);
  dev.StartJob();
  dev.SetBand(0, 10);
  for (int x = 0; x < 40; x += 3) dev.SetBlack(9, x);
  dev.SetBlack(4, 17);
  FlushBand(dev.device());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_TRUE(dev.IsWhite(y, x)) << x << "," << y;
  const uint8_t* previous = dev.device()->previousRow;
  for (int x = 0; x < 40; ++x)
    EXPECT_EQ((previous[x / 8] & (0x80 >> (x % 8))) == 0, x % 3 == 0) << x;
}

TEST(Painters, PaddingPixelsBeyondThePageWidthAreBackground) {
  // Bits past W in the last word are not pixels of the page: even black they give no level.
  RasterOptions o;
  o.width = 21;   // row of 4 bytes: pixels 21 .. 31 are padding
  o.height = 6;
  o.shoulders = 3;
  RasterDevice dev(o);
  dev.StartJob();
  dev.SetBand(0, 6);
  for (int y = 0; y < 6; ++y) dev.BandRow(y)[2] &= 0xF8, dev.BandRow(y)[3] = 0;
  FlushBand(dev.device());
  FlushRowRing(dev.device());
  const auto rows = rastertest::ParseRows(dev.TakeBytes(), true);
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& row : rows)
    for (int x = 0; x < 21; ++x) EXPECT_EQ(row.spans[0].levels[size_t(x)], 50) << x;
}

// Random images, shoulders, widenings, powers, band heights and layouts.
TEST(Painters, NetEffectOnRandomBitmaps) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 120; ++round) {
    std::uniform_int_distribution<int> widthOf(1, 90), heightOf(1, 60), shoulderOf(0, 9),
        wideningOf(0, 4), powerOf(0, 100), densityOf(0, 40);
    RasterOptions o;
    o.width = int16_t(widthOf(random));
    o.height = int16_t(heightOf(random));
    o.shoulders = int16_t(shoulderOf(random));
    o.widening = int16_t(wideningOf(random));
    o.power = int16_t(powerOf(random));
    o.bandRows = std::uniform_int_distribution<int>(1, o.height)(random);
    // 64 KiB segments hold at most 32767 rows (a 16-bit count): rows of 4 bytes or more.
    o.segmented = round % 2 == 1 && o.width > 16;
    const int density = densityOf(random);   // per mille, with blobs
    Image image = Blank(o.height, o.width);
    std::uniform_int_distribution<int> perMille(0, 999);
    for (auto& row : image)
      for (size_t x = 0; x < row.size(); ++x) row[x] = perMille(random) < density;
    if (round % 3 == 0) {   // a solid block as well, for interior pixels and long edges
      const int y0 = o.height / 3, x0 = o.width / 4;
      for (int y = y0; y < std::min<int>(o.height, y0 + 7); ++y)
        for (int x = x0; x < std::min<int>(o.width, x0 + 9); ++x) image[size_t(y)][size_t(x)] = true;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << o.width << " x " << o.height
                                    << " S " << o.shoulders << " E " << o.widening << " L "
                                    << o.power << " band " << o.bandRows
                                    << (o.segmented ? " segmented" : ""));
    RasterDevice dev(o);
    dev.StartJob();
    ExpectNetEffect(dev.device(), image, dev.RunPage(image));
    if (HasFailure()) return;
  }
}

// The same page gives the same bytes whatever the band height and memory layout.
TEST(Painters, RowsDoNotDependOnBandHeightOrLayout) {
  constexpr int W = 14400;   // 1800 bytes a row: 36 rows per 64 KiB segment
  constexpr int H = 100;
  Image image = Blank(H, W);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> column(0, W - 1), row(0, H - 1);
  for (int k = 0; k < 400; ++k) image[size_t(row(random))][size_t(column(random))] = true;
  for (int y = 30; y < 45; ++y)
    for (int x = 100; x < 140; ++x) image[size_t(y)][size_t(x)] = true;   // across segment rows 35/36

  std::string reference;
  for (const int bandRows : {100, 1, 7, 35, 36, 37, 73}) {
    for (const bool segmented : {false, true}) {
      SCOPED_TRACE(testing::Message() << "band " << bandRows << (segmented ? " segmented" : ""));
      RasterOptions o;
      o.width = W;
      o.height = H;
      o.shoulders = 4;
      o.widening = 1;
      o.bandRows = bandRows;
      o.segmented = segmented;
      RasterDevice dev(o);
      if (segmented) {
        ASSERT_EQ(dev.device()->band.bmScanSegment, 36);
      }
      dev.StartJob();
      const std::string bytes = dev.RunImage(image);
      if (reference.empty())
        reference = bytes;
      else
        ASSERT_TRUE(bytes == reference) << "rows differ";
    }
  }
  EXPECT_FALSE(reference.empty());
}

struct ConsumeCall {
  int32_t first, count;
  ptrdiff_t offset;
};
std::vector<ConsumeCall>* gCalls = nullptr;
const uint8_t* gBase = nullptr;

void RecordingConsume(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                      int32_t stride) {
  gCalls->push_back({first, count, rows - gBase});
  ConsumeBandRowsPainter(device, first, count, rows, stride);
}

TEST(FlushBand, SegmentedBandIsConsumedSegmentBySegment) {
  RasterOptions o;
  o.width = 14400;
  o.height = 700;
  o.bandRows = 575;
  o.segmented = true;
  RasterDevice dev(o);
  ASSERT_EQ(dev.device()->band.bmScanSegment, 36);
  dev.StartJob();
  std::vector<ConsumeCall> calls;
  gCalls = &calls;
  gBase = dev.device()->band.bmBits;
  const ConsumeBandRowsFn previous = SelectConsumeBandRows(&RecordingConsume);
  dev.SetBand(0, 575);
  FlushBand(dev.device());
  SelectConsumeBandRows(previous);
  ASSERT_EQ(calls.size(), 16u);
  int32_t total = 0;
  for (size_t k = 0; k < 15; ++k) {
    EXPECT_EQ(calls[k].first, int32_t(36 * k));
    EXPECT_EQ(calls[k].count, 36);
    EXPECT_EQ(calls[k].offset, ptrdiff_t(k) * 65536);
    total += calls[k].count;
  }
  EXPECT_EQ(calls[15].first, 540);
  EXPECT_EQ(calls[15].count, 35);
  EXPECT_EQ(calls[15].offset, 15 * 65536);
  total += calls[15].count;
  EXPECT_EQ(total, 575);
}

TEST(FlushBand, NothingForVectorJobsOrWithoutBandMemory) {
  RasterOptions o;
  o.width = 16;
  o.height = 8;
  o.jobType = 1;
  RasterDevice dev(o);
  dev.StartJob();
  dev.SetBand(0, 8);
  dev.SetBlack(3, 3);
  FlushBand(dev.device());
  FlushRowRing(dev.device());
  EXPECT_EQ(dev.TakeBytes(), "");
  EXPECT_FALSE(dev.IsWhite(3, 3)) << "a vector job leaves the band alone";
}

}  // namespace
}  // namespace stamp
