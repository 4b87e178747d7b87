// The word-at-a-time finder against the pixel-at-a-time reference, fed rows straight (as the
// print path feeds it) on seeded random rasters: spans that start and end anywhere in a word,
// several to a row, rows left out (a few, and long runs that restart the covers), rows out of
// order and spans past the raster; limits below, at and above a word; every choice of workers.
// The same rows with their standing bits handed over beside the levels. And the packing of level
// bytes into words against a byte at a time, and of handed-over bits against the levels'.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jobs/fine_words.h"
#include "jobs/jobs.h"
#include "support/fine_spots.h"

namespace stamp::jobs {
namespace {

struct FedSpan {
  int32_t column;
  std::vector<uint8_t> levels;
};
struct FedRow {
  int32_t row;
  std::vector<FedSpan> spans;
};

std::vector<FedRow> RandomRaster(std::mt19937& random, int32_t width, int32_t height) {
  std::vector<FedRow> rows;
  std::bernoulli_distribution skip(0.08), longGap(0.01), flip(0.1), backwards(0.01);
  std::vector<uint8_t> line(static_cast<size_t>(width) + 40, 50);
  for (int32_t y = 0; y < height; ++y) {
    if (skip(random)) continue;
    if (longGap(random)) y += std::uniform_int_distribution<int32_t>(20, 300)(random);
    // Rows mostly like the one above, so that standing parts have some height.
    uint8_t level = line[0];
    for (uint8_t& l : line) {
      if (flip(random)) level = level == 0 ? uint8_t(1 + random() % 100) : 0;
      if (flip(random)) l = level;
    }
    FedRow row;
    row.row = backwards(random) && !rows.empty() ? rows.back().row : y;   // an old row: passed over
    // One to four spans left to right, some touching, the last now and then past the raster.
    const int spans = std::uniform_int_distribution<int>(1, 4)(random);
    int32_t at = std::uniform_int_distribution<int32_t>(0, 3)(random) == 0 ? 0 : int32_t(random() % 70);
    for (int s = 0; s < spans && at < width; ++s) {
      const int32_t room = width + 20 - at;
      const int32_t n = std::uniform_int_distribution<int32_t>(0, std::max(1, room / (spans - s)))(random);
      row.spans.push_back({at, std::vector<uint8_t>(line.begin() + at, line.begin() + std::min<int32_t>(at + n, int32_t(line.size())))});
      at += n + std::uniform_int_distribution<int32_t>(0, 2)(random) * int32_t(random() % 90);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The standing bits of a fed row as a writer of rows may hand them over: exact in the spans'
// columns, anything elsewhere (noise from `random`).
std::vector<uint64_t> StandingBits(const FedRow& row, size_t words, std::mt19937& random) {
  std::vector<uint64_t> bits(words);
  for (uint64_t& w : bits) w = uint64_t(random()) << 32 | uint64_t(random());
  for (const FedSpan& span : row.spans)
    for (size_t i = 0; i < span.levels.size(); ++i) {
      const size_t x = size_t(span.column) + i;
      if (x / 64 >= words) break;
      const uint64_t bit = uint64_t{1} << (x % 64);
      bits[x / 64] = span.levels[i] == 0 ? bits[x / 64] | bit : bits[x / 64] & ~bit;
    }
  return bits;
}

// The rows into a finder: their levels, or with withBits their standing bits beside them, the
// levels then made unlike the bits (every level 0 turned 1 and back), so that a finder that
// read the levels instead of the bits would find another raster.
std::vector<FineSpot> Feed(const std::vector<FedRow>& rows, int32_t width, int32_t height, const FineLimits& limits,
                           bool withBits = false) {
  FineFeatureFinder finder(limits);
  finder.StartRaster(width, height);
  std::mt19937 noise(width);
  const size_t words = (size_t(width) + 40 + 63) / 64;
  for (const FedRow& row : rows) {
    finder.BeginRow(row.row);
    if (withBits) {
      const std::vector<uint64_t> bits = StandingBits(row, words, noise);
      for (const FedSpan& span : row.spans) {
        std::vector<uint8_t> unlike(span.levels);
        for (uint8_t& l : unlike) l = l == 0 ? 1 : 0;
        finder.AddSpan(span.column, unlike.data(), int32_t(unlike.size()), bits.data());
      }
    } else {
      for (const FedSpan& span : row.spans)
        finder.AddSpan(span.column, span.levels.data(), int32_t(span.levels.size()));
    }
    finder.EndRow();
  }
  finder.EndRaster();
  return finder.Spots(1);
}

TEST(FineWords, FinderMatchesTheReferenceForEveryWorkerCount) {
  std::mt19937 random(20270103);
  size_t found[2] = {0, 0};
  for (int round = 0; round < 24; ++round) {
    const int32_t width = round < 18 ? std::uniform_int_distribution<int32_t>(30, 700)(random)
                                     : std::uniform_int_distribution<int32_t>(4000, 9000)(random);
    const int32_t height = std::uniform_int_distribution<int32_t>(30, round < 18 ? 260 : 60)(random);
    const std::vector<FedRow> rows = RandomRaster(random, width, height);
    for (auto [standing, gap] : {std::pair{2, 3}, {5, 7}, {13, 64}, {65, 70}, {3, 130}, {0, 11}, {10, 0}}) {
      FineLimits reference;
      reference.minStanding = standing;
      reference.minGap = gap;
      reference.cellPixels = 8 + round % 5 * 11;
      reference.reference = true;
      const std::vector<FineSpot> slow = Feed(rows, width, height, reference);
      for (auto [workers, withBits] : {std::pair{0, false}, {1, false}, {2, false}, {3, false}, {8, false},
                                       {0, true}, {3, true}}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width) + ", limits " +
                     std::to_string(standing) + " and " + std::to_string(gap) + ", workers " + std::to_string(workers) +
                     (withBits ? ", standing bits" : ""));
        FineLimits limits = reference;
        limits.reference = false;
        limits.workers = workers;
        test::ExpectSameSpots(Feed(rows, width, height, limits, withBits), slow);
      }
      for (const FineSpot& s : slow) ++found[s.kind == FineSpot::Kind::Standing ? 0 : 1];
    }
  }
  // The rasters hold plenty of both.
  EXPECT_GT(found[0], 100u);
  EXPECT_GT(found[1], 100u);
}

// A finder that is never fed, or fed no row, finds nothing and still stops its workers.
TEST(FineWords, NoRasterOrNoRowFindsNothing) {
  FineLimits limits;
  limits.minStanding = 5;
  limits.minGap = 6;
  {
    FineFeatureFinder unfed(limits);
    EXPECT_TRUE(unfed.Spots(1).empty());
  }
  FineFeatureFinder rowless(limits);
  rowless.StartRaster(500, 40);
  rowless.EndRaster();
  EXPECT_TRUE(rowless.Spots(1).empty());
  // A row beyond the raster's height is passed over, as the reader refuses it.
  FineFeatureFinder beyond(limits);
  beyond.StartRaster(100, 10);
  const std::vector<uint8_t> zeros(100, 0);
  beyond.BeginRow(12);
  beyond.AddSpan(10, zeros.data(), 1);
  beyond.EndRow();
  beyond.EndRaster();
  EXPECT_TRUE(beyond.Spots(1).empty());
}

TEST(FineWords, PackingMatchesAByteAtATime) {
  std::mt19937 random(77);
  for (int round = 0; round < 400; ++round) {
    const int32_t width = std::uniform_int_distribution<int32_t>(1, 700)(random);
    const size_t words = (size_t(width) + 63) / 64;
    std::vector<uint8_t> levels(static_cast<size_t>(width));
    const int zeroOneIn = 1 + round % 4;
    for (uint8_t& l : levels) l = random() % zeroOneIn == 0 ? 0 : uint8_t(1 + random() % 100);
    // Spans left to right, the row's words dirty beforehand.
    std::vector<uint64_t> packed(words, 0xA5A5A5A5A5A5A5A5ull), vector(words, 0), bytes(words, 0);
    std::vector<uint64_t> fromBits(words, 0x5A5A5A5A5A5A5A5Aull);
    fine::RowPacker packer, bitPacker;
    packer.Start(packed.data(), words);
    bitPacker.Start(fromBits.data(), words);
    // The row's standing bits as a writer of rows has them: exact in the spans' columns, noise
    // in the others (which must not be taken).
    std::vector<uint64_t> standing(words);
    for (uint64_t& w : standing) w = uint64_t(random()) << 32 | uint64_t(random());
    std::vector<bool> expected(size_t(width), false);
    int32_t at = int32_t(random() % 70);
    while (at < width) {
      const int32_t to = std::min<int32_t>(width, at + int32_t(random() % 200));
      packer.Span(levels.data() + at, at, to);
      for (int32_t x = at; x < to; ++x) {
        const uint64_t bit = uint64_t{1} << (x % 64);
        standing[size_t(x) / 64] = levels[size_t(x)] == 0 ? standing[size_t(x) / 64] | bit : standing[size_t(x) / 64] & ~bit;
      }
      bitPacker.SpanBits(standing.data(), at, to);
      fine::MarkZeroLevels(levels.data() + at, to - at, vector.data(), at);
      fine::MarkZeroLevelsPortable(levels.data() + at, to - at, bytes.data(), at);
      for (int32_t x = at; x < to; ++x) expected[size_t(x)] = levels[size_t(x)] == 0;
      at = to + int32_t(random() % 3 == 0 ? 0 : random() % 80);
    }
    packer.Finish();
    bitPacker.Finish();
    EXPECT_EQ(fromBits, packed) << "round " << round;
    for (int32_t x = 0; x < width; ++x) {
      const bool bit = (packed[size_t(x) / 64] >> (x % 64)) & 1;
      ASSERT_EQ(bit, expected[size_t(x)]) << "round " << round << ", column " << x;
    }
    for (size_t w = 0; w < words; ++w) {
      ASSERT_EQ(packed[w], bytes[w]) << "round " << round << ", word " << w;
      ASSERT_EQ(vector[w], bytes[w]) << "round " << round << ", word " << w;
    }
  }
}

}  // namespace
}  // namespace stamp::jobs
