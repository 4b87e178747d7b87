// Whole jobs through the entry points (ENABLE, STARTDOC, the band loop, ENDDOC): the job file
// the fast consumer gives is the painter's, byte for byte, for both band layouts and several
// band heights.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "host/types.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"
#include "speed/test_pages.h"
#include "support/test_device.h"

namespace stamp::speedtest {
namespace {

using stamp::test::BandLayout;
using stamp::test::DeviceOptions;
using stamp::test::TestDevice;

struct JobCase {
  int16_t shouldersMils, widening, power, compression;
  int32_t bandRows;
  BandLayout layout;
  PageKind kind;
};

std::string PrintWith(const JobCase& c, ConsumeBandRowsFn consumer, const Page** drawn) {
  DeviceOptions options;
  options.settings = stamp::test::TestSettings(1209);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 200;    // 20 mm: 952 pixels
  options.settings.dmPaperLength = 150;   // 15 mm: 714 rows
  options.settings.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  options.settings.StampShoulders = c.shouldersMils;
  options.settings.StampBits = c.widening;
  options.settings.RasterPower = c.power;
  options.settings.Compression = c.compression;
  options.fenced = 0;
  options.bandRows = c.bandRows;
  options.layout = c.layout;
  TestDevice dev(options);
  EXPECT_EQ(dev.enableResult(), 1);
  std::mt19937 random(uint32_t(c.shouldersMils * 7 + c.bandRows));
  static Page page;
  page = MakePage(c.kind, dev.device()->pixelsAcross, dev.device()->pixelsDown, random);
  *drawn = &page;
  const ConsumeBandRowsFn previous = SelectConsumeBandRows(consumer);
  const std::string job = dev.RunJob([](TestDevice& d, const host::RECT& band) {
    const host::BITMAP& bm = d.device()->band;
    for (int32_t y = band.top; y < band.bottom && y < page.height; ++y)
      std::memcpy(bm.bmBits + host::BitmapRowOffset(bm, uint32_t(y - band.top)), page.Row(y),
                  size_t(page.rowBytes));
  });
  SelectConsumeBandRows(previous);
  return job;
}

TEST(FastConsumerJob, WholeJobsAreThePaintersByteForByte) {
  const JobCase cases[] = {
      {25, 1, 80, 7, 0, BandLayout::kAsEnabled, PageKind::kText},         // D = 31
      {50, 6, 100, 7, 100, BandLayout::kSegmented, PageKind::kDiagonals}, // D = 66
      {1, 0, 50, 7, 37, BandLayout::kOneBlock, PageKind::kEdges},         // D = 1
      {12, 1, 20, 1, 64, BandLayout::kSegmented, PageKind::kText},        // D = 16, segments
      {0, 0, 60, 7, 50, BandLayout::kOneBlock, PageKind::kNoise},         // D = 0
      {50, 6, 30, 1, 0, BandLayout::kOneBlock, PageKind::kSinglePixels},
  };
  for (const JobCase& c : cases) {
    const Page* page = nullptr;
    const std::string painter = PrintWith(c, &ConsumeBandRowsPainter, &page);
    const std::string fast = PrintWith(c, &ConsumeBandRowsFast, &page);
    EXPECT_EQ(FastConsumerJobCount(), 0) << "ENDDOC lets go of the job";
    ASSERT_GT(painter.size(), size_t(page->width)) << "the job holds raster rows";
    EXPECT_TRUE(painter == fast) << KindName(c.kind) << " shoulders " << c.shouldersMils
                                 << " widening " << c.widening << " band rows " << c.bandRows
                                 << ": first difference at byte " << FirstDifferentByte(painter, fast)
                                 << " of " << painter.size();
  }
}

}  // namespace
}  // namespace stamp::speedtest

namespace stamp::speedtest {
namespace {

// Whole jobs with the band consumer on 1, 2, 3 and 7 threads: FlushBand hands each band to the
// stripes whole (three threads or more), across its 64 KiB segments; odd band heights put chunk
// ends anywhere.
TEST(FastConsumerJob, EveryThreadCountGivesThePaintersJob) {
  const JobCase cases[] = {
      {25, 1, 80, 7, 37, BandLayout::kSegmented, PageKind::kText},        // D = 31
      {50, 6, 100, 1, 101, BandLayout::kOneBlock, PageKind::kDiagonals},  // D = 66
      {6, 2, 60, 7, 13, BandLayout::kSegmented, PageKind::kEdges},        // D = 9
      {12, 1, 20, 7, 0, BandLayout::kAsEnabled, PageKind::kNoise},        // D = 16
  };
  for (const JobCase& c : cases) {
    const Page* page = nullptr;
    const std::string painter = PrintWith(c, &ConsumeBandRowsPainter, &page);
    for (int32_t threads : {1, 2, 3, 7}) {
      const int64_t striped = StripedRowsConsumed();
      std::string fast;
      {
        Threads use(threads);
        fast = PrintWith(c, &ConsumeBandRowsFast, &page);
      }
      EXPECT_TRUE(painter == fast) << threads << " threads, " << KindName(c.kind)
                                   << " band rows " << c.bandRows;
      EXPECT_EQ(FastConsumerJobCount(), 0);
      EXPECT_EQ(StripedRowsConsumed() - striped, threads >= kMinStripedThreads ? page->height : 0)
          << threads << " threads: every row in stripes, or none";
    }
  }
}

}  // namespace
}  // namespace stamp::speedtest
