// The span filler against a pixel-by-pixel model of the sixteen binary raster operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/types.h"
#include "raster/raster.h"

namespace stamp {
namespace {

// A one-bit bitmap in plain memory, one block or 64 KiB segments.
struct TestBitmap {
  std::vector<uint8_t> bytes;
  host::BITMAP header{};
  // A perSegment of 0 lays the rows end to end in one block. A positive value puts that many rows
  // at the start of each 65536-byte segment and leaves the tail as fill. Every byte starts as
  // 0xFF, so a test sees a cleared pixel as a change.
  TestBitmap(int16_t width, int16_t height, int16_t widthBytes, int16_t perSegment = 0) {
    header.bmWidth = width;
    header.bmHeight = height;
    header.bmWidthBytes = widthBytes;
    header.bmPlanes = 1;
    header.bmBitsPixel = 1;
    size_t size = size_t(height) * size_t(widthBytes);
    if (perSegment > 0) {
      header.bmSegmentIndex = host::kHugeSelectorIncrement;
      header.bmScanSegment = perSegment;
      header.bmFillBytes = int16_t(65536 - perSegment * widthBytes);
      // Rounds up to whole segments, so a partly used last one still has its full 65536 bytes.
      // With 80 rows at 36 a segment, (80 + 35) / 36 = 3 segments.
      size = size_t((height + perSegment - 1) / perSegment) * 65536;
    }
    bytes.assign(size, 0xFF);
    // Points into this object's own vector. A copied TestBitmap still carries the source's pointer
    // in its header until the caller sets it again.
    header.bmBits = bytes.data();
  }
  uint8_t* Row(int r) { return bytes.data() + host::BitmapRowOffset(header, uint32_t(r)); }
  // The leftmost pixel is the top bit of its byte: x = 10 is byte 1, mask 0x20.
  bool Bit(int r, int x) { return (Row(r)[x / 8] & (0x80 >> (x % 8))) != 0; }
};

// Takes rop2 - 1 as a four-entry truth table, indexed by 2 * p + d. R2_XORPEN is 7, so the table
// is 6, binary 0110: entries 1 and 2 are set, which are the two cases where p and d differ.
bool Rop2Model(int rop2, bool p, bool d) {
  const unsigned table = unsigned(rop2 - 1);
  return ((table >> ((p ? 2 : 0) + (d ? 1 : 0))) & 1) != 0;
}

// The pattern is 16 rows of two bytes, high byte first, repeated every 16 pixels both ways. Row 19
// uses row 3, bytes 6 and 7, and x = 0 reads the top bit of byte 6. The row must not be negative
// here, as it would index before the array.
bool PatternBit(const uint8_t pattern[32], int row, int x) {
  const int r = row % 16;
  const uint16_t word = uint16_t((pattern[2 * r] << 8) | pattern[2 * r + 1]);
  return ((word >> (15 - x % 16)) & 1) != 0;
}

void Fill(TestBitmap& bm, int row, std::vector<host::POINT> spans, const uint8_t* pattern,
          int16_t rop2) {
  // The first point is a header whose y is the row, and each later point holds a span's start in x
  // and its exclusive end in y. The count passed on therefore includes the header.
  spans.insert(spans.begin(), host::POINT{0, int16_t(row)});
  host::DRAWMODE mode{};
  mode.Rop2 = rop2;
  FillSpans(&bm.header, int16_t(spans.size()), spans.data(), pattern, &mode);
}

// The randomized test below is only as good as Rop2Model, so all sixteen codes are compared here
// with their Boolean expressions on all four inputs.
TEST(Rop2Model, MatchesTheTableOfResults) {
  // Spot checks of the model against the named operations.
  for (bool p : {false, true})
    for (bool d : {false, true}) {
      EXPECT_EQ(Rop2Model(host::R2_BLACK, p, d), false);
      EXPECT_EQ(Rop2Model(host::R2_NOTMERGEPEN, p, d), !(p || d));
      EXPECT_EQ(Rop2Model(host::R2_MASKNOTPEN, p, d), d && !p);
      EXPECT_EQ(Rop2Model(host::R2_NOTCOPYPEN, p, d), !p);
      EXPECT_EQ(Rop2Model(host::R2_MASKPENNOT, p, d), p && !d);
      EXPECT_EQ(Rop2Model(host::R2_NOT, p, d), !d);
      EXPECT_EQ(Rop2Model(host::R2_XORPEN, p, d), p != d);
      EXPECT_EQ(Rop2Model(host::R2_NOTMASKPEN, p, d), !(p && d));
      EXPECT_EQ(Rop2Model(host::R2_MASKPEN, p, d), p && d);
      EXPECT_EQ(Rop2Model(host::R2_NOTXORPEN, p, d), p == d);
      EXPECT_EQ(Rop2Model(host::R2_NOP, p, d), d);
      EXPECT_EQ(Rop2Model(host::R2_MERGENOTPEN, p, d), d || !p);
      EXPECT_EQ(Rop2Model(host::R2_COPYPEN, p, d), p);
      EXPECT_EQ(Rop2Model(host::R2_MERGEPENNOT, p, d), p || !d);
      EXPECT_EQ(Rop2Model(host::R2_MERGEPEN, p, d), p || d);
      EXPECT_EQ(Rop2Model(host::R2_WHITE, p, d), true);
    }
}

// Every operation, patterns with all-0, all-1 and mixed rows, random spans and destinations.
TEST(FillSpans, EveryOperationMatchesTheModel) {
  // A fixed seed keeps a failure repeatable.
  std::mt19937 random(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int patternKind = 0; patternKind < 4; ++patternKind) {
    uint8_t pattern[32];
    // Kinds 0 and 1 give uniform rows, kinds 2 and 3 random bytes.
    for (int k = 0; k < 32; ++k)
      pattern[k] = patternKind == 0 ? 0x00 : patternKind == 1 ? 0xFF : uint8_t(byte(random));
    if (patternKind == 3) pattern[2 * 5] = 0xFF;   // a row whose two bytes differ
    for (int16_t rop2 = 1; rop2 <= 16; ++rop2) {
      SCOPED_TRACE(testing::Message() << "rop2 " << rop2 << " pattern " << patternKind);
      // 70 pixels in 10 bytes leave 10 padding bits, which the checks at the end of the loop
      // watch.
      TestBitmap bm(70, 40, 10);
      for (auto& b : bm.bytes) b = uint8_t(byte(random));
      TestBitmap before = bm;
      // Without this the copied header would still point at the bitmap about to be filled.
      before.header.bmBits = before.bytes.data();
      // Row 5 or row 21. Both select pattern row 5, because 21 % 16 = 5, so the byte forced above
      // is in use for kind 3.
      const int row = 5 + 16 * (patternKind % 2);
      std::vector<host::POINT> spans;
      std::vector<bool> covered(80, false);
      for (int s = 0; s < 4; ++s) {
        int x0 = std::uniform_int_distribution<int>(0, 69)(random);
        // The end is drawn independently of the start, so some spans are empty or reversed. The
        // model's loop then changes nothing, and the filler must agree.
        int x1 = std::uniform_int_distribution<int>(0, 70)(random);
        spans.push_back(host::POINT{int16_t(x0), int16_t(x1)});
      }
      Fill(bm, row, spans, pattern, rop2);
      // Model: the spans applied one after another.
      std::vector<bool> expected(70);
      for (int x = 0; x < 70; ++x) expected[size_t(x)] = before.Bit(row, x);
      // Order and repetition matter because spans may overlap: a pixel covered twice by an XOR
      // with 1 returns to its first value.
      for (const auto& span : spans)
        for (int x = span.x; x < span.y; ++x)
          expected[size_t(x)] = Rop2Model(rop2, PatternBit(pattern, row, x), expected[size_t(x)]);
      for (int x = 0; x < 70; ++x) ASSERT_EQ(bm.Bit(row, x), expected[size_t(x)]) << "pixel " << x;
      // No other row and no padding bit changes.
      for (int r = 0; r < 40; ++r)
        if (r != row) {
          ASSERT_EQ(0, std::memcmp(bm.Row(r), before.Row(r), 10)) << "row " << r;
        }
      // Pixels 64 to 69 take the top six bits of byte 8, so its low two bits and all of byte 9 are
      // padding.
      EXPECT_EQ(bm.Row(row)[8] & 0x03, before.Row(row)[8] & 0x03);
      EXPECT_EQ(bm.Row(row)[9], before.Row(row)[9]);
    }
  }
}

struct SpanCase {
  const char* name;
  int16_t x0, x1;
  // Kept apart from x0 and x1 because the filler must clip. Equal values mean that no pixel
  // changes.
  int changedFirst, changedEnd;   // pixels [first, end) change
};

class SpanEdges : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanEdges, ChangesExactlyTheSpan) {
  const SpanCase& c = GetParam();
  TestBitmap bm(64, 4, 8);
  uint8_t black[32] = {};
  // Copying a black pattern over a row of ones turns exactly the touched pixels to 0.
  Fill(bm, 1, {{c.x0, c.x1}}, black, host::R2_COPYPEN);
  for (int x = 0; x < 64; ++x)
    EXPECT_EQ(bm.Bit(1, x), !(x >= c.changedFirst && x < c.changedEnd)) << "pixel " << x;
}

// The spans 14 to 35 and 16 to 48 test partial and whole 16-bit words: the first crosses the
// boundaries at 16 and 32, the second starts and ends on one. Ends beyond the row clip to 0 and
// 64.
INSTANTIATE_TEST_SUITE_P(
    Spans, SpanEdges,
    ::testing::Values(SpanCase{"Empty", 5, 5, 0, 0}, SpanCase{"Reversed", 9, 3, 0, 0},
                      SpanCase{"OnePixel", 5, 6, 5, 6}, SpanCase{"TwoWordBoundaries", 14, 35, 14, 35},
                      SpanCase{"WholeWords", 16, 48, 16, 48}, SpanCase{"WholeRow", 0, 64, 0, 64},
                      SpanCase{"BeyondTheRow", 60, 2000, 60, 64},
                      SpanCase{"BeforeTheRow", -40, 3, 0, 3},
                      SpanCase{"EntirelyOutside", 70, 90, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(FillSpans, HeaderAloneOrNopChangesNothing) {
  TestBitmap bm(32, 2, 4);
  uint8_t black[32] = {};
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  const host::POINT header{0, 0};
  // A count of 1 is the header with no span after it.
  FillSpans(&bm.header, 1, &header, black, &mode);
  Fill(bm, 0, {{0, 32}}, black, host::R2_NOP);
  for (uint8_t b : bm.bytes) EXPECT_EQ(b, 0xFF);
}

TEST(FillSpans, PatternRowFollowsTheBitmapRow) {
  // Row 3 of the pattern is 0xAA 0xAA: on bitmap row 19 even pixels become 1, odd ones 0.
  TestBitmap bm(40, 24, 6);
  uint8_t pattern[32] = {};
  // Bytes 6 and 7 are pattern row 3, and 19 % 16 = 3. 0xAA is binary 10101010, so the even pixels
  // are the set ones.
  pattern[6] = pattern[7] = 0xAA;
  Fill(bm, 19, {{0, 40}}, pattern, host::R2_COPYPEN);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(bm.Bit(19, x), x % 2 == 0) << x;
}

TEST(FillSpans, XorWithOnesInvertsAndMaskWithZerosClears) {
  TestBitmap bm(48, 2, 6);
  // Clears every third pixel so that the XOR meets both values.
  for (int x = 0; x < 48; x += 3) bm.Row(0)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  uint8_t ones[32], zeros[32] = {};
  std::memset(ones, 0xFF, 32);
  Fill(bm, 0, {{4, 40}}, ones, host::R2_XORPEN);
  // Inside the span the start value is flipped: pixel 6 goes from 0 to 1 and pixel 5 from 1 to 0.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(bm.Bit(0, x), (x % 3 != 0) != (x >= 4 && x < 40)) << x;
  Fill(bm, 0, {{10, 20}}, zeros, host::R2_MASKPEN);
  for (int x = 10; x < 20; ++x) EXPECT_FALSE(bm.Bit(0, x));
}

TEST(FillSpans, RowInTheSecondSegmentIsFoundInThatSegment) {
  // 36 rows of 1800 bytes a segment, 736 bytes of fill at each segment's end.
  TestBitmap bm(14400, 80, 1800, 36);
  uint8_t black[32] = {};
  Fill(bm, 37, {{0, 14400}}, black, host::R2_COPYPEN);
  // Row 37 is row 1 of the second segment, byte 67336. Counting 37 * 1800 straight through would
  // give 66600, short by the 736 fill bytes.
  const size_t start = 65536 + 1800;
  // Scans the whole buffer, fill bytes included, so a stray write in any segment fails.
  for (size_t k = 0; k < bm.bytes.size(); ++k)
    ASSERT_EQ(bm.bytes[k], (k >= start && k < start + 1800) ? 0x00 : 0xFF) << k;
}

TEST(FillSpans, RowsOutsideTheBitmapAreLeftAlone) {
  TestBitmap bm(16, 4, 2);
  uint8_t black[32] = {};
  // Rows -1 and 4 are the nearest ones outside 0 to 3.
  Fill(bm, -1, {{0, 16}}, black, host::R2_COPYPEN);
  Fill(bm, 4, {{0, 16}}, black, host::R2_COPYPEN);
  for (uint8_t b : bm.bytes) EXPECT_EQ(b, 0xFF);
}

TEST(FillSpans, OddByteWidthIsNeverOverrun) {
  // A memory bitmap of 3 bytes a row: the last word has only its first byte inside the row.
  std::vector<uint8_t> bytes(3 * 2 + 1, 0xFF);
  host::BITMAP header{};
  header.bmWidth = 24;
  header.bmHeight = 2;
  header.bmWidthBytes = 3;
  header.bmPlanes = header.bmBitsPixel = 1;
  header.bmBits = bytes.data();
  host::POINT points[2] = {{0, 0}, {0, 100}};
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_BLACK;
  // The pattern may be null here because the result of R2_BLACK does not depend on it. The span's
  // end of 100 must clip to 24 pixels, and a 16-bit write at byte 2 would spill into byte 3.
  FillSpans(&header, 2, points, nullptr, &mode);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0xFF) << "the next row is untouched";
}

TEST(FillBandSpans, WithoutBandMemoryDoesNothing) {
  // Apart from its signature the record is zeroed, so it has no band to draw into and the call
  // must report 0.
  DeviceRecord device{};
  device.signature = kDeviceSignature;
  uint8_t black[32] = {};
  host::POINT points[2] = {{0, 0}, {0, 8}};
  host::DRAWMODE mode{};
  mode.Rop2 = host::R2_COPYPEN;
  EXPECT_EQ(FillBandSpans(&device, 0, 2, points, black, &mode), 0);
}

}  // namespace
}  // namespace stamp
