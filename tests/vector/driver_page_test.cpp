// A page through the whole driver, ENABLE to DISABLE: a fence rectangle around a rectangle and a
// line, handed over band by band as the host does (every figure to each band it meets), and the
// job's vector part checked byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kernel.h"
#include "platform/kernel/test_hooks.h"
#include "support/test_device.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

const std::string kTrailer = "\033E\033%-12345X@PJL EOJ \r\n ";

struct Figure {
  int16_t style;
  std::vector<host::POINT> points;
  int16_t top, bottom;
};

// Page 633 x 316 pixels at code 161, bands of 200 rows: (0, 0)-(633, 200) and (0, 200)-(633, 316).
DeviceOptions PageOptions() {
  DeviceOptions options;
  options.settings = TestSettings(161);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 1000;
  options.settings.dmPaperLength = 500;
  options.bandRows = 200;
  return options;
}

const std::vector<Figure>& Page() {
  static const std::vector<Figure> figures = {
      {host::OS_RECTANGLE, {{10, 10}, {600, 300}}, 10, 300},     // the fence
      {host::OS_RECTANGLE, {{50, 150}, {250, 290}}, 150, 290},   // across both bands
      {host::OS_POLYLINE, {{100, 250}, {200, 260}}, 250, 260},   // inside it, in the second band
  };
  return figures;
}

void HandBand(TestDevice& d, const host::RECT& band, std::vector<int16_t>* results) {
  for (const Figure& f : Page()) {
    if (f.bottom < band.top || f.top >= band.bottom) continue;   // the host's culling by bounds
    std::vector<host::POINT> points = f.points;
    int16_t r = OUTPUT(d.device(), f.style, int16_t(points.size()), points.data(), nullptr, nullptr,
                       nullptr, nullptr);
    if (results) results->push_back(r);
  }
}

std::string VectorPart(const std::string& job) {
  size_t start = job.rfind("\033*rC");
  if (start == std::string::npos || job.size() < kTrailer.size()) return {};
  return job.substr(start, job.size() - kTrailer.size() - start);
}

TEST(DriverPage, FenceIsNotCutAndInnerFiguresComeFirst) {
  long live = host::LiveBlockCount();
  std::string job;
  {
    TestDevice device(PageOptions());
    ASSERT_EQ(device.enableResult(), 1);
    ASSERT_EQ(device.device()->pixelsAcross, 633);
    ASSERT_EQ(device.device()->pixelsDown, 316);
    std::vector<int16_t> results;
    int bands = 0;
    job = device.RunJob([&](TestDevice& d, const host::RECT& band) {
      ++bands;
      HandBand(d, band, &results);
    });
    EXPECT_EQ(bands, 2);
    EXPECT_EQ(results, (std::vector<int16_t>{1, 1, 1, 1, 1}));   // fence and rectangle twice
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
  ASSERT_GE(job.size(), kTrailer.size());
  EXPECT_EQ(job.substr(job.size() - kTrailer.size()), kTrailer);
  EXPECT_EQ(VectorPart(job),
            "\033*rC\033&y050R\033%1BIN;YP050;ZS050;IP0,0,633,316;SC;SP1;PA;YP050;ZS050;"
            "PU100,250;PD200,260PU50,150;PD250,150,250,290,50,290,50,150");
}

TEST(DriverPage, DisableWithoutEnddocFreesPendingFigures) {
  long live = host::LiveBlockCount();
  {
    TestDevice device(PageOptions());
    ASSERT_EQ(device.StartDoc(), 1);
    host::RECT band{};
    device.NextBand(&band);
    HandBand(device, band, nullptr);
    Polyline(device.device(), {{400, 20}, {400, 80}});   // waits as a vertical segment
    Polyline(device.device(), {{400, 80}, {400, 120}});
    host::POINT many[300];
    for (int i = 0; i < 300; ++i) many[i] = {int16_t(i), int16_t(i % 7)};
    many[0] = {0, 5};
    OUTPUT(device.device(), host::OS_SCANLINES, 300, many, nullptr, nullptr, nullptr, nullptr);
    device.NextBand(&band);   // builds the fence
    EXPECT_EQ(device.device()->fenceBuilt, 1);
    device.AbortDoc();
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// Every allocation made from the first band on, made to fail in turn.
TEST(DriverPage, EveryAllocationFromTheFirstBandOnMayFail) {
  long live = host::LiveBlockCount();
  long total = 0;
  {
    TestDevice device(PageOptions());
    long start = 0;
    device.RunJob([&](TestDevice& d, const host::RECT& band) {
      if (start == 0) start = host::AllocationCount();
      HandBand(d, band, nullptr);
    });
    total = host::AllocationCount() - start;
  }
  ASSERT_GT(total, 3);
  for (long failAt = 1; failAt <= total + 1; ++failAt) {
    SCOPED_TRACE("failing allocation " + std::to_string(failAt));
    std::string job;
    {
      TestDevice device(PageOptions());
      bool armed = false;
      job = device.RunJob([&](TestDevice& d, const host::RECT& band) {
        if (!armed) host::FailAllocationAfter(failAt);
        armed = true;
        HandBand(d, band, nullptr);
      });
      host::FailAllocationAfter(0);
    }
    EXPECT_EQ(host::LiveBlockCount(), live);
    ASSERT_GE(job.size(), kTrailer.size());
    EXPECT_EQ(job.substr(job.size() - kTrailer.size()), kTrailer);
    // Whatever was lost, nothing is cut twice.
    std::string moves = VectorPart(job);
    for (const char* start : {"PU10,10;", "PU50,150;", "PU100,250;"}) {
      size_t first = moves.find(start);
      if (first != std::string::npos) {
        EXPECT_EQ(moves.find(start, first + 1), std::string::npos) << start;
      }
    }
  }
}

}  // namespace
}  // namespace stamp::test
