// CONTROL: every escape's result with and without its blocks, and the band sequence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>

#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/test_hooks.h"
#include "support/test_device.h"

namespace stamp {
namespace {

using test::BandLayout;
using test::DeviceOptions;
using test::TestDevice;
using test::TestSettings;

enum : int16_t {
  NEWFRAME = 1, ABORTDOC = 2, NEXTBAND = 3, QUERYESCSUPPORT = 8, SETABORTPROC = 9, STARTDOC = 10,
  ENDDOC = 11, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13, GETSCALINGFACTOR = 14,
  SETLINECAP = 21, SETLINEJOIN = 22, BANDINFO = 24, GETVECTORPENSIZE = 26,
  GETVECTORBRUSHSIZE = 27, EXT_DEVICE_CAPS = 4099, SET_BACKGROUND_COLOR = 4103
};

constexpr int16_t kUntouched = 0x7777;

struct Block {
  int16_t words[8] = {kUntouched, kUntouched, kUntouched, kUntouched,
                      kUntouched, kUntouched, kUntouched, kUntouched};
};

TEST(Escapes, QueryEscSupport) {
  TestDevice dev;
  const int16_t supported[] = {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 21, 22, 24, 26, 27, 4099, 4103};
  for (int16_t escape : supported)
    EXPECT_EQ(CONTROL(dev.device(), QUERYESCSUPPORT, &escape, nullptr), 1) << escape;
  for (int16_t escape : {0, 4, 5, 15, 23, 25, 28, 4100, 4104, -1})
    EXPECT_EQ(CONTROL(dev.device(), QUERYESCSUPPORT, &escape, nullptr), 0) << escape;
  EXPECT_EQ(CONTROL(dev.device(), QUERYESCSUPPORT, nullptr, nullptr), 0);
}

// The escapes that only answer: result with and without the output block, and what the block
// holds afterwards.
struct AnswerCase {
  int16_t escape;
  int16_t withOutput, withoutOutput;
  int16_t words[4];   // the first four output words after the call
};

TEST(Escapes, AnswersWithAndWithoutBlocks) {
  DeviceOptions options;
  options.settings.dmPaperSize = 1;
  TestDevice dev(options);
  const AnswerCase cases[] = {
      {GETPHYSPAGESIZE, 4, 0, {13299, 10276, kUntouched, kUntouched}},
      {GETPRINTINGOFFSET, 4, 0, {0, 0, kUntouched, kUntouched}},
      {GETSCALINGFACTOR, 4, 0, {0, 0, kUntouched, kUntouched}},
      {SETLINECAP, 1, 1, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {SETLINEJOIN, 1, 1, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {BANDINFO, 1, 1, {1, 1, kUntouched, kUntouched}},   // the rectangle after is left alone
      {GETVECTORPENSIZE, 1, 0, {1, 1, kUntouched, kUntouched}},
      {GETVECTORBRUSHSIZE, 0, 0, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {EXT_DEVICE_CAPS, 1, 1, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {SET_BACKGROUND_COLOR, 1, 1, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {5, 0, 0, {kUntouched, kUntouched, kUntouched, kUntouched}},   // not an escape of ours
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "escape " << c.escape);
    Block input;
    input.words[1] = 0;   // a black LOGBRUSH colour for GETVECTORBRUSHSIZE
    Block output;
    EXPECT_EQ(CONTROL(dev.device(), c.escape, &input, &output), c.withOutput);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(output.words[i], c.words[i]) << "word " << i;
    EXPECT_EQ(CONTROL(dev.device(), c.escape, &input, nullptr), c.withoutOutput);
    EXPECT_EQ(CONTROL(dev.device(), c.escape, nullptr, nullptr), c.withoutOutput);
  }
}

TEST(Escapes, VectorBrushSizeOnlyForMinorVersion95) {
  TestDevice dev;
  struct Case {
    uint16_t version;
    int16_t colourLow;
    bool inputGiven;
    bool set;
  };
  const Case cases[] = {
      {0x5F03, 0, true, true},    // 3.95, black brush: (0, 1)
      {0x5F04, 0, true, true},    // any major with minor 95
      {0x5F03, 5, true, false},   // a colour
      {0x5F03, 0, false, false},  // no input
      {0x0A03, 0, true, false},   // 3.10
      {0x0003, 0, true, false},   // 3.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " colour " << c.colourLow);
    host::SetHostVersion(c.version);
    host::LOGBRUSH brush{};
    brush.lbColor = uint32_t(uint16_t(c.colourLow)) | 0x00FF0000u;   // only the low word counts
    Block output;
    EXPECT_EQ(CONTROL(dev.device(), GETVECTORBRUSHSIZE, c.inputGiven ? &brush : nullptr, &output),
              0);
    EXPECT_EQ(output.words[0], c.set ? 0 : kUntouched);
    EXPECT_EQ(output.words[1], c.set ? 1 : kUntouched);
    EXPECT_EQ(CONTROL(dev.device(), GETVECTORBRUSHSIZE, &brush, nullptr), 0);
  }
  host::SetHostVersion(0x0A03);
}

TEST(Escapes, SetAbortProcTakesTheFirstWord) {
  TestDevice dev;
  EXPECT_EQ(CONTROL(dev.device(), SETABORTPROC, nullptr, nullptr), 1);
  EXPECT_EQ(dev.device()->abortDC, 0);
  int16_t hdc[2] = {1234, 99};
  EXPECT_EQ(CONTROL(dev.device(), SETABORTPROC, hdc, nullptr), 1);
  EXPECT_EQ(dev.device()->abortDC, 1234);
}

TEST(Escapes, AbortDocWithoutJobDeletesNothing) {
  TestDevice dev;
  const int open = host::OpenJobCount();
  EXPECT_EQ(dev.AbortDoc(), 0);
  EXPECT_EQ(dev.device()->spoolJob, 0);
  EXPECT_EQ(host::OpenJobCount(), open);
}

TEST(Escapes, AbortDocDeletesTheJobAndLeavesNoFile) {
  TestDevice dev;
  const int open = host::OpenJobCount();
  ASSERT_EQ(dev.StartDoc("doomed"), 1);
  const int16_t job = dev.device()->spoolJob;
  EXPECT_GT(job, 0);
  EXPECT_EQ(host::OpenJobCount(), open + 1);
  host::RECT band{};
  EXPECT_EQ(dev.NextBand(&band), 1);
  EXPECT_EQ(dev.AbortDoc(), 0);
  EXPECT_EQ(dev.device()->spoolJob, job);   // keeps its value
  EXPECT_EQ(host::OpenJobCount(), open);
  // The deleted job's handle is dead: ENDDOC after ABORTDOC writes nowhere.
  EXPECT_EQ(dev.EndDoc(), 1);
  dev.Disable();
  EXPECT_TRUE(dev.JobBytes().empty());
  EXPECT_EQ(::access(dev.jobPath().c_str(), F_OK), -1);
}

TEST(Escapes, NewFrameOnlyDividesSpoolPages) {
  TestDevice dev;
  ASSERT_EQ(dev.StartDoc("frames"), 1);
  host::RecordSpoolWrites(true);
  EXPECT_EQ(CONTROL(dev.device(), NEWFRAME, nullptr, nullptr), 1);
  EXPECT_TRUE(host::TakeSpoolWrites().empty());
  host::RecordSpoolWrites(false);
  EXPECT_EQ(dev.device()->bandIndex, 0);
  EXPECT_EQ(dev.device()->nextBandTop, 0);
}

// A host memory bitmap as the destination: NEXTBAND answers 1 and changes nothing; escapes that
// work on the device record answer 0 and leave the bitmap alone.
TEST(Escapes, MemoryBitmapDestination) {
  host::BITMAP bitmap{};
  bitmap.bmWidth = 16;
  bitmap.bmHeight = 16;
  bitmap.bmWidthBytes = 2;
  bitmap.bmPlanes = 1;
  bitmap.bmBitsPixel = 1;
  host::BITMAP copy = bitmap;
  host::RECT band{5, 5, 5, 5};
  EXPECT_EQ(CONTROL(&bitmap, NEXTBAND, nullptr, &band), 1);
  EXPECT_EQ(band.left, 5);
  EXPECT_EQ(band.bottom, 5);
  for (int16_t escape : {NEWFRAME, ABORTDOC, SETABORTPROC, STARTDOC, ENDDOC, GETPHYSPAGESIZE}) {
    int16_t block[8] = {};
    EXPECT_EQ(CONTROL(&bitmap, escape, block, block), 0) << escape;
  }
  EXPECT_EQ(std::memcmp(&bitmap, &copy, sizeof bitmap), 0);
  EXPECT_EQ(CONTROL(nullptr, NEXTBAND, nullptr, &band), 0);
}

// ---- The band sequence ----

// Marks the band as drawn (a black byte in its first row) so that a flush shows: FlushBand
// consumes the band and wipes it white.
void MarkBand(DeviceRecord* d) { d->band.bmBits[0] = 0x00; }
bool BandWasFlushed(const DeviceRecord* d) { return d->band.bmBits[0] == 0xFF; }

class BandSequence : public ::testing::Test {
 protected:
  // A page of the given height at code 254 (one pixel per tenth of a millimetre), 630 rows a
  // band, the fence switched off so every row is engraved.
  void Make(int16_t rows, BandLayout layout = BandLayout::kAsEnabled) {
    dev_.reset();
    DeviceOptions options;
    options.settings = TestSettings(254);
    options.settings.dmPaperWidth = 400;
    options.settings.dmPaperLength = rows;
    options.settings.JobType = 0;
    options.fenced = 0;
    options.bandRows = 630;
    options.layout = layout;
    dev_ = std::make_unique<TestDevice>(options);
    ASSERT_EQ(dev_->device()->pixelsDown, rows);
    ASSERT_EQ(dev_->StartDoc("bands"), 1);
  }
  DeviceRecord* d() { return dev_->device(); }
  std::unique_ptr<TestDevice> dev_;
};

TEST_F(BandSequence, ThousandRowsInBandsOf630) {
  for (BandLayout layout : {BandLayout::kOneBlock, BandLayout::kSegmented}) {
    Make(1000, layout);
    const int16_t W = d()->pixelsAcross;
    host::RECT band{};
    MarkBand(d());
    EXPECT_EQ(dev_->NextBand(&band), 1);
    EXPECT_EQ(band.left, 0); EXPECT_EQ(band.top, 0); EXPECT_EQ(band.right, W); EXPECT_EQ(band.bottom, 630);
    EXPECT_FALSE(BandWasFlushed(d()));   // the first call flushes nothing
    EXPECT_EQ(d()->bandIndex, 1);
    EXPECT_EQ(d()->nextBandTop, 630);

    EXPECT_EQ(dev_->NextBand(&band), 1);
    EXPECT_TRUE(BandWasFlushed(d()));
    EXPECT_EQ(band.top, 630); EXPECT_EQ(band.right, W); EXPECT_EQ(band.bottom, 1000);
    EXPECT_EQ(d()->bandRect.bottom, 1000);

    MarkBand(d());
    EXPECT_EQ(dev_->NextBand(&band), 1);
    EXPECT_TRUE(BandWasFlushed(d()));
    EXPECT_EQ(band.left, 0); EXPECT_EQ(band.top, 0); EXPECT_EQ(band.right, 0); EXPECT_EQ(band.bottom, 0);
    EXPECT_EQ(dev_->EndDoc(), 1);
  }
}

TEST_F(BandSequence, ExactlyOneBandThenZeroHeightBand) {
  Make(630);
  host::RECT band{};
  EXPECT_EQ(dev_->NextBand(&band), 1);
  EXPECT_EQ(band.bottom, 630);
  MarkBand(d());
  EXPECT_EQ(dev_->NextBand(&band), 1);
  EXPECT_TRUE(BandWasFlushed(d()));
  EXPECT_EQ(band.left, 0);
  EXPECT_EQ(band.top, 630);
  EXPECT_EQ(band.right, d()->pixelsAcross);
  EXPECT_EQ(band.bottom, 630);
  EXPECT_EQ(dev_->NextBand(&band), 1);
  EXPECT_EQ(band.top, 0);
  EXPECT_EQ(band.right, 0);
}

TEST_F(BandSequence, AfterTheEndNoRewind) {
  Make(100);
  host::RECT band{};
  EXPECT_EQ(dev_->NextBand(&band), 1);   // (0, 0, W, 100)
  EXPECT_EQ(dev_->NextBand(&band), 1);   // the end
  EXPECT_EQ(band.bottom, 0);
  const int16_t index = d()->bandIndex;
  const int16_t top = d()->nextBandTop;

  // Without an output block: 0, and nothing further changes.
  int16_t input[2] = {7, 7};
  EXPECT_EQ(CONTROL(d(), NEXTBAND, input, nullptr), 0);
  EXPECT_EQ(d()->bandIndex, index);
  EXPECT_EQ(d()->nextBandTop, top);
  EXPECT_EQ(input[0], 7);

  // With one: 1 and the all-zero rectangle, however often it is asked.
  for (int i = 0; i < 200; ++i) {
    host::RECT after{9, 9, 9, 9};
    ASSERT_EQ(dev_->NextBand(&after), 1);
    ASSERT_EQ(after.left, 0); ASSERT_EQ(after.top, 0); ASSERT_EQ(after.right, 0); ASSERT_EQ(after.bottom, 0);
  }
  EXPECT_GE(d()->nextBandTop, 0);
}

TEST_F(BandSequence, InputBlockWordsCleared) {
  Make(100);
  int16_t input[3] = {5, 6, 7};
  host::RECT band{};
  EXPECT_EQ(CONTROL(d(), NEXTBAND, input, &band), 1);
  EXPECT_EQ(input[0], 0);
  EXPECT_EQ(input[1], 0);
  EXPECT_EQ(input[2], 7);
}

TEST_F(BandSequence, WithoutOutputBlockBandsStillAdvance) {
  Make(1000);
  EXPECT_EQ(CONTROL(d(), NEXTBAND, nullptr, nullptr), 1);
  EXPECT_EQ(d()->bandRect.bottom, 630);
  EXPECT_EQ(CONTROL(d(), NEXTBAND, nullptr, nullptr), 1);
  EXPECT_EQ(d()->bandRect.top, 630);
  EXPECT_EQ(CONTROL(d(), NEXTBAND, nullptr, nullptr), 0);
  EXPECT_EQ(d()->bandIndex, 2);
}

// ---- STARTDOC ----

TEST(StartDoc, RingOfOneRowWhenNothingDelays) {
  DeviceOptions options;
  options.settings.StampShoulders = 0;
  options.settings.StampBits = 0;
  options.settings.RasterPower = 0x1234 & 0xFF;   // fill byte: the low byte
  options.settings.dmPaperWidth = 300;
  options.settings.dmPaperLength = 300;
  TestDevice dev(options);
  DeviceRecord* d = dev.device();
  ASSERT_EQ(d->ringSize, 0);
  ASSERT_EQ(dev.StartDoc(), 1);
  ASSERT_NE(d->ringHandles[0], 0);
  ASSERT_NE(d->ringRows[0], nullptr);
  EXPECT_EQ(host::GlobalSize(d->ringHandles[0]), uint32_t(d->bandWidth));
  for (int i = 1; i < kRingSlots; ++i) {
    EXPECT_EQ(d->ringHandles[i], 0);
    EXPECT_EQ(d->ringRows[i], nullptr);
  }
  for (int x = 0; x < d->bandWidth; ++x) ASSERT_EQ(d->ringRows[0][x], 0x34);
}

TEST(StartDoc, RingRowsAndPreviousRow) {
  DeviceOptions options;   // 25 mils at 1209 and widening 1: 2 x 31 rows
  options.settings.RasterPower = 80;
  options.settings.dmPaperWidth = 300;
  options.settings.dmPaperLength = 300;
  TestDevice dev(options);
  DeviceRecord* d = dev.device();
  ASSERT_EQ(d->ringSize, 62);
  ASSERT_EQ(dev.StartDoc(), 1);
  for (int i = 0; i < 62; ++i) {
    ASSERT_NE(d->ringRows[i], nullptr);
    ASSERT_EQ(d->ringRows[i][0], 80);
    ASSERT_EQ(d->ringRows[i][d->bandWidth - 1], 80);
  }
  EXPECT_EQ(d->ringHandles[62], 0);
  ASSERT_NE(d->previousRow, nullptr);
  EXPECT_EQ(host::GlobalSize(d->previousRowHandle), uint32_t(d->rowBytes));
  for (int32_t i = 0; i < d->rowBytes; ++i) ASSERT_EQ(d->previousRow[i], 0xFF);
  EXPECT_EQ(d->rowDelay, 31);   // the shoulder profile was built
}

// Every allocation STARTDOC makes fails once in turn: STARTDOC still answers 1, the block that
// failed stays absent, and the job still runs to its end and releases everything.
TEST(StartDoc, EveryAllocationFailsOnce) {
  DeviceOptions options;
  options.settings.StampShoulders = 2;   // 2 rows at 1209, widening 1: a ring of 6 rows
  options.settings.dmPaperWidth = 100;
  options.settings.dmPaperLength = 100;
  options.settings.JobType = 0;
  options.fenced = 0;
  long allocations = 0;
  {
    TestDevice dev(options);
    const long before = host::AllocationCount();
    ASSERT_EQ(dev.StartDoc(), 1);
    allocations = host::AllocationCount() - before;
  }
  ASSERT_EQ(allocations, 7);   // 6 ring rows and the previous row
  const long live = host::LiveBlockCount();
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    {
      TestDevice dev(options);
      DeviceRecord* d = dev.device();
      host::FailAllocationAfter(n);
      EXPECT_EQ(dev.StartDoc(), 1);
      host::FailAllocationAfter(0);
      if (n <= 6) {
        EXPECT_EQ(d->ringHandles[n - 1], 0);
        EXPECT_EQ(d->ringRows[n - 1], nullptr);
      } else {
        EXPECT_EQ(d->previousRowHandle, 0);
        EXPECT_EQ(d->previousRow, nullptr);
      }
      for (long i = 0; i < 6; ++i) {
        if (i == n - 1) continue;
        EXPECT_NE(d->ringRows[i], nullptr);
      }
      host::RECT band{};
      for (int bands = 0; bands < 10 && dev.NextBand(&band) == 1 && band.bottom > band.top; ++bands)
        d->band.bmBits[0] = 0x0F;   // something to engrave
      EXPECT_EQ(dev.EndDoc(), 1);
      EXPECT_FALSE(dev.JobBytes().empty());
    }
    EXPECT_EQ(host::LiveBlockCount(), live);
  }
}

// A second document on the same record reuses the ring instead of allocating it again.
TEST(StartDoc, SecondDocumentAllocatesNothingTwice) {
  const long live = host::LiveBlockCount();
  {
    TestDevice dev;
    ASSERT_EQ(dev.StartDoc("one"), 1);
    ASSERT_EQ(dev.EndDoc(), 1);
    const long afterFirst = host::LiveBlockCount();
    ASSERT_EQ(dev.StartDoc("two"), 1);
    EXPECT_EQ(host::LiveBlockCount(), afterFirst);
    ASSERT_EQ(dev.EndDoc(), 1);
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

}  // namespace
}  // namespace stamp
