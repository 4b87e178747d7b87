// What OUTPUT draws instead of capturing: band renders, scanlines and forwarded calls, against the
// DIB engine drawing the same thing directly; and memory bitmaps, which pass through unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/dib.h"
#include "platform/kernel/test_hooks.h"
#include "vector_fixture.h"

namespace stamp::test {
namespace {

constexpr int16_t kWidth = 800;
constexpr int16_t kRows = 16;
// 800 / 8 = 100 bytes, already a whole number of 16-bit words, so rows have no padding.
constexpr int16_t kRowBytes = kWidth / 8;

constexpr size_t kBandBytes = size_t(kRowBytes) * kRows;

// A one-bit bitmap, all white: of its own memory, or over memory it is given.
struct Bits {
  // own must stay declared before data, whose initialiser takes own.data(). It is empty when
  // memory is passed in, and that memory must then hold kBandBytes and outlive this object. data
  // and header.bmBits are plain pointers, so a Bits is to be used where it was built, not copied.
  std::vector<uint8_t> own;
  uint8_t* data;
  host::BITMAP header{};
  explicit Bits(uint8_t* memory = nullptr) : own(memory ? 0 : kBandBytes, 0xFF), data(memory ? memory : own.data()) {
    std::fill(data, data + kBandBytes, 0xFF);
    header.bmWidth = kWidth;
    header.bmHeight = kRows;
    header.bmWidthBytes = kRowBytes;
    header.bmPlanes = 1;
    header.bmBitsPixel = 1;
    header.bmBits = data;
    header.bmWidthPlanes = uint32_t(kBandBytes);
  }
  // A clear bit is black, and the leftmost pixel is the high bit of its byte: x = 10 tests mask
  // 0x20 in byte 1 of the row.
  bool Black(int x, int y) const { return !(data[size_t(y) * kRowBytes + x / 8] & (0x80 >> (x % 8))); }
  int BlackCount() const {
    int n = 0;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kWidth; ++x) n += Black(x, y);
    return n;
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + kBandBytes); }
};

// A device whose band is rows 100 .. 115 of an 800-pixel-wide page, in band memory of its own.
struct BandDevice : BareDevice {
  // memory must stay declared before band, because band's initialiser locks it and then paints it
  // white.
  host::HANDLE16 memory;
  Bits band;
  explicit BandDevice(int16_t jobType = 2)
      : BareDevice(jobType, {0, 100, kWidth, 100 + kRows}),
        memory(host::GlobalAlloc(host::GMEM_FIXED, uint32_t(kBandBytes))),
        band(static_cast<uint8_t*>(host::GlobalLock(memory))) {
    record->pixelsAcross = kWidth;
    record->bandRows = kRows;
    record->bandMemory = memory;
    // Only the header is copied; its bmBits still points at band's pixels, so reading band shows
    // what OUTPUT drew through the record.
    record->band = band.header;
    record->band.bmlpPDevice = record.get();
  }
  ~BandDevice() {
    host::GlobalUnlock(memory);
    host::GlobalFree(memory);
  }
};

// Realises a black pen and brush for the target in two passes: the call without an output buffer
// gives the size, the second fills the buffer. The minimum of 1 keeps each buffer non-empty, and
// its pointer non-null, even when the size call returns zero or less.
struct Objects {
  std::vector<uint8_t> pen, brush;
  explicit Objects(host::BITMAP* target, uint16_t brushStyle = host::BS_SOLID) {
    host::LOGPEN lp{host::PS_SOLID, {1, 0}, host::Rgb(0, 0, 0)};
    host::LOGBRUSH lb{brushStyle, host::Rgb(0, 0, 0), 0, nullptr};
    pen.resize(size_t(std::max<int16_t>(1, host::DMREALIZEOBJECT(target, host::OBJ_PEN, &lp, nullptr, nullptr))));
    brush.resize(size_t(std::max<int16_t>(1, host::DMREALIZEOBJECT(target, host::OBJ_BRUSH, &lb, nullptr, nullptr))));
    host::DMREALIZEOBJECT(target, host::OBJ_PEN, &lp, pen.data(), nullptr);
    host::DMREALIZEOBJECT(target, host::OBJ_BRUSH, &lb, brush.data(), nullptr);
  }
};

host::DRAWMODE CopyPen() {
  host::DRAWMODE m{};
  m.Rop2 = host::R2_COPYPEN;
  m.bkMode = host::OPAQUE;
  m.bkColor = 0xFFFFFF;
  return m;
}

// The driver's own path: the brush passed to OUTPUT matches a brush slot, so the band is filled
// from that slot's pattern.
TEST(BandOutput, ScanlinesWithTheDriversBrushAreFilledByTheDriverAndClamped) {
  BandDevice device;
  int token = 0;   // the host's physical brush the slot was realised for
  // Clear bits are black, so an all-zero pattern fills solid black.
  std::memset(device->brushSlots[0].pattern, 0x00, sizeof device->brushSlots[0].pattern);
  // The slot is matched by address: the same &token is passed to OUTPUT as the brush, and its
  // contents do not matter.
  device->brushSlots[0].key = &token;
  device->brushSlotsUsed = 1;
  host::DRAWMODE mode = CopyPen();
  // The first point gives the row in y, and each later point is a run from x up to but not
  // including y. Page row 103 is band row 103 - 100 = 3, and the run from -5 to 900 is cut to 0 to
  // 800, hence 800 black pixels.
  std::vector<host::POINT> runs = {{0, 103}, {-5, 900}};
  EXPECT_EQ(OUTPUT(device.get(), host::OS_SCANLINES, 2, runs.data(), nullptr, &token, &mode, nullptr), 0);
  EXPECT_TRUE(device.band.Black(0, 3));
  EXPECT_TRUE(device.band.Black(799, 3));    // the run keeps the band's last column
  EXPECT_EQ(device.band.BlackCount(), 800);  // nothing spilled into another row
  EXPECT_EQ(runs[1].x, -5);                  // the caller's points are left alone
  EXPECT_EQ(runs[1].y, 900);
}

// result is the number of runs that should be drawn, 0 or 1, and not what OUTPUT returns, which is
// 0 in each case.
struct RowCase {
  int16_t pageRow;
  int16_t result;
};

TEST(BandOutput, ScanlineRowsOutsideTheBandDrawNothing) {
  // The band holds page rows 100 to 115, so 99 and 116 are the nearest misses and 100 and 115 the
  // outermost hits. -30000 tries a row far above the page.
  const RowCase cases[] = {{99, 0}, {100 + kRows, 0}, {-30000, 0}, {100, 1}, {100 + kRows - 1, 1}};
  for (const RowCase& c : cases) {
    // A new device for each case, so that the black count starts at 0.
    BandDevice device;
    int token = 0;
    std::memset(device->brushSlots[0].pattern, 0x00, 32);
    device->brushSlots[0].key = &token;
    device->brushSlotsUsed = 1;
    host::DRAWMODE mode = CopyPen();
    host::POINT runs[2] = {{0, c.pageRow}, {10, 20}};
    EXPECT_EQ(OUTPUT(device.get(), host::OS_SCANLINES, 2, runs, nullptr, &token, &mode, nullptr), 0)
        << c.pageRow;
    // The run from 10 to 20 is 10 pixels, so a drawn row gives 10 and a skipped one 0.
    EXPECT_EQ(device.band.BlackCount(), c.result * 10) << c.pageRow;
  }
}

// No brush slot is set up here, so the realised brush goes on to the DIB engine. The same call
// made directly on a second bitmap, with the numbers already translated, gives the expected
// pixels.
TEST(BandOutput, ScanlinesWithAnEngineBrushGoToTheEngineClampedInBandRows) {
  BandDevice device;
  Objects objects(&device->band);
  host::DRAWMODE mode = CopyPen();
  host::POINT runs[3] = {{0, 105}, {-5, 40}, {700, 900}};
  host::RECT clip{0, 90, kWidth, 200};
  int16_t result = OUTPUT(device.get(), host::OS_SCANLINES, 3, runs, objects.pen.data(),
                          objects.brush.data(), &mode, &clip);

  Bits expected;
  Objects direct(&expected.header);
  // What OUTPUT should pass on: row 105 - 100 = 5, the start -5 raised to 0 and the end 900 cut to
  // 800. The clip rows 90 to 200 become 0 to 16 in the same way.
  host::POINT bandRuns[3] = {{0, 5}, {0, 40}, {700, 800}};
  host::RECT bandClip{0, 0, kWidth, kRows};
  int16_t directResult = host::DMOUTPUT(&expected.header, host::OS_SCANLINES, 3, bandRuns,
                                        direct.pen.data(), direct.brush.data(), &mode, &bandClip);
  EXPECT_EQ(result, directResult);
  // Guards the comparison below, which two blank bitmaps would also pass.
  EXPECT_GT(expected.BlackCount(), 0);
  EXPECT_EQ(device.band.Bytes(), expected.Bytes());
  EXPECT_EQ(clip.top, 0);   // the caller's clip rectangle now holds the band's part of it
  EXPECT_EQ(clip.bottom, kRows);
}

TEST(BandOutput, ShapesAreDrawnInBandCoordinates) {
  struct ShapeCase {
    int16_t style;
    std::vector<host::POINT> points;
  };
  // Each shape reaches beyond the band, above row 100, below row 115 or both, so the parts outside
  // have to be cut off as well as moved.
  const ShapeCase cases[] = {
      {host::OS_ELLIPSE, {{100, 95}, {300, 120}}},
      {host::OS_ALTPOLYGON, {{10, 90}, {400, 110}, {50, 130}, {10, 90}}},
      {host::OS_WINDPOLYGON, {{10, 90}, {400, 110}, {50, 130}, {10, 90}}},
      {host::OS_ARC, {{100, 90}, {300, 130}, {300, 110}, {100, 110}}},
      {host::OS_PIE, {{100, 90}, {300, 130}, {300, 110}, {100, 110}}},
      {host::OS_CHORD, {{100, 90}, {300, 130}, {300, 110}, {100, 110}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.style);
    BandDevice device;
    Objects objects(&device->band);
    host::DRAWMODE mode = CopyPen();
    std::vector<host::POINT> points = c.points;
    int16_t result = OUTPUT(device.get(), c.style, int16_t(points.size()), points.data(),
                            objects.pen.data(), objects.brush.data(), &mode, nullptr);

    Bits expected;
    Objects direct(&expected.header);
    // The expected picture comes from the engine with 100, the band's first page row, taken off
    // each y: the ellipse's 95 to 120 becomes -5 to 20.
    std::vector<host::POINT> moved = c.points;
    for (host::POINT& p : moved) p.y = int16_t(p.y - 100);
    int16_t directResult = host::DMOUTPUT(&expected.header, c.style, int16_t(moved.size()), moved.data(),
                                          direct.pen.data(), direct.brush.data(), &mode, nullptr);
    EXPECT_EQ(result, directResult);
    EXPECT_GT(expected.BlackCount(), 0);
    EXPECT_EQ(device.band.Bytes(), expected.Bytes());
    EXPECT_EQ(points[0].y, c.points[0].y);   // drawn from a copy
    EXPECT_TRUE(ListIsEmpty(&device.store()->blocks));   // nothing captured
  }
}

// Here OUTPUT gets a plain bitmap instead of a device, so neither the points nor the clip may be
// translated, and the result must equal a direct engine call.
TEST(BandOutput, MemoryBitmapReachesTheEngineUnchanged) {
  const int16_t styles[] = {host::OS_POLYLINE, host::OS_RECTANGLE, host::OS_ELLIPSE,
                            host::OS_SCANLINES, host::OS_ALTPOLYGON};
  for (int16_t style : styles) {
    SCOPED_TRACE(style);
    Bits target, expected;
    Objects objects(&target.header), direct(&expected.header);
    host::DRAWMODE mode = CopyPen();
    std::vector<host::POINT> points = {{3, 2}, {60, 12}, {90, 4}};
    // Scanlines read points differently: row 5 with runs 10 to 60 and 70 to 90, the second
    // crossing the clip's right edge at 80.
    if (style == host::OS_SCANLINES) points = {{0, 5}, {10, 60}, {70, 90}};
    // Each call gets its own points and clip, so a change made by the first cannot reach the
    // second.
    std::vector<host::POINT> same = points;
    host::RECT clip{0, 0, 80, 10}, sameClip = clip;
    int16_t result = OUTPUT(&target.header, style, int16_t(points.size()), points.data(),
                            objects.pen.data(), objects.brush.data(), &mode, &clip);
    int16_t directResult = host::DMOUTPUT(&expected.header, style, int16_t(same.size()), same.data(),
                                          direct.pen.data(), direct.brush.data(), &mode, &sameClip);
    EXPECT_EQ(result, directResult);
    EXPECT_GT(expected.BlackCount(), 0);
    EXPECT_EQ(target.Bytes(), expected.Bytes());
    // The clip must come back as it was, unlike in the band case, where it is cut to the band.
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 80);
  }
}

TEST(BandOutput, ScratchPointsThatCannotBeHadLeaveTheCallToTheHost) {
  // Counted before the device exists and again after the inner block has destroyed it, so a host
  // block left behind shows as a difference.
  long live = host::LiveBlockCount();
  {
    BandDevice device;
    Objects objects(&device->band);
    host::DRAWMODE mode = CopyPen();
    std::vector<host::POINT> points = {{100, 95}, {300, 120}};
    // Armed only after the pen and brush are realised, so that the allocation that fails is the
    // scratch buffer's. The failure must be used up by this OUTPUT call, because
    // GetScratchPoints(10) below has to succeed without a reset.
    host::FailAllocationAfter(1);
    EXPECT_EQ(OUTPUT(device.get(), host::OS_ELLIPSE, 2, points.data(), objects.pen.data(),
                     objects.brush.data(), &mode, nullptr), -1);
    EXPECT_EQ(device.band.BlackCount(), 0);
    EXPECT_EQ(device->scratch.handle, 0);

    // Growing fails: the buffer keeps its capacity and the call is left to the host.
    std::vector<host::POINT> many(300, host::POINT{5, 105});
    many[0] = {0, 105};
    EXPECT_NE(GetScratchPoints(device.get(), 10), nullptr);
    host::FailAllocationAfter(1);
    EXPECT_EQ(OUTPUT(device.get(), host::OS_SCANLINES, 300, many.data(), objects.pen.data(),
                     objects.brush.data(), &mode, nullptr), -1);
    EXPECT_EQ(device->scratch.capacity, 128);
    // Turns the failure off before the growth that must succeed.
    host::FailAllocationAfter(0);
    host::POINT* grown = GetScratchPoints(device.get(), 300);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(device->scratch.capacity, 300);
    EXPECT_EQ(GetScratchPoints(device.get(), 20), grown);   // never shrinks
    EXPECT_EQ(device->scratch.capacity, 300);
    ReleaseScratchPoints(device.get());
    EXPECT_EQ(device->scratch.handle, 0);
    EXPECT_EQ(device->scratch.data, nullptr);
    EXPECT_EQ(device->scratch.capacity, 0);
  }
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// The caller passes a point, but the direct call it is compared with passes none. Only the return
// values are compared, not the pixels.
TEST(BandOutput, ScanStylesAreForwardedWithoutPointsExceptUnderVectorOnly) {
  BandDevice device;
  Objects objects(&device->band);
  host::DRAWMODE mode = CopyPen();
  Bits expected;
  Objects direct(&expected.header);
  for (int16_t style : {host::OS_BEGINNSCAN, host::OS_ENDNSCAN}) {
    host::POINT p{1, 1};
    EXPECT_EQ(OUTPUT(device.get(), style, 1, &p, objects.pen.data(), objects.brush.data(), &mode, nullptr),
              host::DMOUTPUT(&expected.header, style, 1, nullptr, direct.pen.data(),
                             direct.brush.data(), &mode, nullptr));
  }
}

}  // namespace
}  // namespace stamp::test
