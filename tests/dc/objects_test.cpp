// Objects realised through REALIZEOBJECT for the page and deleted after it; memory of the host and
// the driver given back; allocation failures anywhere in a run end cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dc/dc_fixture.h"
#include "platform/kernel/test_hooks.h"
#include "platform/user/front_end.h"
#include "host/kernel.h"
#include "platform/gdi/spool/spooler.h"
#include "raster/raster.h"
#include "settings/settings.h"

namespace stamp::test {
namespace {

using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::RectD;

// Boxes are 16 wide and 18 apart, so 20 of them end at x = 368, still on the 380 pixel page. Each
// has its own grey, so no brush can serve two boxes; the grey would wrap past a count of 26.
void GreyBoxes(DeviceContext& dc, int count) {
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  for (int i = 0; i < count; ++i) {
    const uint8_t g = uint8_t(i * 10);
    dc.SelectBrush(host::dc::CreateSolidBrush(host::Rgb(g, g, g)));
    dc.Rectangle(RectD{double(10 + 18 * i), 10, double(26 + 18 * i), 40});
  }
}

TEST(Objects, SolidBrushesFillWithTheDriversPatternsAndTheirSlotsAreFreeAfterThePage) {
  DcRun run;
  DeviceContext& dc = run.dc();
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreateSolidBrush(host::Rgb(128, 128, 128)));
  dc.Rectangle(RectD{32, 48, 96, 80});
  GreyBoxes(dc, 20);   // more solid brushes than the driver has slots
  // The steps are called singly, not through Print, because the slots must be looked at between
  // EndPage and EndDoc. The file is then read by hand: run.Job() would find no kept bytes and
  // print again.
  ASSERT_TRUE(dc.StartDoc("Test"));
  ASSERT_TRUE(dc.EndPage());
  EXPECT_EQ(run.record()->brushSlotsUsed, 0u) << "every brush was deleted through REALIZEOBJECT";
  ASSERT_TRUE(dc.EndDoc());
  const std::string bytes = [&] {
    std::ifstream in(run.jobPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  jobs::Job job;
  jobs::ReadError error;
  ASSERT_TRUE(jobs::LoadJob(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                            job, error, true))
      << error.Text();
  // Grey 128 is pattern 16 of the driver's table, repeated every 8 pixels from the band's origin.
  const Grid g = Levels(job);
  int wrong = 0;
  for (int y = 48; y < 80; ++y)
    for (int x = 32; x < 96; ++x) {
      // A set bit is white and the high bit is the leftmost pixel: x = 34, y = 50 tests bit 5 of
      // pattern row 2.
      const bool white = (BrushPatterns[16][y % 8] >> (7 - x % 8)) & 1;
      if (Black(g, x, y) == white) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << Ascii(g, 32, 48, 64, 64);
}

TEST(Objects, PatternAndHatchBrushesAndPixels) {
  DcRun run;
  DeviceContext& dc = run.dc();
  auto checker = host::dc::Bitmap::Create(8, 8);
  // Blocks of 2 by 2 pixels, the top left one white. The rectangle starts at 16, a multiple of 8,
  // so page pixel (16, 16) is white and (18, 16) black.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker->Set(x, y, ((x / 2 + y / 2) % 2) == 0);
  dc.SelectPen(host::dc::StockPen(host::dc::Stock::NullPen));
  dc.SelectBrush(host::dc::CreatePatternBrush(checker));
  dc.Rectangle(RectD{16, 16, 48, 48});
  dc.SetBkMode(host::TRANSPARENT);
  dc.SelectBrush(host::dc::CreateHatchBrush(host::HS_HORIZONTAL, 0));
  dc.Rectangle(RectD{64, 16, 96, 48});
  dc.SetPixel(200, 100, 0);
  dc.SetPixel(201, 100, 0x00FFFFFF);
  EXPECT_EQ(host::dc::CreatePatternBrush(host::dc::Bitmap::Create(4, 4)), nullptr);
  run.Print();
  const Grid g = Levels(run.Job());
  int wrong = 0;
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 48; ++x) wrong += Black(g, x, y) != (((x % 8) / 2 + (y % 8) / 2) % 2 == 1);
  EXPECT_EQ(wrong, 0) << Ascii(g, 16, 16, 48, 32);
  // Horizontal hatch lines: whole rows of black, and white rows between them.
  int blackRows = 0;
  for (int y = 16; y < 48; ++y) {
    const int n = CountBlack(g, 64, y, 96, y + 1);
    // The box is 32 wide, so a row is either a whole line or a gap. The spacing is left open; only
    // a solid or an empty box fails below.
    EXPECT_TRUE(n == 0 || n == 32) << "row " << y;
    blackRows += n == 32;
  }
  EXPECT_GT(blackRows, 0);
  EXPECT_LT(blackRows, 32);
  EXPECT_TRUE(Black(g, 200, 100));
  EXPECT_FALSE(Black(g, 201, 100));
  // White on a white page leaves no trace, and the black pixel must not have spread to its
  // neighbours.
  EXPECT_EQ(CountBlack(g, 150, 80, 250, 120), 1);
}

TEST(Objects, AContextGivesBackEveryBlockItTook) {
  // Counted before the context exists and again after the inner scope has destroyed it, so blocks
  // taken by Open and given back on closing are covered too.
  const long before = host::LiveBlockCount();
  {
    DcRun run;
    GreyBoxes(run.dc(), 5);
    run.dc().SelectFont(host::dc::CreateFont(20));
    run.dc().TextOut(10, 100, "Blocks");
    run.dc().SelectPen(host::dc::CreatePen(host::PS_DASH, 1, 0));
    run.dc().Polyline({PointD{10, 200}, PointD{300, 220}});
    run.Print();
    EXPECT_TRUE(run.ok());
  }
  EXPECT_EQ(host::LiveBlockCount(), before);
}

// Mixes work of the driver with work the host takes over, so that the failure test below reaches
// both. That test counts allocations in one run and fails them in others, so the drawing must be
// the same on each call.
void FullPage(DeviceContext& dc) {
  GreyBoxes(dc, 3);
  dc.SelectPen(host::dc::CreatePen(host::PS_SOLID, 20, 0));   // refused: drawn by the host
  dc.Polyline({PointD{20, 150}, PointD{200, 170}});
  dc.SelectPen(host::dc::CreatePen(host::PS_SOLID, 1, 0));
  dc.SelectBrush(host::dc::CreateHollowBrush());
  dc.Rectangle(RectD{5, 5, 370, 245});
  dc.SelectFont(host::dc::CreateFont(20));
  dc.TextOut(10, 100, "Memory");
  std::vector<uint8_t> grey(40 * 20, 0);
  dc.StretchDIBits(250, 60, 40, 20, 0, 0, 40, 20, MakeRle8(40, 20, grey), host::SRCCOPY);
}

TEST(Objects, ACancelledJobLeavesNoJobFile) {
  DcRun run;
  GreyBoxes(run.dc(), 2);
  ASSERT_TRUE(run.dc().StartDoc("Test"));
  host::CancelJob(run.dc().Handle());
  EXPECT_FALSE(run.dc().EndPage());
  // With the mark taken away, EndDoc must still refuse because the page before it failed.
  host::ClearCancel(run.dc().Handle());
  EXPECT_EQ(run.dc().Error(), "the job was cancelled");
  EXPECT_FALSE(run.dc().EndDoc());
  EXPECT_FALSE(std::filesystem::exists(run.jobPath()));
  EXPECT_EQ(host::OpenJobCount(), 0);
}

// Each allocation of a whole run fails in turn: the run ends (with a job or a clear error), no
// block is left, and a run that failed leaves no job file.
TEST(Objects, EveryAllocationFailureEndsCleanly) {
  long allocations = 0;
  {
    const long start = host::AllocationCount();
    DcRun run;
    FullPage(run.dc());
    run.Print();
    ASSERT_TRUE(run.ok());
    // Read before run is destroyed, so allocations made while closing are not in the count.
    allocations = host::AllocationCount() - start;
  }
  ASSERT_GT(allocations, 5);
  host::MessageBoxRecorder quiet;   // the driver tells of missing memory with message boxes
  // Taken once the counting run is gone and the recorder is in place, so neither shows up as a
  // leak.
  const long baseline = host::LiveBlockCount();
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    std::string jobPath;
    bool printed = false;
    {
      // DcRun would report a refused Open as a test failure, while here it is an allowed outcome,
      // so the context is opened by hand at the fixture's default resolution and piece size.
      TempProfile profile;
      jobPath = profile.dir() + "/job.prn";
      host::SetFileOutput(jobPath);
      host::ProfileWriteString("Rubber", "Fenced", "0");
      DeviceSettings s;
      InitDefaultSettings(&s, kModelName);
      s.dmPrintQuality = s.dmYResolution = 161;
      s.dmPaperSize = 0;
      s.dmPaperWidth = 600;
      s.dmPaperLength = 400;
      s.dmFields |= DM_PRINTQUALITY | DM_PAPERSIZE;
      // Armed only after profile and settings are ready, so the count starts at Open.
      host::FailAllocationAfter(n);
      std::string error;
      std::unique_ptr<DeviceContext> dc = host::dc::DeviceContext::Open(kModelName, "FILE:", &s, error);
      if (dc) {
        FullPage(*dc);
        // A round may still print when the run gets by without the block; otherwise an error text
        // is required.
        printed = dc->StartDoc("Test") && dc->EndPage() && dc->EndDoc();
        if (!printed) {
          EXPECT_FALSE(dc->Error().empty());
        }
      } else {
        EXPECT_FALSE(error.empty());
      }
      // Switched off before the context closes, so that closing is not part of the experiment. The
      // job file is looked for only after that, while the profile still stands.
      host::FailAllocationAfter(0);
      dc.reset();
      if (!printed) {
        EXPECT_FALSE(std::filesystem::exists(jobPath));
      }
    }
    // The baseline stays fixed, so one lost block fails the later rounds too: the first allocation
    // number reported is the one to look into.
    EXPECT_EQ(host::LiveBlockCount(), baseline);
  }
}

}  // namespace
}  // namespace stamp::test
