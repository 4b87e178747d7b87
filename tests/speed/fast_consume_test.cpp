// The fast band consumer against the painter reference: every byte handed to the spooler, band
// by band, outputRow, the previous row and the wipe must be the same.
#include <gtest/gtest.h>

#include <random>

#include "raster/fast_consume.h"
#include "raster/fast_kernels.h"
#include "raster/raster.h"
#include "speed/consumer_fixture.h"
#include "speed/test_pages.h"

namespace stamp::speedtest {
namespace {

struct Case {
  Setup setup;
  PageKind kind;
  Feed feed;
  uint32_t seed;
};

std::string Describe(const Case& c) {
  std::string runs;
  return KindName(c.kind) + " " + std::to_string(c.setup.width) + "x" +
         std::to_string(c.setup.height) + " S=" + std::to_string(c.setup.shoulders) +
         " E=" + std::to_string(c.setup.widening) + " L=" + std::to_string(c.setup.power) +
         " compression " + std::to_string(c.setup.compression) + " bands of " +
         std::to_string(c.feed.bands.empty() ? 0
                                             : c.feed.bands[0].second - c.feed.bands[0].first) +
         " runs of " + std::to_string(c.feed.run) + " seed " + std::to_string(c.seed);
}

void ExpectSame(const Case& c) {
  std::mt19937 random(c.seed);
  const Page page = MakePage(c.kind, c.setup.width, c.setup.height, random);
  const Output painter = Consume(c.setup, page, c.feed, &ConsumeBandRowsPainter);
  const Output fast = Consume(c.setup, page, c.feed, &ConsumeBandRowsFast);
  const std::string difference = FirstDifference(painter, fast);
  EXPECT_EQ(difference, "") << Describe(c);
}

// A case of delay D = S + E with the rest drawn from the seed.
Case RandomCase(int32_t D, uint32_t seed) {
  std::mt19937 random(seed);
  auto uniform = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  Case c;
  c.seed = seed;
  const int32_t E = uniform(0, std::min(D, 6));
  c.setup.widening = int16_t(E);
  c.setup.shoulders = int16_t(D - E);
  c.setup.width = uniform(1, 180);
  c.setup.height = uniform(1, 150);
  const int32_t powers[] = {0, 1, 7, 20, 50, 99, 100, uniform(0, 100)};
  c.setup.power = int16_t(powers[uniform(0, 7)]);
  c.setup.compression = uniform(0, 3) == 0 ? 1 : 7;
  c.kind = kAllKinds[uniform(0, int32_t(std::size(kAllKinds)) - 1)];
  const int32_t bandChoices[] = {1, std::max(D - 1, 1), std::max(D, 1), D + 1, 2 * D + 3,
                                 uniform(1, c.setup.height), c.setup.height};
  const int32_t band = bandChoices[uniform(0, 6)];
  const int32_t run = uniform(0, 2) == 0 ? uniform(1, band) : 0;
  c.feed = EvenBands(c.setup.height, band, run);
  return c;
}

TEST(FastConsumer, MatchesThePainterForEveryDelay) {
  for (int32_t D = 0; D <= kMaxDelay; ++D)
    for (uint32_t n = 0; n < 3; ++n) ExpectSame(RandomCase(D, 1000u * uint32_t(D) + n));
}

TEST(FastConsumer, MatchesThePainterOnStructuredPages) {
  uint32_t seed = 7;
  for (PageKind kind : kAllKinds)
    for (int32_t D : {0, 1, 2, 3, 16, 31, 66, 72}) {
      struct {
        int32_t band, run;
      } feeds[] = {{100, 0}, {std::max(D, 1), 0}, {23, 5}, {1, 0}};
      for (const auto& f : feeds) {
        Case c;
        c.kind = kind;
        c.seed = ++seed;
        c.setup.width = 121;
        c.setup.height = 100;
        c.setup.widening = int16_t(std::min(D, 2));
        c.setup.shoulders = int16_t(D - c.setup.widening);
        c.setup.power = 60;
        c.feed = EvenBands(100, f.band, f.run);
        ExpectSame(c);
      }
    }
}

// The last row of each run counts as having background below; runs of every length against
// a delay of 9 put that row at every offset of the consumer's blocks.
TEST(FastConsumer, RunsOfEveryLength) {
  for (int32_t run = 1; run <= 20; ++run)
    for (PageKind kind : {PageKind::kText, PageKind::kDiagonals, PageKind::kNoise}) {
      Case c;
      c.kind = kind;
      c.seed = uint32_t(run);
      c.setup.width = 77;
      c.setup.height = 90;
      c.setup.shoulders = 7;
      c.setup.widening = 2;
      c.feed = EvenBands(90, 37, run);
      ExpectSame(c);
    }
}

TEST(FastConsumer, PortableKernelsGiveTheSameRows) {
  fast::UsePortableKernels(true);
  EXPECT_FALSE(fast::VectorKernelsActive());
  for (int32_t D : {1, 5, 17, 40, 72}) ExpectSame(RandomCase(D, 77u + uint32_t(D)));
  // Widths around the 32-pixel steps of the vector kernels.
  for (int32_t width : {31, 32, 33, 95, 129}) {
    Case c = RandomCase(12, uint32_t(width));
    c.setup.width = width;
    ExpectSame(c);
  }
  fast::UsePortableKernels(false);
}

struct FeedCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> bands;
};

// Bands that skip rows, go back, stop before the page end or reach past it: the consumer gives
// whatever the painter gives.
TEST(FastConsumer, UnusualBandSequences) {
  const FeedCase feeds[] = {
      {"skips rows", {{0, 30}, {40, 70}, {70, 80}}},
      {"goes back", {{0, 30}, {20, 50}, {50, 80}}},
      {"stops early", {{0, 30}, {30, 41}}},
      {"past the end", {{0, 50}, {50, 95}}},
      {"before the top", {{-6, 20}, {20, 80}}},
      {"empty bands", {{0, 0}, {0, 40}, {40, 40}, {40, 80}}},
  };
  for (const FeedCase& f : feeds)
    for (int32_t D : {0, 4, 13}) {
      Case c;
      c.kind = PageKind::kText;
      c.seed = 3;
      c.setup.width = 50;
      c.setup.height = 80;
      c.setup.shoulders = int16_t(D);
      c.feed.bands = f.bands;
      SCOPED_TRACE(f.name);
      ExpectSame(c);
    }
}

TEST(FastConsumer, RingLargerThanTwiceTheDelay) {
  for (int32_t D : {0, 3, 20}) {
    Case c = RandomCase(D, 5u + uint32_t(D));
    c.setup.ringSize = 2 * D + 7;
    ExpectSame(c);
  }
}

// A level table that falls with distance is not the nearest image's level: the painter does it.
TEST(FastConsumer, LevelTableThatFallsIsLeftToThePainter) {
  Case c = RandomCase(10, 99);
  c.kind = PageKind::kText;
  c.setup.adjust = [](DeviceRecord* d) {
    for (int t = 1; t < d->rowDelay; ++t) d->ProfileLevels[t] = uint8_t(40 - t);
  };
  ExpectSame(c);
}

}  // namespace
}  // namespace stamp::speedtest
