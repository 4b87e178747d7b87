// Drawing objects and the entry points that hand pixels and text to the DIB engine: grey levels,
// the driver's brush table, the pen limit, colour mapping, enumeration, pixels and text at the
// band's and the page's edges, and the pass-through answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/dib.h"
#include "platform/kernel/test_hooks.h"
#include "raster/raster.h"
#include "raster_fixture.h"
#include "support/bitmap_image.h"

namespace stamp {
namespace {

using rastertest::RasterDevice;
using rastertest::RasterOptions;

// Checks the driver's drawing objects and drawing calls against a small page held in memory. The
// Objects fixture builds a 200 by 300 device whose band covers page rows 100 to 199, so calls take
// page coordinates while the checks read band rows, 100 lower. Text adds a realised font and black
// text colour on top of it. Objects are realised in two calls, one for the size and one to fill
// the memory, and the fixtures keep that memory while the driver may still look it up. The last
// two tests need no fixture, just a bare DeviceRecord with its signature set.
TEST(GreyLevel, WeightsRedGreenAndBlue) {
  const struct {
    // The expected values all fit (5 * red + 9 * green + 2 * blue) / 16, rounded down once at the
    // end. Red alone gives 1275 / 16 = 79, and 10, 20, 30 gives 290 / 16 = 18. Rounding each part
    // separately would make white 79 + 143 + 31 = 253 instead of 255. The last case shows that the
    // top byte of the colour is ignored.
    host::COLORREF colour;
    uint8_t grey;
  } cases[] = {{host::Rgb(255, 0, 0), 79},   {host::Rgb(0, 255, 0), 143}, {host::Rgb(0, 0, 255), 31},
               {host::Rgb(255, 255, 255), 255}, {host::Rgb(0, 0, 0), 0},   {host::Rgb(128, 128, 128), 128},
               {0xFF000000u | host::Rgb(10, 20, 30), 18}};
  for (const auto& c : cases) EXPECT_EQ(GreyLevel(c.colour), c.grey) << std::hex << c.colour;
}

TEST(MakeBrushPattern, RepeatsTheEightByEightPatternTwiceEachWay) {
  // The pattern is 16 rows of two equal bytes. Greys share a table entry in groups of eight, so 0
  // to 254 select entries 0 to 31. The loop stops before 255, which would also select entry 31 but
  // has to come out pure white.
  for (int grey = 0; grey < 255; ++grey) {
    uint8_t pattern[32];
    MakeBrushPattern(uint8_t(grey), pattern);
    for (int r = 0; r < 16; ++r) {
      ASSERT_EQ(pattern[2 * r], BrushPatterns[grey / 8][r % 8]) << grey << " row " << r;
      ASSERT_EQ(pattern[2 * r + 1], BrushPatterns[grey / 8][r % 8]) << grey << " row " << r;
    }
  }
  uint8_t grey128[32];
  MakeBrushPattern(128, grey128);
  EXPECT_EQ(grey128[0], 0xCB);
  EXPECT_EQ(grey128[1], 0xCB);
  EXPECT_EQ(grey128[2], 0xF9);
  EXPECT_EQ(grey128[3], 0xF9);
  // Bytes 16 and 17 are row 8, where the pattern starts again with row 0.
  EXPECT_EQ(grey128[16], 0xCB);
  EXPECT_EQ(grey128[17], 0xCB);
  uint8_t white[32];
  MakeBrushPattern(255, white);
  for (uint8_t b : white) EXPECT_EQ(b, 0xFF);
}

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterOptions o;
    o.width = 200;
    o.height = 300;
    o.bandRows = 100;
    // Gives a pen limit of 1209 / 20 = 60.45, so 60 pixels, which the pen tests below rely on.
    o.resolution = 1209;
    dev_ = std::make_unique<RasterDevice>(o);
    dev_->SetBand(100, 200);
  }
  void* device() const { return dev_->device(); }
  // Realises a brush into fresh memory kept by the fixture; returns the physical brush.
  const void* Realise(const host::LOGBRUSH& brush) {
    const int16_t size = REALIZEOBJECT(device(), host::OBJ_BRUSH, &brush, nullptr, nullptr);
    // When the outer vector grows it moves the inner ones without moving their bytes, so pointers
    // returned earlier stay valid for later lookups and deletes.
    objects_.emplace_back(size_t(size));
    REALIZEOBJECT(device(), host::OBJ_BRUSH, &brush, objects_.back().data(), nullptr);
    return objects_.back().data();
  }
  std::unique_ptr<RasterDevice> dev_;
  std::vector<std::vector<uint8_t>> objects_;
  host::DRAWMODE mode_{host::R2_COPYPEN, host::TRANSPARENT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

host::LOGBRUSH Solid(host::COLORREF colour) { return {host::BS_SOLID, colour, 0, nullptr}; }

TEST_F(Objects, SolidBrushesTakeTheLowestFreeSlot) {
  const void* grey = Realise(Solid(host::Rgb(128, 128, 128)));
  const void* white = Realise(Solid(host::Rgb(255, 255, 255)));
  const void* black = Realise(Solid(0));
  const void* hatched = Realise({host::BS_HATCHED, 0, host::HS_CROSS, nullptr});
  const DeviceRecord* d = dev_->device();
  // Bits 0 to 2 stand for grey, white and black in the order they were realised; the hatched brush
  // takes none.
  EXPECT_EQ(d->brushSlotsUsed, 0x7u);
  ASSERT_EQ(FindDriverBrush(d, grey), &d->brushSlots[0]);
  // Byte 2 is the second row of the pattern for grey 128.
  EXPECT_EQ(d->brushSlots[0].pattern[2], 0xF9);
  for (uint8_t b : FindDriverBrush(d, white)->pattern) EXPECT_EQ(b, 0xFF);
  for (uint8_t b : FindDriverBrush(d, black)->pattern) EXPECT_EQ(b, 0x00);
  EXPECT_EQ(FindDriverBrush(d, hatched), nullptr);

  // Deleting the grey brush frees slot 0, which the next solid brush takes.
  REALIZEOBJECT(device(), -host::OBJ_BRUSH, grey, nullptr, nullptr);
  EXPECT_EQ(FindDriverBrush(d, grey), nullptr);
  EXPECT_EQ(d->brushSlotsUsed, 0x6u);
  const void* red = Realise(Solid(host::Rgb(255, 0, 0)));
  EXPECT_EQ(FindDriverBrush(d, red), &d->brushSlots[0]);
  // Red has grey level 79, so its pattern is table entry 9.
  EXPECT_EQ(d->brushSlots[0].pattern[0], BrushPatterns[79 / 8][0]);
  // Deleting what the table does not hold changes nothing.
  REALIZEOBJECT(device(), -host::OBJ_BRUSH, hatched, nullptr, nullptr);
  EXPECT_EQ(d->brushSlotsUsed, 0x7u);
}

TEST_F(Objects, SeventeenthSolidBrushIsTheEnginesOnly) {
  std::vector<const void*> brushes;
  // The largest red value is 16 * 10 = 160, so the seventeen colours all differ and fit in a byte.
  for (int k = 0; k < 17; ++k) brushes.push_back(Realise(Solid(host::Rgb(uint8_t(k * 10), 0, 0))));
  const DeviceRecord* d = dev_->device();
  EXPECT_EQ(d->brushSlotsUsed, 0xFFFFu);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(FindDriverBrush(d, brushes[size_t(k)]), &d->brushSlots[k]);
  EXPECT_EQ(FindDriverBrush(d, brushes[16]), nullptr);
  // The engine realised it all the same.
  EXPECT_NE(std::vector<uint8_t>(objects_[16].size(), 0), objects_[16]);
}

TEST_F(Objects, BrushesOnMemoryBitmapsGetNoSlot) {
  test::TestBitmap bitmap(32, 32);
  const host::LOGBRUSH solid = Solid(0);
  std::vector<uint8_t> memory(size_t(REALIZEOBJECT(bitmap.get(), host::OBJ_BRUSH, &solid, nullptr, nullptr)));
  EXPECT_EQ(REALIZEOBJECT(bitmap.get(), host::OBJ_BRUSH, &solid, memory.data(), nullptr), 1);
  EXPECT_EQ(dev_->device()->brushSlotsUsed, 0u);
}

TEST_F(Objects, PensWiderThanATwentiethOfAnInchAreRefusedOnTheDevice) {
  std::vector<uint8_t> memory(64);
  // The limit itself is accepted and one pixel more is refused.
  const host::LOGPEN ok{host::PS_SOLID, {60, 0}, 0};
  const host::LOGPEN wide{host::PS_SOLID, {61, 0}, 0};
  EXPECT_EQ(REALIZEOBJECT(device(), host::OBJ_PEN, &ok, memory.data(), nullptr), 1);
  EXPECT_EQ(REALIZEOBJECT(device(), host::OBJ_PEN, &wide, memory.data(), nullptr), 0);
  // The host's version plays no part here.
  host::SetHostVersion(0x0003);
  EXPECT_EQ(REALIZEOBJECT(device(), host::OBJ_PEN, &ok, memory.data(), nullptr), 1);
  // Put back at once, because the version is set for the whole host and later tests expect this
  // one.
  host::SetHostVersion(0x0A03);
  // A memory bitmap has no resolution of its own: the engine draws any width.
  test::TestBitmap bitmap(32, 32);
  const host::LOGPEN huge{host::PS_SOLID, {500, 0}, 0};
  EXPECT_EQ(REALIZEOBJECT(bitmap.get(), host::OBJ_PEN, &huge, memory.data(), nullptr), 1);
}

TEST_F(Objects, ColourInfoMapsToGrey) {
  host::PCOLOR physical = 0;
  // Grey 79 is 0x4F, repeated in the three colour bytes. The returned colour has a zero top byte,
  // while the physical colour keeps the engine's.
  EXPECT_EQ(COLORINFO(device(), host::Rgb(255, 0, 0), &physical), 0x004F4F4Fu);
  EXPECT_EQ(physical & 0x00FFFFFFu, 0x004F4F4Fu);
  host::PCOLOR engine = 0;
  test::TestBitmap bitmap(8, 8);
  host::DMCOLORINFO(bitmap.get(), host::Rgb(255, 0, 0), &engine);
  EXPECT_EQ(physical >> 24, engine >> 24) << "byte 3 stays as the engine set it";
  // With no place for a physical colour the answer is the engine's own for the band bitmap, with
  // no grey mapping.
  EXPECT_EQ(COLORINFO(device(), host::Rgb(0, 255, 0), nullptr),
            host::DMCOLORINFO(&dev_->device()->band, host::Rgb(0, 255, 0), nullptr));
}

int16_t Count(const void*, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

struct Seen {
  std::vector<host::LOGPEN> pens;
  std::vector<host::LOGBRUSH> brushes;
  // A count of recorded objects cannot be -1, so by default the enumeration runs to its end.
  int stopAt = -1;
};
int16_t RecordPen(const void* object, void* data) {
  auto* seen = static_cast<Seen*>(data);
  seen->pens.push_back(*static_cast<const host::LOGPEN*>(object));
  // Zero stops the enumeration. The other answer is 2 here and 3 for brushes, so a test can tell
  // that ENUMOBJ hands back what the callback returned.
  return int16_t(int(seen->pens.size()) == seen->stopAt ? 0 : 2);
}
int16_t RecordBrush(const void* object, void* data) {
  auto* seen = static_cast<Seen*>(data);
  seen->brushes.push_back(*static_cast<const host::LOGBRUSH*>(object));
  return int16_t(int(seen->brushes.size()) == seen->stopAt ? 0 : 3);
}

TEST_F(Objects, EnumeratesPensByStyleColourAndWidth) {
  Seen seen;
  EXPECT_EQ(ENUMOBJ(device(), host::OBJ_PEN, &RecordPen, &seen), 2);
  // Five styles, two colours and the 61 widths from 0 to 60 make 610 pens. Width changes fastest,
  // then colour with white first, then style, so a pen's index is style * 122 + colour * 61 +
  // width. The last one is 4 * 122 + 61 + 60 = 609.
  ASSERT_EQ(seen.pens.size(), 610u);
  EXPECT_EQ(seen.pens[0].lopnStyle, host::PS_SOLID);
  EXPECT_EQ(seen.pens[0].lopnWidth.x, 0);
  EXPECT_EQ(uint32_t(seen.pens[0].lopnColor), 0x00FFFFFFu);
  EXPECT_EQ(seen.pens[60].lopnWidth.x, 60);
  EXPECT_EQ(uint32_t(seen.pens[61].lopnColor), 0u);
  EXPECT_EQ(seen.pens[61].lopnWidth.x, 0);
  EXPECT_EQ(seen.pens[122].lopnStyle, host::PS_DASH);
  EXPECT_EQ(seen.pens[609].lopnStyle, host::PS_DASHDOTDOT);
  for (const auto& pen : seen.pens) EXPECT_EQ(pen.lopnWidth.y, 0);

  host::SetHostVersion(0x0003);
  int count = 0;
  ENUMOBJ(device(), host::OBJ_PEN, &Count, &count);
  host::SetHostVersion(0x0A03);
  // Five styles times two colours times two widths.
  EXPECT_EQ(count, 20) << "widths 0 and 1 under Windows 3.0";

  Seen stop;
  stop.stopAt = 5;
  EXPECT_EQ(ENUMOBJ(device(), host::OBJ_PEN, &RecordPen, &stop), 0);
  EXPECT_EQ(stop.pens.size(), 5u);
}

TEST_F(Objects, EnumeratesFifteenBrushes) {
  Seen seen;
  EXPECT_EQ(ENUMOBJ(device(), host::OBJ_BRUSH, &RecordBrush, &seen), 3);
  // Two solid brushes, six hatches in each of two colours, and the hollow brush. Index 7 is the
  // last hatch of the first colour and index 8 begins the white ones.
  ASSERT_EQ(seen.brushes.size(), 15u);
  EXPECT_EQ(seen.brushes[0].lbStyle, host::BS_SOLID);
  EXPECT_EQ(uint32_t(seen.brushes[0].lbColor), 0u);
  EXPECT_EQ(uint32_t(seen.brushes[1].lbColor), 0x00FFFFFFu);
  EXPECT_EQ(seen.brushes[2].lbStyle, host::BS_HATCHED);
  EXPECT_EQ(seen.brushes[7].lbHatch, host::HS_DIAGCROSS);
  EXPECT_EQ(uint32_t(seen.brushes[8].lbColor), 0x00FFFFFFu);
  EXPECT_EQ(seen.brushes[14].lbStyle, host::BS_HOLLOW);
  Seen stop;
  stop.stopAt = 3;
  EXPECT_EQ(ENUMOBJ(device(), host::OBJ_BRUSH, &RecordBrush, &stop), 0);
  EXPECT_EQ(stop.brushes.size(), 3u);
  // RecordBrush returns 0 or 3, so the 1 is ENUMOBJ's own answer for a type it does not enumerate.
  EXPECT_EQ(ENUMOBJ(device(), host::OBJ_FONT, &RecordBrush, &stop), 1);
}

int16_t CountFonts(const host::LOGFONT*, const void*, int16_t, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

TEST_F(Objects, EnumeratingFontsAnswersMinusOne) {
  int fonts = 0;
  EXPECT_EQ(ENUMDFONTS(device(), nullptr, &CountFonts, &fonts), -1);
}

TEST_F(Objects, PixelInBandCoordinates) {
  host::PCOLOR black = 0;
  COLORINFO(device(), 0, &black);
  // Rows outside the band answer 0x80000000. The band's end is exclusive, so 200 is already
  // outside, and -32768 must be refused although subtracting the band top of 100 from it no longer
  // fits in 16 bits.
  EXPECT_EQ(PIXEL(device(), 5, 99, black, &mode_), 0x80000000u);
  EXPECT_EQ(PIXEL(device(), 5, 200, black, &mode_), 0x80000000u);
  EXPECT_EQ(PIXEL(device(), 5, -32768, black, &mode_), 0x80000000u);
  // Page row 100 is band row 0.
  EXPECT_EQ(PIXEL(device(), 5, 100, black, &mode_), 1u);
  EXPECT_FALSE(dev_->IsWhite(0, 5));
  EXPECT_EQ(PIXEL(device(), 7, 199, black, &mode_), 1u);
  EXPECT_FALSE(dev_->IsWhite(99, 7));
  // Off the page's sides the engine draws nothing; no byte outside the row changes.
  EXPECT_EQ(PIXEL(device(), -1, 150, black, &mode_), 0u);
  EXPECT_EQ(PIXEL(device(), 200, 150, black, &mode_), 0u);
  // 200 pixels fill bytes 0 to 24, so byte 25 is the first one past the row. Band row 50 is the
  // page row 150 used above.
  EXPECT_EQ(dev_->BandRow(50)[25] & 0xFF, 0xFF);
  // Reading: the engine's 16-bit answer, sign-extended.
  EXPECT_EQ(PIXEL(device(), 5, 100, black, nullptr), 0u);
}

class Text : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    host::LOGFONT logical{};
    logical.lfHeight = 40;
    logical.lfWeight = 700;
    std::strcpy(logical.lfFaceName, "DejaVu Sans");
    font_.resize(size_t(REALIZEOBJECT(device(), host::OBJ_FONT, &logical, nullptr, nullptr)));
    ASSERT_EQ(REALIZEOBJECT(device(), host::OBJ_FONT, &logical, font_.data(), nullptr), 1);
    COLORINFO(device(), 0, &mode_.TextColor);
  }
  // Runs before the fixture's members are destroyed, so the device still exists when the font is
  // deleted.
  void TearDown() override {
    REALIZEOBJECT(device(), -host::OBJ_FONT, font_.data(), nullptr, nullptr);
  }
  // Counts black pixels, not rows, over the full page width in band rows y0 up to but not
  // including y1.
  int CountBlackRows(int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 200; ++x) n += dev_->IsWhite(y, x) ? 0 : 1;
    return n;
  }
  std::vector<uint8_t> font_;
};

// A clip rectangle of zeros stands for the whole band, not for an empty area. The text starts 15
// rows above the band and is about 40 high, so some of it must show.
TEST_F(Text, ClipOfZerosIsTheBand) {
  const host::RECT zero{0, 0, 0, 0};
  // The text straddles the band's top: only its lower part lands in the band.
  const uint32_t result =
      EXTTEXTOUT(device(), 10, 85, &zero, "HH", 2, font_.data(), &mode_, nullptr, nullptr, nullptr, 0);
  EXPECT_NE(result, 0x80000000u);
  EXPECT_GT(CountBlackRows(0, 100), 0);
}

TEST_F(Text, ClipOutsideTheBandDrawsNothing) {
  const host::RECT above{0, 0, 200, 90};
  EXPECT_EQ(EXTTEXTOUT(device(), 10, 120, &above, "HH", 2, font_.data(), &mode_, nullptr, nullptr,
                       nullptr, 0),
            0x80000000u);
  // The opaque rectangle lies below the band. That alone makes the call draw nothing, although the
  // text at row 120 would be inside.
  const host::RECT opaque{0, 250, 100, 260};
  EXPECT_EQ(EXTTEXTOUT(device(), 10, 120, nullptr, "HH", 2, font_.data(), &mode_, nullptr, nullptr,
                       &opaque, host::ETO_OPAQUE),
            0x80000000u);
  EXPECT_EQ(CountBlackRows(0, 100), 0);
}

TEST_F(Text, StrBltDrawsAsExtTextOut) {
  const uint32_t result = STRBLT(device(), 20, 120, nullptr, "Stamp", 5, font_.data(), &mode_, nullptr);
  EXPECT_NE(result, 0x80000000u);
  const int strblt = CountBlackRows(0, 100);
  EXPECT_GT(strblt, 0);
  // The band has to be white again, or the second count would include the first text.
  ClearBand(dev_->device());
  EXTTEXTOUT(device(), 20, 120, nullptr, "Stamp", 5, font_.data(), &mode_, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(CountBlackRows(0, 100), strblt);
}

TEST_F(Text, AtThePageEdgesAndFarAway) {
  // Right edge and left of the page: clipped by the engine, padding and other rows untouched.
  EXTTEXTOUT(device(), 180, 150, nullptr, "WWW", 3, font_.data(), &mode_, nullptr, nullptr, nullptr, 0);
  EXTTEXTOUT(device(), -30, 150, nullptr, "WWW", 3, font_.data(), &mode_, nullptr, nullptr, nullptr, 0);
  EXPECT_GT(CountBlackRows(0, 100), 0);
  // Text running over the right edge at column 200 must not spill into the bytes that follow the
  // 25 of the row.
  for (int y = 0; y < 100; ++y) ASSERT_EQ(dev_->BandRow(y)[25], 0xFF) << "byte past the row";
  // Text 32768 or more pixels above the band would wrap into it: nothing is drawn.
  ClearBand(dev_->device());
  dev_->SetBand(20000, 20100);
  // The band row would be -20000 - 20000 = -40000, which does not fit in 16 bits and would turn
  // into 25536.
  EXPECT_EQ(EXTTEXTOUT(device(), 10, -20000, nullptr, "HH", 2, font_.data(), &mode_, nullptr,
                       nullptr, nullptr, 0),
            0x80000000u);
  EXPECT_EQ(CountBlackRows(0, 100), 0);
}

TEST(PassThrough, FixedAnswers) {
  DeviceRecord device{};
  // The signature is what marks the record as a device. No ENABLE has run and there is no band
  // memory, so these answers cannot depend on either.
  device.signature = kDeviceSignature;
  EXPECT_EQ(SCANLR(&device, 0, 0, 0, 0), -1);
  int16_t widths[4] = {};
  EXPECT_EQ(GETCHARWIDTH(&device, widths, 0, 3, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(DEVICEBITMAP(&device, 0, nullptr, nullptr), 0);
  EXPECT_EQ(FASTBORDER(nullptr, 1, 1, 0, &device, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SETATTRIBUTE(&device, 0, 0, 0), 0);
}

TEST(BandCoordinates, PointAndRectangle) {
  DeviceRecord device{};
  device.signature = kDeviceSignature;
  device.bandRect = {0, 300, 500, 400};
  int16_t x = 20, y = 350;
  // Moves the point by the band's top, 350 - 300 = 50, and leaves x alone as the band starts at
  // column 0.
  EXPECT_EQ(PointToBand(&device, &x, &y), 1);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(PointToBand(&device, nullptr, &y), 1);
  // The y from before is moved a second time, 50 - 300. Points are not clipped, so a negative row
  // is a valid result, and a null x is skipped.
  EXPECT_EQ(y, -250);
  host::RECT r{10, 250, 600, 320};
  // The rectangle is cut to the band first and then moved: top 250 becomes 300 and then 0, right
  // 600 becomes 500, and bottom 320 becomes 20.
  EXPECT_EQ(RectToBand(&device, &r), 1);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 20);
  host::RECT outside{10, 400, 20, 420};
  // Starting at row 400, where the band ends, leaves nothing after the cut, which is answered with
  // 0.
  EXPECT_EQ(RectToBand(&device, &outside), 0);
  EXPECT_EQ(RectToBand(&device, nullptr), 1);
  host::BITMAP memory{};
  host::RECT same{1, 2, 3, 4};
  // A memory bitmap has no band, so rectangles and points come back unchanged.
  EXPECT_EQ(RectToBand(&memory, &same), 1);
  EXPECT_EQ(same.top, 2);
  x = 5;
  y = 6;
  PointToBand(&memory, &x, &y);
  EXPECT_EQ(y, 6);
}

}  // namespace
}  // namespace stamp
