// ENABLE's capability block and device record, DISABLE and WEP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/test_hooks.h"
#include "support/test_device.h"
#include "vector/vector.h"

namespace stamp {
namespace {

using test::DeviceOptions;
using test::TestDevice;
using test::TestSettings;

// The version word holds the major number in its low byte and the minor in its high byte, so
// 0x0A03 reads as 3.10, 0x5F03 as 3.95 and 0x0104 as 4.1.
constexpr uint16_t kWindows30 = 0x0003;
constexpr uint16_t kWindows310 = 0x0A03;

// Restores the host version a test changed.
struct HostVersion {
  explicit HostVersion(uint16_t version) { host::SetHostVersion(version); }
  // The destructor sets 3.10 outright instead of the version found at construction, so guards must
  // not be nested: the end of an inner one would also undo the outer one's setting.
  ~HostVersion() { host::SetHostVersion(kWindows310); }
};

// Builds a device under the given host version and hands back its capability block. The guard is
// declared before the device and so destroyed after it, which keeps the version in force for the
// device's whole life. The block is returned by value because the device ends with the call.
host::GDIINFO InfoFor(int16_t jobType, int16_t code, uint16_t version, int16_t* result = nullptr) {
  HostVersion v(version);
  DeviceOptions options;
  options.settings = TestSettings(code);
  options.settings.JobType = jobType;
  options.settings.dmPaperSize = 1;
  TestDevice dev(options);
  if (result != nullptr) *result = dev.infoResult();
  return dev.info();
}

// Every field of the block, for job type 1 at code 1209 under a host newer than 3.0.
TEST(CapabilityBlock, EveryFieldForVectorJobAt1209) {
  int16_t result = 0;
  const host::GDIINFO g = InfoFor(1, 1209, kWindows310, &result);
  EXPECT_EQ(result, 110);
  EXPECT_EQ(g.dpVersion, 0x030A);
  EXPECT_EQ(g.dpTechnology, 0);
  EXPECT_EQ(g.dpHorzSize, 279);
  EXPECT_EQ(g.dpVertSize, 215);
  // The sizes are those of a letter sheet on its side, 11 by 8.5 inches. At 1209 dots per inch
  // that is 13299 by 10276.5, and the half dot is dropped. In the same way 279.4 and 215.9
  // millimetres are reported above as 279 and 215.
  EXPECT_EQ(g.dpHorzRes, 13299);
  EXPECT_EQ(g.dpVertRes, 10276);
  EXPECT_EQ(g.dpBitsPixel, 1);
  EXPECT_EQ(g.dpPlanes, 1);
  EXPECT_EQ(g.dpNumBrushes, 17);
  // The pen count is ten times the widest pen that MaxPenWidth gives for the code: 10 x 60 here,
  // and 10 x 1 under Windows 3.0.
  EXPECT_EQ(g.dpNumPens, 600);
  EXPECT_EQ(g.dpFutureUse, 0);
  EXPECT_EQ(g.dpNumFonts, 0);
  EXPECT_EQ(g.dpNumColors, 2);
  // A caller takes the size of the record it must provide from this field, so it has to equal the
  // true structure size. If it were smaller, ENABLE would write past the end of the caller's
  // block.
  EXPECT_EQ(g.dpDEVICEsize, DeviceRecordSize());
  EXPECT_EQ(DeviceRecordSize(), sizeof(DeviceRecord));
  EXPECT_EQ(g.dpCurves, 121);
  EXPECT_EQ(g.dpLines, 114);
  EXPECT_EQ(g.dpPolygonals, 114);
  EXPECT_EQ(g.dpText, 0);
  EXPECT_EQ(g.dpClip, 1);
  EXPECT_EQ(g.dpRaster, 0x221F);
  EXPECT_EQ(g.dpAspectX, 120);
  EXPECT_EQ(g.dpAspectY, 120);
  // The diagonal is the aspect times the square root of two, rounded: 120 gives 169.7, so 170. The
  // style length is twice the diagonal, 340.
  EXPECT_EQ(g.dpAspectXY, 170);
  EXPECT_EQ(g.dpStyleLen, 340);
  const host::POINT windows[] = {g.dpMLoWin, g.dpMHiWin, g.dpELoWin, g.dpEHiWin, g.dpTwpWin};
  // Each window extent is one inch in the units of its mapping mode: tenths and hundredths of a
  // millimetre, hundredths and thousandths of an inch, and twips. Each viewport extent below is
  // the same inch in device pixels, so the two together give the scale.
  const int16_t windowSizes[] = {254, 2540, 100, 1000, 1440};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(windows[i].x, windowSizes[i]);
    EXPECT_EQ(windows[i].y, windowSizes[i]);
  }
  // The viewports' y is reported negative, so metric modes keep y growing upward.
  for (const host::POINT& vp : {g.dpMLoVpt, g.dpMHiVpt, g.dpELoVpt, g.dpEHiVpt, g.dpTwpVpt}) {
    EXPECT_EQ(vp.x, 1209);
    EXPECT_EQ(vp.y, -1209);
  }
  EXPECT_EQ(g.dpLogPixelsX, 1209);
  EXPECT_EQ(g.dpLogPixelsY, 1209);
  EXPECT_EQ(g.dpDCManage, 1);
  EXPECT_EQ(g.dpCaps1, 2);
  for (int16_t word : g.dpReserved) EXPECT_EQ(word, 0);
}

// One row of inputs followed by the expected fields. The aspect stands for both axes, and the code
// is itself the expected value of the logical pixels and the viewport.
struct InfoCase {
  int16_t jobType, code;
  uint16_t version;
  int16_t technology, lines, polygonals, numPens;
  int16_t aspect, aspectXY, styleLen;
};

TEST(CapabilityBlock, JobTypeAndHostVersionFields) {
  const InfoCase cases[] = {
      {0, 1209, kWindows310, 2, 0, 9, 600, 120, 170, 340},
      {1, 1209, kWindows310, 0, 114, 114, 600, 120, 170, 340},
      {2, 1209, kWindows310, 0, 114, 123, 600, 120, 170, 340},
      {7, 1209, kWindows310, 0, 114, 123, 600, 120, 170, 340},   // any other job type: as 2
      {1, 1209, kWindows30, 0, 114, 114, 10, 120, 170, 340},     // Windows 3.0: pens 1 wide
      {0, 161, kWindows30, 2, 0, 9, 10, 161, 228, 456},
      {2, 302, kWindows310, 0, 114, 123, 150, 302, 427, 854},    // 15.1 rounds to 15
      {2, 161, 0x5F03, 0, 114, 123, 80, 161, 228, 456},          // 3.95: not 3.0
      {2, 161, 0x0104, 0, 114, 123, 80, 161, 228, 456},          // 4.1: major above 3
      {2, 300, kWindows310, 0, 114, 123, 150, 302, 427, 854},    // unknown code: template
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "job type " << c.jobType << " code " << c.code
                                    << " version " << std::hex << c.version);
    int16_t result = 0;
    const host::GDIINFO g = InfoFor(c.jobType, c.code, c.version, &result);
    EXPECT_EQ(result, 110);
    EXPECT_EQ(g.dpTechnology, c.technology);
    EXPECT_EQ(g.dpLines, c.lines);
    EXPECT_EQ(g.dpPolygonals, c.polygonals);
    EXPECT_EQ(g.dpNumPens, c.numPens);
    EXPECT_EQ(g.dpAspectX, c.aspect);
    EXPECT_EQ(g.dpAspectY, c.aspect);
    EXPECT_EQ(g.dpAspectXY, c.aspectXY);
    EXPECT_EQ(g.dpStyleLen, c.styleLen);
    // This holds for the unknown code 300 too: the logical pixels keep the requested 300 although
    // the aspect fields come out as for 302.
    EXPECT_EQ(g.dpLogPixelsX, c.code);
    EXPECT_EQ(g.dpLogPixelsY, c.code);
    EXPECT_EQ(g.dpMLoVpt.x, c.code);
  }
}

// Under a host newer than 3.0 the widest pen is a twentieth of the code, rounded to nearest: 1209
// / 20 = 60.45 gives 60. Otherwise it is 1.
TEST(CapabilityBlock, MaxPenWidthFollowsHostVersion) {
  {
    HostVersion v(kWindows30);
    EXPECT_EQ(MaxPenWidth(1209), 1);
  }
  {
    // As a plain number 0x0102 is larger than 0x0003, so the versions have to be compared by major
    // number first; a comparison of the raw words would take 2.1 for the newer host.
    HostVersion v(0x0102);   // 2.1 is no newer than 3.0 either
    EXPECT_EQ(MaxPenWidth(1209), 1);
  }
  {
    HostVersion v(0x0203);   // 3.2
    EXPECT_EQ(MaxPenWidth(1209), 60);
    EXPECT_EQ(MaxPenWidth(161), 8);   // 8.05
    EXPECT_EQ(MaxPenWidth(210), 11);  // 10.5 rounds up
  }
}

TEST(DeviceRecordTest, EnableCopiesSettingsAndNames) {
  DeviceOptions options;
  options.settings = TestSettings(302);
  DeviceSettings& s = options.settings;
  // The percentages and rates get values that differ from one another, so that a setting copied
  // into the wrong field shows up.
  s.RasterPower = 61;
  s.RasterSpeed = 62;
  s.VectorPower = 63;
  s.VectorSpeed = 64;
  s.JobType = 0;
  s.StampMode = 1;
  s.StampBits = 3;
  s.StampEdges = 4;
  s.Compression = 2;
  s.VectorRate = 66;
  s.AutoRate = 1;
  s.AutoFocus = 0;
  options.port = "LPT1:";
  options.fenced = 0;
  TestDevice dev(options);
  ASSERT_EQ(dev.enableResult(), 1);
  const DeviceRecord* d = dev.device();
  EXPECT_EQ(d->signature, 4159);
  EXPECT_EQ(d->RasterPower, 61);
  EXPECT_EQ(d->RasterSpeed, 62);
  EXPECT_EQ(d->VectorPower, 63);
  EXPECT_EQ(d->VectorSpeed, 64);
  EXPECT_EQ(d->JobType, 0);
  EXPECT_EQ(d->StampMode, 1);
  EXPECT_EQ(d->StampBits, 3);
  EXPECT_EQ(d->StampEdges, 4);
  EXPECT_EQ(d->Compression, 2);
  EXPECT_EQ(d->VectorRate, 66);
  EXPECT_EQ(d->AutoRate, 1);
  EXPECT_EQ(d->AutoFocus, 0);
  EXPECT_STREQ(d->portName, "LPT1:");
  EXPECT_STREQ(d->deviceName, "Tessan Stamp");
  EXPECT_EQ(d->resolutionX, 302);
  EXPECT_EQ(d->resolutionY, 302);
  // The page is kept in tenths of a millimetre, 254 to the inch: 6096 is 24 inches and 4572 is 18.
  EXPECT_EQ(d->pageWidth, 6096);    // the default piece
  EXPECT_EQ(d->pageLength, 4572);
  EXPECT_EQ(d->Fenced, 0);
  // Not set by ENABLE: zero.
  EXPECT_EQ(d->abortDC, 0);
  EXPECT_EQ(d->spoolJob, 0);
  EXPECT_EQ(d->bandIndex, 0);
  EXPECT_EQ(d->nextBandTop, 0);
  EXPECT_EQ(d->fenceBuilt, 0);
  EXPECT_EQ(d->outputRow, 0);
  EXPECT_EQ(d->rowDelay, 0);
  EXPECT_EQ(d->brushSlotsUsed, 0u);
  EXPECT_EQ(d->ringHandles[0], 0);
  EXPECT_EQ(d->previousRowHandle, 0);
  // An empty path store.
  EXPECT_TRUE(ListIsEmpty(&d->paths.blocks));
  EXPECT_TRUE(ListIsEmpty(&d->paths.root.children));
  EXPECT_TRUE(ListIsEmpty(&d->paths.verticalSegments));
  EXPECT_EQ(d->paths.root.parent, nullptr);
  // The last point starts at -1, not 0, so clearing the record is not enough to set up the path
  // store: (0, 0) is a real position on the page.
  EXPECT_EQ(d->paths.lastPoint.x, -1);
  EXPECT_EQ(d->paths.lastPoint.y, -1);
}

TEST(DeviceRecordTest, FencedSwitchFromProfile) {
  for (std::optional<int16_t> fenced : {std::optional<int16_t>(), std::optional<int16_t>(0),
                                        std::optional<int16_t>(1), std::optional<int16_t>(5)}) {
    DeviceOptions options;
    options.fenced = fenced;
    TestDevice dev(options);
    // With no profile entry the switch is 1. A given number is kept as it stands, 5 remaining 5,
    // so code that reads the field must test for nonzero and not for 1.
    EXPECT_EQ(dev.device()->Fenced, fenced.value_or(1));
  }
}

TEST(DeviceRecordTest, NoPortAndLongNames) {
  DeviceOptions options;
  options.port = std::nullopt;
  TestDevice dev(options);
  ASSERT_EQ(dev.enableResult(), 1);
  EXPECT_STREQ(dev.device()->portName, "");
  EXPECT_NE(dev.device()->bandMemory, 0);

  DeviceOptions longNames;
  // Names longer than the field are cut to 31 characters and still end in a terminator, which the
  // comparison below depends on to find their length.
  longNames.port = std::string(40, 'p');
  longNames.deviceName = std::string(40, 'd');
  TestDevice dev2(longNames);
  ASSERT_EQ(dev2.enableResult(), 1);
  EXPECT_EQ(std::string(dev2.device()->portName), std::string(31, 'p'));
  EXPECT_EQ(std::string(dev2.device()->deviceName), std::string(31, 'd'));
}

TEST(DeviceRecordTest, WepAlwaysOne) {
  for (int16_t code : {int16_t(0), int16_t(1), int16_t(-1), int16_t(32767)})
    EXPECT_EQ(WEP(code), 1);
}

// ENABLE with the settings unobtainable (EXTDEVICEMODE's working memory fails) returns 0 and
// leaves the caller's block alone; the band memory failing still builds the record.
TEST(DeviceRecordTest, EveryAllocationOfEnableFailsOnce) {
  TempProfile profile;
  const DeviceSettings settings = TestSettings(1209);
  // A first run without failures counts the allocations of one ENABLE and DISABLE pair, which sets
  // how many rounds the loop needs.
  const long before = host::AllocationCount();
  {
    std::vector<uint8_t> block(DeviceRecordSize());
    ASSERT_EQ(ENABLE(block.data(), 0, "Tessan Stamp", "FILE:", &settings), 1);
    DISABLE(block.data());
  }
  const long allocations = host::AllocationCount() - before;
  ASSERT_GE(allocations, 1);
  // The baseline is taken after the trial run, so a block that the first use might leave allocated
  // for good is not counted as a leak in the loop.
  const long live = host::LiveBlockCount();
  int settingsFailures = 0;
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
    // The filler is nonzero so that any write shows, even one of zeros. It also means that a
    // successful ENABLE cannot count on being handed a cleared block.
    std::vector<uint8_t> block(DeviceRecordSize(), 0xA5);
    host::FailAllocationAfter(n);
    const int16_t result = ENABLE(block.data(), 0, "Tessan Stamp", "FILE:", &settings);
    // The failure is switched off before anything is checked, so that it cannot strike a later
    // allocation when ENABLE made fewer than n.
    host::FailAllocationAfter(0);
    auto* d = reinterpret_cast<DeviceRecord*>(block.data());
    if (n == allocations) {
      // The last one is the band memory.
      ASSERT_EQ(result, 1);
      EXPECT_EQ(d->bandMemory, 0);
      EXPECT_EQ(d->band.bmBits, nullptr);
      // STARTDOC's raster set-up tries again.
      host::SetFileOutput(profile.dir() + "/retry.prn");
      // Escape 10 is STARTDOC and 11 is ENDDOC. The band memory obtained here belongs to the
      // record, and the DISABLE at the foot of the loop has to release it for the live count to
      // match.
      EXPECT_EQ(CONTROL(d, 10, "retry", nullptr), 1);
      EXPECT_NE(d->bandMemory, 0);
      EXPECT_EQ(CONTROL(d, 11, nullptr, nullptr), 1);
    } else if (result == 0) {
      EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xA5; }));
      ++settingsFailures;
      // The capability block likewise: 0 and nothing written.
      host::GDIINFO info;
      std::memset(&info, 0xA5, sizeof info);
      // The same n is used again, which relies on the inquiry reaching the settings' working
      // memory at the same allocation as the call that builds the record.
      host::FailAllocationAfter(n);
      EXPECT_EQ(ENABLE(&info, kInquireInfo, "Tessan Stamp", "FILE:", &settings), 0);
      host::FailAllocationAfter(0);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
      EXPECT_TRUE(std::all_of(bytes, bytes + sizeof info, [](uint8_t b) { return b == 0xA5; }));
      EXPECT_EQ(host::LiveBlockCount(), live);
      // DISABLE must be skipped here: the block still holds only filler, and its bytes would be
      // taken for handles and pointers. The live count has therefore been checked just above.
      continue;
    } else {
      EXPECT_EQ(result, 1);
    }
    DISABLE(d);
    EXPECT_EQ(host::LiveBlockCount(), live);
  }
  // Without this the loop could pass with the refusal branch never entered. As the last allocation
  // is handled separately, it also means that ENABLE makes at least two.
  EXPECT_GE(settingsFailures, 1);   // the settings' working memory was among them
}

// After a whole job with figures, DISABLE leaves no block behind; a second DISABLE is harmless.
TEST(DeviceRecordTest, DisableReleasesEveryBlock) {
  const long live = host::LiveBlockCount();
  {
    DeviceOptions options;
    options.settings.dmPaperSize = 0;
    // 200 tenths of a millimetre at 1209 dots per inch is about 952 pixels, so the figures below,
    // which reach 800, lie within the page.
    options.settings.dmPaperWidth = 200;
    options.settings.dmPaperLength = 200;
    TestDevice dev(options);
    ASSERT_EQ(dev.StartDoc("figures"), 1);
    host::RECT band{};
    ASSERT_EQ(dev.NextBand(&band), 1);
    // Two closed figures (the first becomes the fence) and an open line.
    host::POINT square[] = {{10, 10}, {800, 10}, {800, 800}, {10, 800}, {10, 10}};
    host::POINT inner[] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}, {100, 100}};
    host::POINT line[] = {{50, 50}, {60, 700}};
    host::DRAWMODE mode{};
    mode.Rop2 = host::R2_COPYPEN;
    for (auto* figure : {&square[0], &inner[0]})
      OUTPUT(dev.device(), host::OS_POLYLINE, 5, figure, nullptr, nullptr, &mode, nullptr);
    OUTPUT(dev.device(), host::OS_POLYLINE, 2, line, nullptr, nullptr, &mode, nullptr);
    // Makes sure the figures really were stored; with an empty path store the leak check at the
    // end would prove little.
    EXPECT_FALSE(ListIsEmpty(&dev.device()->paths.blocks));
    dev.Disable();
    // The record's memory still belongs to the test device here, so the second call sees the
    // record as the first one left it.
    DISABLE(dev.device());
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// A job deleted before its end still has its scratch points and ring: DISABLE frees them all.
TEST(DeviceRecordTest, DisableAfterAbortLeavesNothing) {
  const long live = host::LiveBlockCount();
  {
    // Neither ENDDOC nor an explicit DISABLE follows in this scope; the device's own destruction
    // has to release what the aborted job left.
    TestDevice dev;
    ASSERT_EQ(dev.StartDoc(), 1);
    host::RECT band{};
    dev.NextBand(&band);
    host::POINT line[] = {{50, 50}, {60, 700}, {90, 20}};
    host::DRAWMODE mode{};
    mode.Rop2 = host::R2_COPYPEN;
    OUTPUT(dev.device(), host::OS_POLYLINE, 3, line, nullptr, nullptr, &mode, nullptr);
    EXPECT_EQ(dev.AbortDoc(), 0);
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// A record merged from an application is not range-checked; levels and the three-digit fields of
// the job stay within 0 .. 100 all the same (a level above 127 would carry the ramp bit).
TEST(DeviceRecordTest, PercentSettingsStayWithinTheirRange) {
  struct Case { int16_t given, kept; };
  // Values outside the range are moved to its nearer end, 200 to 100 and -7 to 0, and ENABLE still
  // succeeds. The ends themselves pass unchanged, and 32767 is the largest value the field can
  // hold.
  for (const Case c : {Case{200, 100}, Case{-7, 0}, Case{100, 100}, Case{0, 0}, Case{32767, 100}}) {
    DeviceOptions options;
    DeviceSettings& s = options.settings;
    s.RasterPower = s.RasterSpeed = s.VectorPower = s.VectorSpeed = s.VectorRate = c.given;
    TestDevice dev(options);
    ASSERT_EQ(dev.enableResult(), 1);
    const DeviceRecord* d = dev.device();
    SCOPED_TRACE(c.given);
    EXPECT_EQ(d->RasterPower, c.kept);
    EXPECT_EQ(d->RasterSpeed, c.kept);
    EXPECT_EQ(d->VectorPower, c.kept);
    EXPECT_EQ(d->VectorSpeed, c.kept);
    EXPECT_EQ(d->VectorRate, c.kept);
  }
}

}  // namespace
}  // namespace stamp
