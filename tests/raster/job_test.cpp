// Whole jobs through ENABLE and CONTROL: the raster rows of a page do not depend on the band
// height or the band's memory layout, and jobs without a raster pass write no rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "jobs/jobs.h"
#include "host/dib.h"
#include "platform/kernel/test_hooks.h"
#include "platform/user/front_end.h"
#include "raster/raster.h"
#include "support/test_device.h"

namespace stamp {
namespace {

using test::BandLayout;
using test::DeviceOptions;
using test::TestDevice;

// Draws one fixed page through the driver under different settings and inspects the bytes of the
// finished job. A Page holds the drawing in page coordinates, PageOptions the common settings, and
// DrawBand is run for each band, so the same picture goes in however the page is cut. The tests
// then compare whole jobs byte for byte, read them back with the job reader, or search them for
// row commands. The last test steps through StartDoc, the bands, EndDoc and Disable by hand so
// that it can make single allocations fail.
constexpr int kRows = 1267;   // 200 mm at code 161
// Both sizes round down: 200 mm is 200 / 25.4 * 161 = 1267.7 and 100 mm is 633.9. A raw row
// carries one byte per column, so 633 is also the byte count in the row command the tests search
// for.
constexpr int kColumns = 633; // 100 mm

DeviceOptions PageOptions(int16_t compression) {
  DeviceOptions options;
  options.settings = test::TestSettings(161);
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 1000;
  options.settings.dmPaperLength = 2000;
  options.settings.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  options.settings.Compression = compression;
  options.settings.StampShoulders = 25;   // 4 rows at 161
  options.settings.StampBits = 2;
  options.fenced = 0;
  return options;
}

// Black drawing only (no grey, whose dither and brush patterns follow the band's rows): pixels,
// black pattern fills and a 1-bit DIB, each placed across band boundaries.
struct Page {
  std::vector<std::pair<int16_t, int16_t>> pixels;
  std::vector<uint8_t> dibInfo, dibBits;
  Page() {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> x(0, kColumns - 1), y(0, kRows - 1);
    for (int k = 0; k < 300; ++k) pixels.emplace_back(int16_t(x(random)), int16_t(y(random)));
    // A 40-byte header and two 4-byte palette entries; entry 0 stays zero, which is black.
    dibInfo.assign(40 + 8, 0);
    auto* h = reinterpret_cast<host::BITMAPINFOHEADER*>(dibInfo.data());
    h->biSize = 40;
    h->biWidth = 64;
    h->biHeight = 64;
    h->biPlanes = 1;
    h->biBitCount = 1;
    dibInfo[40 + 4] = dibInfo[40 + 5] = dibInfo[40 + 6] = 0xFF;   // entry 1 white
    // Each row is 64 / 8 = 8 bytes, already a multiple of the four that DIB rows are padded to.
    // The loop clears the 8 by 8 squares whose indices add up to an even number: pixel r = 8, c =
    // 9 lies in square 1, 1, so bit 0x40 of byte 65 becomes 0.
    dibBits.assign(8 * 64, 0xFF);
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c)
        if ((r / 8 + c / 8) % 2 == 0) dibBits[size_t(r * 8 + c / 8)] &= uint8_t(~(0x80 >> (c % 8)));
  }
};

// The row whose data holds byte `at` of a raw job, and the column, as "y:x".
std::string RowAt(const std::string& job, size_t at) {
  const size_t data = job.rfind("W", at);
  // The row number is read from the second position command back from the data. Its prefix is
  // three characters long, hence the offsets of 3.
  const size_t row = job.rfind("\033*p", job.rfind("\033*p", data) - 1);
  return job.substr(row + 3, job.find('Y', row) - row - 3) + ":" + std::to_string(at - data - 1);
}

// Draws the whole page for each band and leaves clipping to the driver, except for the pixels,
// which are written straight into the band's memory and so need their own row test and the shift
// by band.top.
void DrawBand(const Page& page, TestDevice& dev, const host::RECT& band) {
  DeviceRecord* d = dev.device();
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  // BitmapRowOffset finds the row in either memory layout. A 0 bit is black: x = 13 clears bit
  // 0x04 of byte 1.
  for (const auto& [x, y] : page.pixels)
    if (y >= band.top && y < band.bottom)
      d->band.bmBits[host::BitmapRowOffset(d->band, uint32_t(y - band.top)) + size_t(x / 8)] &=
          uint8_t(~(0x80 >> (x % 8)));
  const host::LOGBRUSH black{host::BS_SOLID, 0, 0, nullptr};
  std::vector<uint8_t> brush(size_t(REALIZEOBJECT(d, host::OBJ_BRUSH, &black, nullptr, nullptr)));
  REALIZEOBJECT(d, host::OBJ_BRUSH, &black, brush.data(), nullptr);
  BITBLT(d, 100, 30, nullptr, 0, 0, 200, 800, host::PATCOPY, brush.data(), &mode);
  // Must follow the black fill, since it cuts a white hole into it at rows 300 to 399.
  BITBLT(d, 150, 300, nullptr, 0, 0, 100, 100, host::WHITENESS, nullptr, &mode);
  STRETCHDIBITS(d, 0, 400, 500, 192, 600, 0, 0, 64, 64, page.dibBits.data(),
                uint32_t(page.dibBits.size()),
                reinterpret_cast<const host::BITMAPINFO*>(page.dibInfo.data()),
                uint32_t(page.dibInfo.size()), nullptr, host::SRCCOPY, nullptr, &mode, nullptr);
  // Gives back the driver's brush slot. There are 16, and 40-row bands call this function more
  // often than that for one page.
  REALIZEOBJECT(d, -host::OBJ_BRUSH, brush.data(), nullptr, nullptr);
}

TEST(Job, RowsDoNotDependOnBandHeightOrLayout) {
  const Page page;
  for (const int16_t compression : {int16_t(7), int16_t(2)}) {
    // Starts empty for each compression, so the first of its twelve jobs becomes the reference for
    // the other eleven.
    std::string reference;
    for (const int bandRows : {0, 40, 333, 819, 820, 1000}) {
      for (const BandLayout layout : {BandLayout::kOneBlock, BandLayout::kSegmented}) {
        SCOPED_TRACE(testing::Message() << "compression " << compression << " band " << bandRows
                                        << (layout == BandLayout::kSegmented ? " segmented" : ""));
        DeviceOptions options = PageOptions(compression);
        options.bandRows = bandRows;
        options.layout = layout;
        TestDevice dev(options);
        ASSERT_EQ(dev.enableResult(), 1);
        ASSERT_EQ(dev.device()->pixelsDown, kRows);
        ASSERT_EQ(dev.device()->pixelsAcross, kColumns);
        if (layout == BandLayout::kSegmented) {
          // A row of 633 pixels takes 80 bytes, and 65536 / 80 = 819.2, so 819 whole rows fit in a
          // segment. Band heights 819 and 820 sit on either side of that limit.
          ASSERT_EQ(dev.device()->band.bmScanSegment, 819);
        }
        const std::string job =
            dev.RunJob([&](TestDevice& d, const host::RECT& band) { DrawBand(page, d, band); });
        ASSERT_NE(job.find("\033*p1266Y"), std::string::npos) << "the last row is written";
        if (reference.empty()) {
          reference = job;
          continue;
        }
        size_t at = 0;
        while (at < job.size() && at < reference.size() && job[at] == reference[at]) ++at;
        // Comparing inside ASSERT_TRUE keeps two whole binary jobs out of the failure message.
        ASSERT_TRUE(job == reference)
            << "jobs differ at byte " << at << " of " << job.size() << " and " << reference.size()
            << ": row:column " << RowAt(job, at) << " level " << int(uint8_t(job[at]))
            << ", want " << int(uint8_t(reference[at]));
      }
    }
  }
}

// The job reader reads the rows back: raw rows carry the levels, and the segment encoding of
// the same page describes exactly those levels (flat runs whole, ramps by their end levels).
TEST(Job, JobReaderReadsTheRowsBackInBothEncodings) {
  const Page page;
  jobs::Job raw, segments;
  for (const int16_t compression : {int16_t(7), int16_t(2)}) {
    TestDevice dev(PageOptions(compression));
    const std::string bytes =
        dev.RunJob([&](TestDevice& d, const host::RECT& band) { DrawBand(page, d, band); });
    jobs::ReadError error;
    jobs::Job& job = compression == 7 ? raw : segments;
    ASSERT_TRUE(jobs::LoadJob({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, job,
                              error, true))
        << error.Text();
  }
  ASSERT_EQ(raw.rows.size(), size_t(kRows));
  ASSERT_EQ(segments.rows.size(), size_t(kRows));
  uint64_t ramps = 0;
  for (size_t r = 0; r < raw.rows.size(); ++r) {
    const jobs::RasterRow& a = raw.rows[r];
    const jobs::RasterRow& b = segments.rows[r];
    ASSERT_EQ(a.row, int32_t(r));
    ASSERT_EQ(b.row, int32_t(r));
    ASSERT_EQ(a.spans.size(), 1u);
    ASSERT_EQ(b.spans.size(), 1u);
    const std::vector<uint8_t>& levels = a.spans[0].levels;
    ASSERT_EQ(levels.size(), size_t(kColumns));
    size_t x = 0;
    for (const jobs::Segment& segment : b.spans[0].segments) {
      // Checked first because the next lines index levels up to this end.
      ASSERT_LE(x + segment.count, levels.size()) << "row " << r;
      ASSERT_EQ(levels[x], segment.first) << "row " << r << " column " << x;
      ASSERT_EQ(levels[x + segment.count - 1], segment.last) << "row " << r << " column " << x;
      // A ramp states only its end levels, so the steps between are checked for direction: 10, 20,
      // 30 passes as Rising, while 10, 10, 30 fails at the first step.
      for (uint32_t k = 1; k < segment.count; ++k) {
        const uint8_t previous = levels[x + k - 1], level = levels[x + k];
        switch (segment.kind) {
          case jobs::SegmentKind::Flat: ASSERT_EQ(level, previous); break;
          case jobs::SegmentKind::Rising: ASSERT_GT(level, previous); break;
          case jobs::SegmentKind::Falling: ASSERT_LT(level, previous); break;
        }
      }
      ramps += segment.kind != jobs::SegmentKind::Flat ? 1 : 0;
      x += segment.count;
    }
    // The segments must also reach the row's end, with no columns left over.
    ASSERT_EQ(x, levels.size()) << "row " << r;
  }
  // Without a single ramp the Rising and Falling checks above would have tested nothing.
  EXPECT_GT(ramps, 0u);
  EXPECT_GT(raw.raster.levelPixels[0], 0u);
}

TEST(Job, VectorOnlyJobWritesNoRasterRows) {
  DeviceOptions options = PageOptions(7);
  options.settings.JobType = 1;
  TestDevice dev(options);
  const Page page;
  const std::string job =
      dev.RunJob([&](TestDevice& d, const host::RECT& band) { DrawBand(page, d, band); });
  // This command exists in this form only for raw rows, which is why the options use compression
  // 7.
  EXPECT_EQ(job.find("\033*b633W"), std::string::npos);
  EXPECT_EQ(job.find("\033*p1Y"), std::string::npos);
}

TEST(Job, FencedWithoutAFenceWritesNoRasterRows) {
  DeviceOptions options = PageOptions(7);
  options.fenced = 1;
  TestDevice dev(options);
  const Page page;
  const std::string job =
      dev.RunJob([&](TestDevice& d, const host::RECT& band) { DrawBand(page, d, band); });
  EXPECT_EQ(job.find("\033*b633W"), std::string::npos);
  EXPECT_FALSE(job.empty());
}

TEST(Job, RingRowThatCannotBeAllocatedIsReportedOnce) {
  // STARTDOC allocates 2 D = 12 ring rows and the previous row; each one failing in turn.
  for (long failing = 1; failing <= 13; ++failing) {
    SCOPED_TRACE(failing);
    host::MessageBoxRecorder boxes;
    TestDevice dev(PageOptions(7));
    // Set after the device is built, so the count starts with StartDoc's own allocations.
    host::FailAllocationAfter(failing);
    ASSERT_EQ(dev.StartDoc(), 1);
    host::FailAllocationAfter(0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    for (;;) {
      host::RECT band{};
      dev.NextBand(&band);
      if (band.bottom <= band.top) break;
      // Blackens eight pixels, so the bands are not blank and missing rows must come from the
      // failed allocation.
      dev.device()->band.bmBits[0] = 0;
    }
    dev.EndDoc();
    dev.Disable();
    const std::string job = dev.JobBytes();
    EXPECT_EQ(job.find("\033*b633W"), std::string::npos);
    EXPECT_NE(job.find("@PJL EOJ"), std::string::npos) << "the job itself still ends";
    // Still one: the bands and EndDoc have not reported the failure again.
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(host::LiveBlockCount(), 0);
  }
}

}  // namespace
}  // namespace stamp
