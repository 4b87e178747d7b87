// Raster row commands: raw and segment-encoded spans, and the spans a fence gives a row.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/spool/spooler.h"
#include "raster/raster.h"
#include "raster/row_pieces.h"
#include "raster_fixture.h"

namespace stamp {
namespace {

using rastertest::RasterDevice;
using rastertest::RasterOptions;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

struct SegmentCase {
  uint32_t count;
  uint8_t first, last;
  std::string text;
};

TEST(WriteSegment, CountWithoutLeadingZeros) {
  const SegmentCase cases[] = {
      {0, 5, 0, "\033*b0W" + Bytes({5})},
      {7, 5, 0, "\033*b7W" + Bytes({5})},
      {10, 5, 0, "\033*b10W" + Bytes({5})},
      {100, 0x86, 8, "\033*b100W" + Bytes({0x86, 8})},
      {1000005, 30, 0, "\033*b1000005W" + Bytes({30})},
      {9999999, 0xB2, 0x1E, "\033*b9999999W" + Bytes({0xB2, 0x1E})},
  };
  for (const SegmentCase& c : cases) {
    char buffer[32] = {'\033', '*', 'b'};
    const int length = WriteSegment(buffer, c.count, c.first, c.last);
    EXPECT_EQ(std::string(buffer, size_t(length)), c.text) << c.count;
  }
}

class RowFixture : public ::testing::Test {
 protected:
  void Open(int16_t width, int16_t compression, int16_t fenced = 0) {
    RasterOptions o;
    o.width = width;
    o.height = 200;
    o.compression = compression;
    o.fenced = fenced;
    dev_ = std::make_unique<RasterDevice>(o);
    dev_->StartJob();
    host::TakeSpoolWrites();
  }
  // Puts levels into the ring row of page row y and emits it; returns the writes.
  std::vector<std::string> Emit(int32_t y, const std::vector<uint8_t>& levels) {
    DeviceRecord* d = dev_->device();
    uint8_t* row = RingRow(d, y);
    std::memcpy(row, levels.data(), levels.size());
    d->outputRow = y;
    EmitRasterRow(d);
    return host::TakeSpoolWrites();
  }
  void SetFence(int32_t minY, int32_t maxY, const std::vector<FenceEdge>& edges) {
    fence_.assign(sizeof(FenceTable) + edges.size() * sizeof(FenceEdge), 0);
    auto* table = reinterpret_cast<FenceTable*>(fence_.data());
    table->minY = minY;
    table->maxY = maxY;
    table->edgeCount = int32_t(edges.size());
    for (size_t k = 0; k < edges.size(); ++k) table->edges[k] = edges[k];
    dev_->device()->fence = table;
    dev_->device()->fenceBuilt = 1;
  }
  void TearDown() override {
    if (dev_) dev_->device()->fence = nullptr;
  }
  std::unique_ptr<RasterDevice> dev_;
  std::vector<uint8_t> fence_;
};

struct EncodingCase {
  const char* name;
  std::vector<uint8_t> levels;
  std::vector<std::string> commands;   // one write each
};

class SegmentEncoding : public RowFixture, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(SegmentEncoding, OneCommandPerSegment) {
  const EncodingCase& c = GetParam();
  Open(int16_t(c.levels.size()), 2);
  const auto writes = Emit(3, c.levels);
  std::vector<std::string> expected = {"\033*p3Y", "\033*p0X"};
  expected.insert(expected.end(), c.commands.begin(), c.commands.end());
  EXPECT_EQ(writes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SegmentEncoding,
    ::testing::Values(
        EncodingCase{"TwoFlat", {5, 5, 5, 9, 9, 9}, {"\033*b3W" + Bytes({5}), "\033*b3W" + Bytes({9})}},
        EncodingCase{"FlatThenRising",
                     {5, 5, 5, 6, 7, 8},
                     {"\033*b3W" + Bytes({5}), "\033*b3W" + Bytes({0x86, 8})}},
        EncodingCase{"FallingThenTrailingLevel",
                     {50, 40, 30, 30},
                     {"\033*b3W" + Bytes({0xB2, 0x1E}), "\033*b1W" + Bytes({30})}},
        EncodingCase{"OnePixel", {7}, {"\033*b1W" + Bytes({7})}},
        EncodingCase{"TwoUnequalLevels", {1, 2}, {"\033*b2W" + Bytes({0x81, 2})}},
        EncodingCase{"Zigzag", {1, 2, 1, 2, 1},
                     {"\033*b2W" + Bytes({0x81, 2}), "\033*b2W" + Bytes({0x81, 2}),
                      "\033*b1W" + Bytes({1})}},
        EncodingCase{"Shoulder", {50, 50, 45, 40, 35, 0, 0, 0, 11, 22, 50},
                     {"\033*b2W" + Bytes({50}), "\033*b4W" + Bytes({0xAD, 0}),
                      "\033*b2W" + Bytes({0}), "\033*b3W" + Bytes({0x8B, 50})}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RowFixture, RawRowIsWrittenStraightFromTheRing) {
  Open(6, 7);
  const std::vector<uint8_t> levels = {50, 0, 0, 13, 50, 50};
  const auto writes = Emit(120, levels);
  const std::vector<std::string> expected = {"\033*p120Y", "\033*p0X", "\033*b6W",
                                             Bytes({50, 0, 0, 13, 50, 50})};
  EXPECT_EQ(writes, expected);
}

TEST_F(RowFixture, FencedWithoutAFenceWritesNothing) {
  Open(20, 7, 1);
  EXPECT_TRUE(Emit(5, std::vector<uint8_t>(20, 50)).empty());
}

TEST_F(RowFixture, RectangularFence) {
  Open(400, 7, 1);
  SetFence(40, 90, {{100, 40, 100, 90}, {300, 40, 300, 90}});
  std::vector<uint8_t> levels(400);
  for (size_t k = 0; k < levels.size(); ++k) levels[k] = uint8_t(k % 100);
  EXPECT_TRUE(Emit(39, levels).empty());
  EXPECT_TRUE(Emit(91, levels).empty());
  for (int32_t y : {40, 41, 65, 89, 90}) {
    SCOPED_TRACE(y);
    const auto writes = Emit(y, levels);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], "\033*p" + std::to_string(y) + "Y");
    EXPECT_EQ(writes[1], "\033*p100X");
    EXPECT_EQ(writes[2], "\033*b200W");
    EXPECT_EQ(writes[3], std::string(levels.begin() + 100, levels.begin() + 300));
  }
}

struct FenceRowCase {
  const char* name;
  int32_t y;
  std::vector<RowSpan> spans;
};

class TriangleFence : public ::testing::TestWithParam<FenceRowCase> {};

TEST_P(TriangleFence, SpansOfARow) {
  // Apex at the top, the bottom edge (not stored) on the last row.
  std::vector<uint8_t> storage(sizeof(FenceTable) + 2 * sizeof(FenceEdge));
  auto* fence = reinterpret_cast<FenceTable*>(storage.data());
  fence->minY = 40;
  fence->maxY = 90;
  fence->edgeCount = 2;
  fence->edges[0] = {200, 40, 100, 90};
  fence->edges[1] = {200, 40, 300, 90};
  const FenceRowCase& c = GetParam();
  RowSpan spans[4];
  const int32_t n = FenceRowSpans(fence, c.y, 400, spans, 4);
  ASSERT_EQ(n, int32_t(c.spans.size()));
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(spans[k].x0, c.spans[size_t(k)].x0);
    EXPECT_EQ(spans[k].x1, c.spans[size_t(k)].x1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TriangleFence,
                         ::testing::Values(FenceRowCase{"Apex", 40, {{200, 200}}},
                                           FenceRowCase{"Middle", 65, {{150, 250}}},
                                           FenceRowCase{"BelowApex", 41, {{198, 202}}},
                                           FenceRowCase{"LastRow", 90, {{100, 300}}}),
                         [](const auto& info) { return info.param.name; });

TEST(FenceRowSpans, RowsOutsideTheFence) {
  std::vector<uint8_t> storage(sizeof(FenceTable) + 2 * sizeof(FenceEdge));
  auto* fence = reinterpret_cast<FenceTable*>(storage.data());
  fence->minY = 40;
  fence->maxY = 90;
  fence->edgeCount = 2;
  fence->edges[0] = {100, 40, 100, 90};
  fence->edges[1] = {300, 40, 300, 90};
  RowSpan spans[2];
  EXPECT_EQ(FenceRowSpans(fence, 39, 400, spans, 2), -1);
  EXPECT_EQ(FenceRowSpans(fence, 91, 400, spans, 2), -1);
  EXPECT_EQ(FenceRowSpans(nullptr, 50, 400, spans, 2), -1);
}

TEST(FenceRowSpans, VertexInsideAnOutlineGivesOneCrossing) {
  // A diamond: on the row of its left and right vertices one edge ends and the next begins.
  std::vector<uint8_t> storage(sizeof(FenceTable) + 4 * sizeof(FenceEdge));
  auto* fence = reinterpret_cast<FenceTable*>(storage.data());
  fence->minY = 40;
  fence->maxY = 90;
  fence->edgeCount = 4;
  fence->edges[0] = {200, 40, 100, 65};
  fence->edges[1] = {100, 65, 200, 90};
  fence->edges[2] = {200, 40, 300, 65};
  fence->edges[3] = {300, 65, 200, 90};
  RowSpan spans[4];
  ASSERT_EQ(FenceRowSpans(fence, 65, 400, spans, 4), 1);
  EXPECT_EQ(spans[0].x0, 100);
  EXPECT_EQ(spans[0].x1, 300);
  ASSERT_EQ(FenceRowSpans(fence, 90, 400, spans, 4), 1);
  EXPECT_EQ(spans[0].x0, spans[0].x1) << "the bottom vertex is an empty span";
}

TEST_F(RowFixture, UnpairedLastCrossingIsDropped) {
  Open(100, 7, 1);
  SetFence(0, 50, {{10, 0, 10, 50}, {50, 0, 50, 50}, {80, 0, 80, 50}});
  const auto writes = Emit(20, std::vector<uint8_t>(100, 50));
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[1], "\033*p10X");
  EXPECT_EQ(writes[2], "\033*b40W");
}

TEST_F(RowFixture, EqualCrossingsGiveAnEmptySpan) {
  Open(100, 7, 1);
  SetFence(0, 50, {{30, 0, 30, 50}, {30, 0, 30, 50}});
  const std::vector<std::string> expected = {"\033*p20Y", "\033*p30X", "\033*b0W"};
  EXPECT_EQ(Emit(20, std::vector<uint8_t>(100, 50)), expected);
}

TEST_F(RowFixture, EmptySpanWritesNoDataCommandInSegmentMode) {
  Open(100, 2, 1);
  SetFence(0, 50, {{30, 0, 30, 50}, {30, 0, 30, 50}});
  const std::vector<std::string> expected = {"\033*p20Y", "\033*p30X"};
  EXPECT_EQ(Emit(20, std::vector<uint8_t>(100, 50)), expected);
}

TEST_F(RowFixture, EveryCrossingCountsBeyondThirtyTwo) {
  Open(200, 7, 1);
  std::vector<FenceEdge> edges;
  for (int32_t k = 0; k < 40; ++k) edges.push_back({int32_t(5 * k), 0, int32_t(5 * k), 50});
  SetFence(0, 50, edges);
  const auto writes = Emit(10, std::vector<uint8_t>(200, 50));
  ASSERT_EQ(writes.size(), 1u + 20u * 3u);
  EXPECT_EQ(writes[1 + 19 * 3], "\033*p190X");
}

TEST_F(RowFixture, SpansAreClampedToTheRow) {
  Open(100, 7, 1);
  SetFence(0, 50, {{-50, 0, -50, 50}, {400, 0, 400, 50}});
  const auto writes = Emit(10, std::vector<uint8_t>(100, 50));
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[1], "\033*p0X");
  EXPECT_EQ(writes[2], "\033*b100W");
  EXPECT_EQ(writes[3].size(), 100u);
}

TEST_F(RowFixture, SpanWhollyOffTheRowReadsNothing) {
  Open(100, 2, 1);
  SetFence(0, 50, {{150, 0, 150, 50}, {400, 0, 400, 50}});
  const std::vector<std::string> expected = {"\033*p10Y", "\033*p100X"};
  EXPECT_EQ(Emit(10, std::vector<uint8_t>(100, 50)), expected);
}

TEST_F(RowFixture, SlopedEdgeCrossingIsTruncatedTowardZero) {
  Open(100, 7, 1);
  // x = 10 - ((10 - 0) / 3) * (3 - y): at y = 1, 10 - 6.67 = 3.33 -> 3.
  SetFence(0, 3, {{0, 0, 10, 3}, {90, 0, 90, 3}});
  const auto writes = Emit(1, std::vector<uint8_t>(100, 50));
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[1], "\033*p3X");
}

// Levels of every shape a row can have: long flats and ramps across the 64-column words of the
// run search, noise, single steps, and levels with bit 7 set (which a flat segment writes with a
// second byte).
std::vector<uint8_t> ShapedRow(int kind, int32_t n, std::mt19937& random) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<uint8_t> row(static_cast<size_t>(n));
  int level = uniform(0, 100);
  for (int32_t x = 0; x < n; ++x) {
    switch (kind) {
      case 0:   // runs of random kinds and lengths, some over 64 columns
        if (uniform(0, 90) == 0) level = uniform(0, 100);
        else if (x % 150 < 70) level = std::min(level + 1, 100);
        else if (x % 150 < 80) level = std::max(level - 1, 0);
        break;
      case 1: level = uniform(0, 3) == 0 ? uniform(0, 100) : level; break;
      case 2: level = uniform(0, 255); break;
      case 3: level = (x / 100) % 2 == 0 ? 40 : 41; break;
      default: level = x % 2 == 0 ? 200 : 7; break;
    }
    row[size_t(x)] = uint8_t(level);
  }
  return row;
}

// A row put together and handed on in one call makes the same writes as one WriteSpool call
// for each command, on rows of every shape, with and without a fence, in either encoding.
TEST_F(RowFixture, PiecesInOneCallMakeTheWritesOfOneCallEach) {
  std::mt19937 random(91);
  for (int16_t compression : {int16_t(1), int16_t(2), int16_t(7)})
    for (int16_t fenced : {int16_t(0), int16_t(1)})
      for (int16_t width : {int16_t(1), int16_t(2), int16_t(63), int16_t(64), int16_t(65),
                            int16_t(129), int16_t(700), int16_t(2049)}) {
        Open(width, compression, fenced);
        if (fenced != 0) {
          std::vector<FenceEdge> edges;
          for (int32_t k = 0; k < 12; ++k) {
            const int32_t x = std::uniform_int_distribution<int32_t>(-5, width + 5)(random);
            edges.push_back({x, 0, x + k % 3 - 1, 150});
          }
          SetFence(0, 150, edges);
        }
        for (int kind = 0; kind < 5; ++kind)
          for (int32_t y : {3, 4, 97}) {
            const std::vector<uint8_t> levels = ShapedRow(kind, width, random);
            const bool before = UseRowPieces(false);
            const auto oneByOne = Emit(y, levels);
            UseRowPieces(true);
            const auto pieces = Emit(y, levels);
            UseRowPieces(before);
            ASSERT_EQ(pieces, oneByOne) << "compression " << compression << " fenced " << fenced
                                        << " width " << width << " kind " << kind << " y " << y;
            EXPECT_GE(oneByOne.size(), 2u);
          }
      }
}

// Columns and rows past 32767 are written as FormatPrint writes a 16-bit "%d": negative.
TEST(EncodeSegmentRow, SixteenBitColumnsAndRows) {
  struct Case {
    int32_t y, x0;
    std::string y_text, x_text;
  };
  const Case cases[] = {{0, 0, "0", "0"},
                        {32767, 32767, "32767", "32767"},
                        {32768, 40000, "-32768", "-25536"},
                        {65535, 65535, "-1", "-1"},
                        {9, 10, "9", "10"}};
  const std::vector<uint8_t> levels(65540, 30);
  for (const Case& c : cases) {
    EncodedRow row;
    const RowSpan span{c.x0, c.x0 + 3};
    EncodeSegmentRow(c.y, levels.data(), &span, 1, row);
    ASSERT_EQ(row.pieces, 3u);
    const std::string bytes(reinterpret_cast<const char*>(row.bytes.get()), row.used);
    const std::string expected = "\033*p" + c.y_text + "Y" + "\033*p" + c.x_text + "X" +
                                 "\033*b3W" + Bytes({30});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(row.lengths[0], 4 + c.y_text.size());
    EXPECT_EQ(row.lengths[1], 4 + c.x_text.size());
    EXPECT_EQ(row.lengths[2], 6u);
  }
}

}  // namespace
}  // namespace stamp
