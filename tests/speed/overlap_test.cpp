// Bands consumed on the flusher while the next band is drawn into the second buffer: whole jobs
// through the entry points are the painter's, byte for byte, for 1, 2 and 7 threads, odd band
// heights and both band layouts, fenced jobs and jobs with cuts; a job cancelled part way leaves
// no file, and the device prints the next job as the painter would.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "driver/entry.h"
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

struct OverlapCase {
  int16_t shouldersMils, widening, jobType;
  int32_t bandRows;
  BandLayout layout;
  bool fenced;
  PageKind kind;
};

constexpr int32_t kThreadCounts[] = {1, 2, 7};

struct Consumer {
  explicit Consumer(ConsumeBandRowsFn fn) : previous(SelectConsumeBandRows(fn)) {}
  ~Consumer() { SelectConsumeBandRows(previous); }
  ConsumeBandRowsFn previous;
};

DeviceOptions OptionsFor(const OverlapCase& c) {
  DeviceOptions options;
  options.settings = stamp::test::TestSettings(1209);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 160;    // 16 mm: 762 pixels
  options.settings.dmPaperLength = 120;   // 12 mm: 571 rows
  options.settings.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  options.settings.StampShoulders = c.shouldersMils;
  options.settings.StampBits = c.widening;
  options.settings.RasterPower = 80;
  options.settings.Compression = 7;
  options.settings.JobType = c.jobType;
  options.fenced = c.fenced ? 1 : 0;
  options.bandRows = c.bandRows;
  options.layout = c.layout;
  return options;
}

// Draws the band as the host would: the page's rows into the band bitmap, then the figures that
// meet it through OUTPUT (a fence rectangle around most of the page, a rectangle and a slanted
// line to cut), then strokes of pixels through PIXEL so that the driver's drawing also lands in
// whichever buffer is the band now. stopAt < band bottom draws the band only down to that row.
void DrawBand(TestDevice& d, const host::RECT& band, const Page& page, int32_t stopAt) {
  DeviceRecord* device = d.device();
  const host::BITMAP& bm = device->band;
  const int32_t bottom = std::min<int32_t>(band.bottom, stopAt);
  for (int32_t y = band.top; y < bottom && y < page.height; ++y)
    std::memcpy(bm.bmBits + host::BitmapRowOffset(bm, uint32_t(y - band.top)),
                page.bits.data() + size_t(y) * size_t(page.rowBytes), size_t(page.rowBytes));
  const int16_t W = device->pixelsAcross, H = device->pixelsDown;
  struct Figure {
    int16_t style;
    std::vector<host::POINT> points;
  };
  const Figure figures[] = {
      {host::OS_RECTANGLE, {{20, 15}, {int16_t(W - 20), int16_t(H - 15)}}},
      {host::OS_RECTANGLE, {{100, 90}, {300, 400}}},
      {host::OS_POLYLINE, {{150, 120}, {int16_t(W - 60), int16_t(H - 70)}}},
  };
  for (const Figure& f : figures) {
    int16_t lo = INT16_MAX, hi = INT16_MIN;
    for (const host::POINT& p : f.points) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
    if (hi < band.top || lo >= bottom) continue;
    std::vector<host::POINT> points = f.points;
    OUTPUT(device, f.style, int16_t(points.size()), points.data(), nullptr, nullptr, nullptr,
           nullptr);
  }
  // A black stroke through PIXEL on every 29th row of the band, across the middle of the page.
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_BLACK;
  for (int32_t y = band.top + 3; y < bottom; y += 29)
    for (int32_t x = W / 3; x < 2 * W / 3; ++x) PIXEL(device, int16_t(x), int16_t(y), 0, &mode);
}

Page PageFor(const OverlapCase& c, const DeviceRecord* device) {
  std::mt19937 random(uint32_t(c.shouldersMils * 13 + c.bandRows));
  return MakePage(c.kind, device->pixelsAcross, device->pixelsDown, random);
}

std::string PrintWith(const OverlapCase& c, ConsumeBandRowsFn consumer) {
  Consumer use(consumer);
  TestDevice dev(OptionsFor(c));
  EXPECT_EQ(dev.enableResult(), 1);
  const Page page = PageFor(c, dev.device());
  return dev.RunJob([&](TestDevice& d, const host::RECT& band) {
    DrawBand(d, band, page, band.bottom);
  });
}

// Bands of a page that NEXTBAND may hand on: full ones with a band of rows after them.
int64_t BandsThatOverlap(int32_t height, int32_t bandRows) { return (height - 1) / bandRows; }

TEST(BandOverlap, WholeJobsAreThePaintersForEveryThreadCount) {
  const OverlapCase cases[] = {
      {25, 1, 0, 37, BandLayout::kSegmented, false, PageKind::kText},        // D = 31
      {50, 6, 0, 101, BandLayout::kOneBlock, false, PageKind::kDiagonals},   // D = 66
      {6, 2, 2, 13, BandLayout::kSegmented, true, PageKind::kEdges},         // fenced, cuts
      {12, 1, 2, 64, BandLayout::kOneBlock, true, PageKind::kNoise},         // fenced, cuts
      {3, 1, 2, 29, BandLayout::kOneBlock, false, PageKind::kText},          // D = 4, one thread
      {25, 1, 2, 0, BandLayout::kAsEnabled, true, PageKind::kSinglePixels},  // ENABLE's band
  };
  for (const OverlapCase& c : cases) {
    const std::string painter = PrintWith(c, &ConsumeBandRowsPainter);
    ASSERT_GT(painter.size(), size_t(1000)) << "the job holds raster rows";
    for (int32_t threads : kThreadCounts) {
      Threads use(threads);
      const int64_t before = BandsHandedOn();
      const std::string fast = PrintWith(c, &ConsumeBandRowsFast);
      EXPECT_TRUE(painter == fast) << threads << " threads, " << KindName(c.kind) << " band rows "
                                   << c.bandRows << ": first difference at byte "
                                   << FirstDifferentByte(painter, fast) << " of " << painter.size();
      EXPECT_EQ(FastConsumerJobCount(), 0) << "ENDDOC lets go of the job";
      TestDevice probe(OptionsFor(c));
      const int64_t expected =
          threads > 1 ? BandsThatOverlap(probe.device()->pixelsDown, probe.device()->bandRows) : 0;
      EXPECT_EQ(BandsHandedOn() - before, expected)
          << threads << " threads, band rows " << c.bandRows << ": bands consumed while drawing";
    }
  }
}

// ABORTDOC in the middle of band `abortIn` (half of it drawn), then a whole second job on the same
// device. Returns whether the first job's file was gone after ABORTDOC, and the second job.
struct AbortRun {
  bool fileGone = false;
  std::string second;
};

AbortRun AbortThenPrint(const OverlapCase& c, ConsumeBandRowsFn consumer, int abortIn) {
  Consumer use(consumer);
  TestDevice dev(OptionsFor(c));
  EXPECT_EQ(dev.enableResult(), 1);
  const Page page = PageFor(c, dev.device());
  AbortRun run;
  EXPECT_EQ(dev.StartDoc(), 1);
  for (int n = 1;; ++n) {
    host::RECT band{};
    dev.NextBand(&band);
    if (band.bottom <= band.top) break;
    if (n == abortIn) {
      DrawBand(dev, band, page, band.top + (band.bottom - band.top) / 2);
      break;
    }
    DrawBand(dev, band, page, band.bottom);
  }
  dev.AbortDoc();
  run.fileGone = !std::filesystem::exists(dev.jobPath());
  run.second = dev.RunJob([&](TestDevice& d, const host::RECT& band) {
    DrawBand(d, band, page, band.bottom);
  });
  return run;
}

TEST(BandOverlap, CancelledJobLeavesNoFileAndTheNextJobIsThePainters) {
  const OverlapCase cases[] = {
      {25, 1, 0, 37, BandLayout::kSegmented, false, PageKind::kText},
      {6, 2, 2, 13, BandLayout::kOneBlock, true, PageKind::kEdges},
  };
  for (const OverlapCase& c : cases) {
    for (int abortIn : {1, 2, 5}) {
      const AbortRun painter = AbortThenPrint(c, &ConsumeBandRowsPainter, abortIn);
      EXPECT_TRUE(painter.fileGone);
      ASSERT_GT(painter.second.size(), size_t(1000));
      for (int32_t threads : kThreadCounts) {
        Threads use(threads);
        const AbortRun fast = AbortThenPrint(c, &ConsumeBandRowsFast, abortIn);
        EXPECT_TRUE(fast.fileGone) << threads << " threads, cancelled in band " << abortIn;
        EXPECT_TRUE(painter.second == fast.second)
            << threads << " threads, band rows " << c.bandRows << ", cancelled in band "
            << abortIn << ": the next job differs";
        EXPECT_EQ(FastConsumerJobCount(), 0);
      }
    }
  }
}

// DISABLE in the middle of a page, a band in flight: the device lets go of its band memory, and
// the next device prints the painter's job.
TEST(BandOverlap, DisableWithABandInFlight) {
  const OverlapCase c{25, 1, 0, 37, BandLayout::kOneBlock, false, PageKind::kNoise};
  const std::string painter = PrintWith(c, &ConsumeBandRowsPainter);
  Threads use(7);
  for (int bands : {2, 3}) {
    Consumer fast(&ConsumeBandRowsFast);
    TestDevice dev(OptionsFor(c));
    const Page page = PageFor(c, dev.device());
    EXPECT_EQ(dev.StartDoc(), 1);
    const int64_t before = BandsHandedOn();
    for (int n = 0; n < bands; ++n) {
      host::RECT band{};
      dev.NextBand(&band);
      DrawBand(dev, band, page, band.bottom);
    }
    EXPECT_EQ(BandsHandedOn() - before, bands - 1) << "a band is in flight";
    dev.Disable();
    EXPECT_EQ(dev.device()->band.bmBits, nullptr);
    EXPECT_EQ(dev.device()->bandMemory, 0);
    EXPECT_EQ(FastConsumerJobCount(), 0) << "DISABLE lets go of the job never ended";
  }
  EXPECT_TRUE(PrintWith(c, &ConsumeBandRowsFast) == painter);
}

}  // namespace
}  // namespace stamp::speedtest
