// Segment runs: the vector search for a run's end against the plain loop, on rows of every
// shape and length around its 32-level steps, and the segment command's count.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/segment_runs.h"

namespace stamp {
namespace {

// Rows of levels: long flats, ramps up and down, noise, and levels above 127 (never written by
// the shoulders, but the search must not read them as negative).
std::vector<uint8_t> MakeRow(int kind, int32_t n, std::mt19937& random) {
  std::vector<uint8_t> row(static_cast<size_t>(n));
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int level = uniform(0, 255);
  for (int32_t x = 0; x < n; ++x) {
    switch (kind) {
      case 0:   // runs of a random kind and length
        if (uniform(0, 40) == 0) level = uniform(0, 255);
        else if (x % 50 < 20) level = std::min(level + 1, 255);
        else if (x % 50 < 30) level = std::max(level - 1, 0);
        break;
      case 1: level = uniform(0, 3) == 0 ? uniform(0, 255) : level; break;
      case 2: level = uniform(0, 255); break;
      default: level = (x / 37) % 2 == 0 ? 120 + x % 20 : 140 - x % 25; break;
    }
    row[size_t(x)] = uint8_t(level);
  }
  return row;
}

TEST(SegmentRuns, VectorSearchEndsWhereThePlainLoopEnds) {
  std::mt19937 random(17);
  for (int kind = 0; kind < 4; ++kind)
    for (int32_t n : {2, 3, 31, 32, 33, 34, 63, 64, 65, 66, 97, 300, 1000}) {
      const std::vector<uint8_t> row = MakeRow(kind, n, random);
      for (int32_t start = 0; start + 1 < n; ++start)
        ASSERT_EQ(RunEnd(row.data(), start, n), RunEndPortable(row.data(), start, n))
            << "kind " << kind << " length " << n << " start " << start;
    }
}

TEST(SegmentRuns, LongRunsOfEachKind) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    int32_t end;
  };
  std::vector<uint8_t> flat(100, 80), rising(100), falling(100), flatThenUp(100, 5);
  for (int x = 0; x < 100; ++x) {
    rising[size_t(x)] = uint8_t(x * 2);
    falling[size_t(x)] = uint8_t(250 - 2 * x);
  }
  flatThenUp[70] = 6;   // the flat run ends at 69: 69 -> 70 rises
  const Case cases[] = {{"flat", flat, 99}, {"rising", rising, 99}, {"falling", falling, 99},
                        {"flat then a step up", flatThenUp, 69}};
  for (const Case& c : cases) EXPECT_EQ(RunEnd(c.row.data(), 0, 100), c.end) << c.name;
}

TEST(SegmentRuns, SegmentCountIsTheDecimalOfItsLastSevenDigits) {
  for (uint32_t count : {0u, 1u, 9u, 10u, 99u, 100u, 1000u, 29016u, 999999u, 1000000u, 9999999u,
                         10000000u, 10000007u, 123456789u, 4294967295u}) {
    char buffer[16] = {'\033', '*', 'b'};
    const int n = WriteSegment(buffer, count, 0x85, 9);
    const std::string expected = "\033*b" + std::to_string(count % 10000000u) + "W\x85\x09";
    EXPECT_EQ(std::string(buffer, size_t(n)), expected) << count;
  }
  char buffer[16] = {'\033', '*', 'b'};
  EXPECT_EQ(std::string(buffer, size_t(WriteSegment(buffer, 12, 50, 0))), "\033*b12W2");
}

}  // namespace
}  // namespace stamp
