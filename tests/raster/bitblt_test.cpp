// BITBLT onto the band: clipping and band coordinates, the driver's pattern fills for the twelve
// pattern-only operations with its own brushes, and everything else through the DIB engine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/entry.h"
#include "host/dib.h"
#include "raster/raster.h"
#include "raster_fixture.h"
#include "support/bitmap_image.h"

namespace stamp {
namespace {

using rastertest::RasterDevice;
using rastertest::RasterOptions;
using test::TestBitmap;

// 96 pixels fill 12 bytes exactly, so a band row here has no padding bits; padding has its own
// test below with a 90-pixel page.
constexpr int W = 96, H = 60;

// A physical brush realised on the device (and so, when solid, in the driver's table).
struct Brush {
  std::vector<uint8_t> memory;
  // REALIZEOBJECT is called twice: without an output block it returns the size to allocate, then
  // it fills that block. The vector owns the realised brush, so the pointer from get() is good
  // only while this object lives.
  Brush(void* device, const host::LOGBRUSH& logical) {
    memory.resize(size_t(REALIZEOBJECT(device, host::OBJ_BRUSH, &logical, nullptr, nullptr)));
    REALIZEOBJECT(device, host::OBJ_BRUSH, &logical, memory.data(), nullptr);
  }
  const void* get() const { return memory.data(); }
};

host::LOGBRUSH Solid(host::COLORREF colour) { return {host::BS_SOLID, colour, 0, nullptr}; }

// A band of the fixture with a recognisable picture, and a copy of it as a plain bitmap.
class BlitFixture : public ::testing::Test {
 protected:
  // The band holds page rows 100 to 159, so page row 105 is band row 5. The picture is black where
  // x % 5 equals y % 5, diagonal stripes that make a shift by a single row or a single column
  // visible.
  void SetUp() override {
    RasterOptions o;
    o.width = W;
    o.height = 200;
    o.bandRows = H;
    dev_ = std::make_unique<RasterDevice>(o);
    dev_->SetBand(100, 100 + H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((x * 7 + y * 3) % 5 == 0) dev_->SetBlack(y, x);
  }
  // The band's pixels copied into a bitmap of the same size.
  TestBitmap Copy() const {
    // The device is asked by row then column, the bitmap by x then y; the order swaps on the way.
    TestBitmap copy(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) copy.Set(x, y, dev_->IsWhite(y, x));
    return copy;
  }
  // ASSERT_EQ leaves only this helper at the first wrong pixel; the calling test still runs on.
  void ExpectBandEquals(const TestBitmap& expected) const {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(dev_->IsWhite(y, x), expected.White(x, y)) << "pixel " << x << "," << y;
  }
  DeviceRecord* device() const { return dev_->device(); }
  std::unique_ptr<RasterDevice> dev_;
  host::DRAWMODE mode_{host::R2_COPYPEN, host::OPAQUE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// rop2 - 1 is a truth table of four bits, indexed by 2 * p + d. For rop2 7 it is 6, binary 0110:
// the result is white when exactly one of pattern and destination is white.
bool ModelRop2(int rop2, bool p, bool d) { return ((unsigned(rop2 - 1) >> ((p ? 2 : 0) + (d ? 1 : 0))) & 1) != 0; }

struct PatternOpCase {
  uint8_t index;
  int16_t rop2;
};

class PatternOps : public BlitFixture, public ::testing::WithParamInterface<PatternOpCase> {};

TEST_P(PatternOps, FilledByTheDriverWithItsOwnPattern) {
  const PatternOpCase& c = GetParam();
  // The low word is zero here but 0x0021 in the blit below, so bits 16 to 23 alone must decide the
  // operation.
  EXPECT_EQ(PatternOnlyRop2(uint32_t(c.index) << 16), c.rop2);
  Brush brush(device(), Solid(host::Rgb(128, 128, 128)));
  // Give the slot a pattern no engine brush has, so the result shows whose pattern was used.
  auto* slot = const_cast<DriverBrush*>(FindDriverBrush(device(), brush.get()));
  ASSERT_NE(slot, nullptr);
  // A pattern is 16 rows of two bytes. It is replaced after realising and before the blit, so the
  // fill has to take its bits from the slot to pass.
  for (int k = 0; k < 32; ++k) slot->pattern[k] = uint8_t(0x5A ^ (k * 37));
  const TestBitmap before = Copy();

  const uint32_t rop = (uint32_t(c.index) << 16) | 0x0021;
  // The rectangle covers columns 10 to 59 and band rows 5 to 34. There is no source bitmap, as
  // these operations do not read one.
  EXPECT_EQ(BITBLT(device(), 10, 105, nullptr, 0, 0, 50, 30, rop, brush.get(), &mode_), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool want = before.White(x, y);
      if (x >= 10 && x < 60 && y >= 5 && y < 35) {
        // The pattern is anchored to the top of the band, not to the page: page row 105 is band
        // row 5 and takes pattern row 5, while 105 % 16 would give row 9.
        const int r = y % 16;
        // A pattern row is a word with its high byte first, and the top bit is the leftmost pixel:
        // x = 10 reads bit 5.
        const uint16_t word = uint16_t((slot->pattern[2 * r] << 8) | slot->pattern[2 * r + 1]);
        want = ModelRop2(c.rop2, ((word >> (15 - x % 16)) & 1) != 0, want);
      }
      ASSERT_EQ(dev_->IsWhite(y, x), want) << "pixel " << x << "," << y;
    }
}

// An index ignores the source when both its nibbles are 0, 5, A or F. Of those 16 pairs, 00, 55,
// AA and FF ignore the pattern too, which leaves twelve. In 5A, nibble 5 (pattern 1) inverts the
// destination and nibble A (pattern 0) keeps it: XOR, ROP2 7.
INSTANTIATE_TEST_SUITE_P(
    Twelve, PatternOps,
    ::testing::Values(PatternOpCase{0x05, 2}, PatternOpCase{0x0A, 3}, PatternOpCase{0x0F, 4},
                      PatternOpCase{0x50, 5}, PatternOpCase{0x5A, 7}, PatternOpCase{0x5F, 8},
                      PatternOpCase{0xA0, 9}, PatternOpCase{0xA5, 10}, PatternOpCase{0xAF, 12},
                      PatternOpCase{0xF0, 13}, PatternOpCase{0xF5, 14}, PatternOpCase{0xFA, 15}));

class OtherOps : public BlitFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OtherOps, GoToTheDibEngineWithTheBandAsDestination) {
  const uint32_t rop = GetParam();
  // Zero means the operation is not pattern-only. That includes the ones that need neither pattern
  // nor source, such as BLACKNESS and DSTINVERT.
  EXPECT_EQ(PatternOnlyRop2(rop), 0);
  Brush brush(device(), Solid(host::Rgb(128, 128, 128)));
  TestBitmap source(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) source.Set(x, y, (x / 3 + y / 2) % 2 == 0);
  TestBitmap expected = Copy();
  // The engine draws on the copy at row 5, the band row of page row 105, so placement and
  // arguments are compared without modelling the operations. The source starts at 2,3 so that a
  // lost source offset shows.
  const int16_t want = host::DMBITBLT(expected.get(), 10, 5, source.get(), 2, 3, 50, 30, rop,
                                      brush.get(), &mode_);
  EXPECT_EQ(BITBLT(device(), 10, 105, source.get(), 2, 3, 50, 30, rop, brush.get(), &mode_), want);
  ExpectBandEquals(expected);
}

INSTANTIATE_TEST_SUITE_P(Rops, OtherOps,
                         ::testing::Values(host::BLACKNESS, host::WHITENESS, host::DSTINVERT,
                                           0x00AA0029u, host::SRCCOPY, host::SRCINVERT,
                                           host::SRCAND, host::SRCPAINT, 0x00B8074Au));

TEST_F(BlitFixture, PatCopyWithABrushTheDriverDidNotRealiseGoesToTheEngine) {
  Brush hatched(device(), host::LOGBRUSH{host::BS_HATCHED, 0, host::HS_CROSS, nullptr});
  // PATCOPY is one of the twelve, so here the missing table entry alone sends the blit to the
  // engine.
  EXPECT_EQ(FindDriverBrush(device(), hatched.get()), nullptr);
  TestBitmap expected = Copy();
  host::DMBITBLT(expected.get(), 0, 0, nullptr, 0, 0, 40, 40, host::PATCOPY, hatched.get(), &mode_);
  BITBLT(device(), 0, 100, nullptr, 0, 0, 40, 40, host::PATCOPY, hatched.get(), &mode_);
  ExpectBandEquals(expected);
}

TEST_F(BlitFixture, PatCopyWithTheDriversBrushFillsSpans) {
  Brush black(device(), Solid(0));
  // Columns 3 to 22 begin and end inside a byte, so both ends of a span need partial bytes.
  BITBLT(device(), 3, 110, nullptr, 0, 0, 20, 4, host::PATCOPY, black.get(), &mode_);
  for (int y = 10; y < 14; ++y)
    for (int x = 3; x < 23; ++x) ASSERT_FALSE(dev_->IsWhite(y, x)) << x << "," << y;
}

TEST_F(BlitFixture, OutsideTheBandDrawsNothingAndReturnsOne) {
  Brush black(device(), Solid(0));
  const TestBitmap before = Copy();
  // Rows 10 to 99 end just above the band; the next call starts at 160, the first row below it.
  // The last two have zero and negative widths, which count as empty and are not mirrored.
  EXPECT_EQ(BITBLT(device(), 0, 10, nullptr, 0, 0, W, 90, host::PATCOPY, black.get(), &mode_), 1);
  EXPECT_EQ(BITBLT(device(), 0, 160, nullptr, 0, 0, W, 90, host::BLACKNESS, nullptr, &mode_), 1);
  EXPECT_EQ(BITBLT(device(), 5, 120, nullptr, 0, 0, 0, 10, host::BLACKNESS, nullptr, &mode_), 1);
  EXPECT_EQ(BITBLT(device(), 5, 120, nullptr, 0, 0, -8, 10, host::BLACKNESS, nullptr, &mode_), 1);
  ExpectBandEquals(before);
}

TEST_F(BlitFixture, PartAboveTheBandMovesTheSourceDown) {
  // The destination starts 10 rows above the band: band row 0 shows source row 10.
  TestBitmap source(W, 40);
  for (int x = 0; x < W; ++x) source.Set(x, 10, false);
  TestBitmap expected = Copy();
  // Ten of the 40 rows are cut off at the top, so the source starts at row 10 and 30 rows remain.
  host::DMBITBLT(expected.get(), 0, 0, source.get(), 0, 10, W, 30, host::SRCCOPY, nullptr, &mode_);
  BITBLT(device(), 0, 90, source.get(), 0, 0, W, 40, host::SRCCOPY, nullptr, &mode_);
  ExpectBandEquals(expected);
  for (int x = 0; x < W; ++x) EXPECT_FALSE(dev_->IsWhite(0, x));
  for (int x = 0; x < W; ++x) EXPECT_TRUE(dev_->IsWhite(1, x));
}

TEST_F(BlitFixture, EdgesOfThePageAreClipped) {
  Brush black(device(), Solid(0));
  const int16_t wide = 32767;
  // The bottom edge, 95 + 32767 = 32862, does not fit in 16 bits; a wrapped sum would make the
  // rectangle look empty.
  EXPECT_EQ(BITBLT(device(), -20, 95, nullptr, 0, 0, wide, wide, host::PATCOPY, black.get(), &mode_), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_FALSE(dev_->IsWhite(y, x));
}

TEST(Bitblt, RowPaddingPastThePageWidthStaysWhite) {
  RasterOptions o;
  o.width = 90;   // 12 bytes a row: pixels 90 .. 95 are padding
  o.height = 20;
  RasterDevice dev(o);
  dev.SetBand(0, 20);
  std::vector<uint8_t> memory(
      size_t(REALIZEOBJECT(dev.device(), host::OBJ_BRUSH, nullptr, nullptr, nullptr)) + 64);
  const host::LOGBRUSH black = Solid(0);
  REALIZEOBJECT(dev.device(), host::OBJ_BRUSH, &black, memory.data(), nullptr);
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  // PATCOPY can take the driver's own fill and BLACKNESS goes to the engine; both have to stop at
  // the page width.
  for (const uint32_t rop : {host::PATCOPY, host::BLACKNESS}) {
    BITBLT(dev.device(), 0, 0, nullptr, 0, 0, 32767, 32767, rop, memory.data(), &mode);
    for (int y = 0; y < 20; ++y) {
      // Byte 11 holds pixels 88 to 95. Pixels 88 and 89 are black and the six padding bits stay
      // set: binary 00111111.
      EXPECT_EQ(dev.BandRow(y)[11], 0x3F) << y;
      EXPECT_FALSE(dev.IsWhite(y, 89));
    }
  }
}

TEST(Bitblt, MemoryBitmapIsPassedUnchanged) {
  RasterOptions o;
  o.width = 32;
  o.height = 16;
  RasterDevice dev(o);
  dev.SetBand(0, 16);
  TestBitmap target(40, 20), expected(40, 20), source(40, 20);
  for (int x = 0; x < 40; x += 2) source.Set(x, 3, false);
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  const int16_t want =
      host::DMBITBLT(expected.get(), 4, 2, source.get(), 0, 1, 30, 10, host::SRCCOPY, nullptr, &mode);
  // The destination is a bitmap and not the device, so row 2 stays row 2, with no band offset or
  // page clipping. The device exists only to show that its band is left alone.
  EXPECT_EQ(BITBLT(target.get(), 4, 2, source.get(), 0, 1, 30, 10, host::SRCCOPY, nullptr, &mode), want);
  EXPECT_EQ(target.Pixels(), expected.Pixels());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_TRUE(dev.IsWhite(y, x));
}

TEST(PatternBlt, FillsOneSpanPerRow) {
  RasterOptions o;
  o.width = 48;
  o.height = 20;
  RasterDevice dev(o);
  dev.SetBand(0, 20);
  uint8_t black[32] = {};
  // The right and bottom edges are exclusive: 30 columns from 5 end at 34, and 3 rows from 2 end
  // at 4.
  EXPECT_EQ(PatternBlt(dev.device(), 5, 2, 30, 3, black, host::R2_COPYPEN), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 48; ++x)
      EXPECT_EQ(dev.IsWhite(y, x), !(y >= 2 && y < 5 && x >= 5 && x < 35)) << x << "," << y;
}

}  // namespace
}  // namespace stamp
