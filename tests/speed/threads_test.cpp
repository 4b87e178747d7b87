// The band consumer on several threads against the painter reference: the rows cut into stripes
// of columns give every byte the single thread gives, for 1, 2, 3 and 7 threads, band heights that
// are odd or shorter than the delay, and runs of every length; raw and segment rows, with and
// without a fence. Rows watched for their standing bits get them from the stripes, the bits of
// every span column are the levels' zeros, and the fine-feature finder finds the same in the bits
// as in the levels. The painter's segment rows are written one command a WriteSpool call, the
// others' put together and handed on in one call: the recorded writes must still be the same.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "jobs/jobs.h"
#include "raster/fast_consume.h"
#include "raster/fast_kernels.h"
#include "raster/raster.h"
#include "raster/row_pieces.h"
#include "speed/consumer_fixture.h"
#include "speed/test_pages.h"
#include "support/cores.h"
#include "support/fine_spots.h"

namespace stamp::speedtest {
namespace {

constexpr int32_t kThreadCounts[] = {1, 2, 3, 7};

struct Case {
  int32_t width, height, shoulders, widening, band, run;
  PageKind kind;
  int32_t ringSize = -1;   // -1: 2D
};

// Where a random case is drawn from: the page's size, the widening, and the shoulders (no more
// than the delay allows beside the widening); bands of odd heights up to the page's, runs of any
// length or none, and any kind of page.
struct CaseRanges {
  int32_t minWidth, maxWidth, minHeight, maxHeight, maxWidening, minShoulders, maxShoulders;
};

Case RandomCase(std::mt19937& random, const CaseRanges& r) {
  auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  Case c;
  c.width = uniform(r.minWidth, r.maxWidth);
  c.height = uniform(r.minHeight, r.maxHeight);
  c.widening = uniform(0, r.maxWidening);
  c.shoulders = uniform(r.minShoulders, std::min(r.maxShoulders, kMaxDelay - c.widening));
  c.band = uniform(1, c.height) | 1;
  c.run = uniform(0, 1) == 0 ? 0 : uniform(1, c.band);
  c.kind = kAllKinds[uniform(0, int32_t(std::size(kAllKinds)) - 1)];
  return c;
}

// Segment rows of EmitRasterRow one command a write, for one scope.
struct WritesOneByOne {
  WritesOneByOne() : before(UseRowPieces(false)) {}
  ~WritesOneByOne() { UseRowPieces(before); }
  bool before;
};

// A fence for the page: a polygon of random vertices reaching past the page's edges, which may
// cross itself, or a comb of upright teeth that gives rows of more than 32 spans.
std::vector<uint8_t> MakeFence(int32_t width, int32_t height, std::mt19937& random) {
  std::vector<FenceEdge> edges;
  auto uniform = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  if (uniform(0, 3) == 0) {
    for (int32_t x = 1; x + 1 < width; x += 3)
      edges.push_back({x, -2 + x % 5, x + uniform(-1, 1), height - 1 - x % 7});
  } else {
    const int32_t n = uniform(3, 24);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t k = 0; k < n; ++k)
      points.emplace_back(uniform(-10, width + 10), uniform(-5, height + 5));
    for (int32_t k = 0; k < n; ++k) {
      auto [x0, y0] = points[size_t(k)];
      auto [x1, y1] = points[size_t((k + 1) % n)];
      if (y0 == y1) continue;
      if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
      edges.push_back({x0, y0, x1, y1});
    }
  }
  std::vector<uint8_t> table(sizeof(FenceTable) + edges.size() * sizeof(FenceEdge), 0);
  auto* fence = reinterpret_cast<FenceTable*>(table.data());
  fence->edgeCount = int32_t(edges.size());
  fence->minY = INT32_MAX;
  fence->maxY = INT32_MIN;
  fence->minX = 0;
  fence->maxX = width;
  for (size_t k = 0; k < edges.size(); ++k) {
    fence->edges[k] = edges[k];
    fence->minY = std::min(fence->minY, edges[k].y0);
    fence->maxY = std::max(fence->maxY, edges[k].y1);
  }
  return table;
}

// The consumer's setup for a case, rows in the given encoding.
speedtest::Setup SetupFor(const Case& c, int16_t compression) {
  speedtest::Setup setup;
  setup.width = c.width;
  setup.height = c.height;
  setup.shoulders = int16_t(c.shoulders);
  setup.widening = int16_t(c.widening);
  setup.power = 70;
  setup.compression = compression;
  setup.ringSize = c.ringSize;
  return setup;
}

// The device's job fenced by the fence table given (MakeFence).
void UseFence(DeviceRecord* d, const std::vector<uint8_t>& fence) {
  d->Fenced = 1;
  d->fenceBuilt = 1;
  d->fence = reinterpret_cast<FenceTable*>(const_cast<uint8_t*>(fence.data()));
}

void ExpectPainters(const Case& c, uint32_t seed) {
  std::mt19937 random(seed);
  const Page page = MakePage(c.kind, c.width, c.height, random);
  const std::vector<uint8_t> fence = MakeFence(c.width, c.height, random);
  for (int16_t compression : {int16_t(7), int16_t(1)})
    for (bool fenced : {false, true}) {
      speedtest::Setup setup = SetupFor(c, compression);
      if (fenced) setup.adjust = [&](DeviceRecord* d) { UseFence(d, fence); };
      const Feed feed = EvenBands(c.height, c.band, c.run);
      Output painter;
      {
        WritesOneByOne reference;
        painter = Consume(setup, page, feed, &ConsumeBandRowsPainter);
      }
      for (int32_t threads : kThreadCounts) {
        Threads use(threads);
        const int64_t striped = StripedRowsConsumed();
        const Output fast = Consume(setup, page, feed, &ConsumeBandRowsFast);
        EXPECT_EQ(FirstDifference(painter, fast), "")
            << threads << " threads, " << KindName(c.kind) << " " << c.width << "x" << c.height
            << " D=" << c.shoulders + c.widening << " bands of " << c.band << " runs of "
            << c.run << " compression " << compression << (fenced ? " fenced" : "")
            << " ring " << c.ringSize;
        if (threads >= kMinStripedThreads && c.shoulders + c.widening >= kMinStripedDelay) {
          EXPECT_GT(StripedRowsConsumed(), striped) << "the rows went through the stripes";
        }
      }
    }
  EXPECT_EQ(FastConsumerJobCount(), 0) << "FlushRowRing lets go of every job";
}

TEST(StripedConsumer, SameRowsForEveryThreadCount) {
  const Case cases[] = {
      {300, 120, 10, 2, 37, 0, PageKind::kText},        // odd bands, D = 12
      {301, 97, 25, 6, 13, 0, PageKind::kDiagonals},    // bands shorter than D = 31
      {517, 150, 60, 6, 150, 0, PageKind::kNoise},      // one band, D = 66
      {200, 90, 7, 1, 29, 7, PageKind::kEdges},         // runs of 7 inside bands of 29, D = 8
      {200, 90, 3, 1, 29, 7, PageKind::kEdges},         // D = 4: the single thread
      {64, 80, 70, 2, 11, 3, PageKind::kSinglePixels},  // D = 72, narrower than the reach
      {450, 60, 1, 0, 9, 0, PageKind::kFullBlack},      // D = 1: the single thread
      {333, 70, 0, 9, 23, 5, PageKind::kText},          // shoulders 0, widening 9
      {129, 40, 8, 0, 40, 1, PageKind::kFullWhite},     // rows one at a time
      {260, 130, 9, 1, 41, 0, PageKind::kNoise, 25},    // a ring of 2D + 5 rows, odd halves
      {190, 100, 8, 0, 3, 0, PageKind::kText, 17},      // 2D + 1, bands of 3
      {1500, 90, 7, 1, 90, 0, PageKind::kDiagonals},    // wide rows of long runs, D = 8
  };
  uint32_t seed = 11;
  for (const Case& c : cases) ExpectPainters(c, ++seed);
}

TEST(StripedConsumer, RandomPages) {
  std::mt19937 random(2024);
  for (int n = 0; n < 24; ++n) ExpectPainters(RandomCase(random, {1, 700, 1, 160, 6, 0, kMaxDelay}), uint32_t(n));
}

// Bands that skip rows or go back: the stripes let go and the painter carries on as it would.
TEST(StripedConsumer, UnusualBandSequences) {
  const std::vector<std::pair<int32_t, int32_t>> feeds[] = {
      {{0, 30}, {40, 70}, {70, 80}},
      {{0, 30}, {20, 50}, {50, 80}},
      {{-6, 20}, {20, 80}},
      {{0, 50}, {50, 95}},
  };
  for (const auto& bands : feeds) {
    speedtest::Setup setup;
    setup.width = 170;
    setup.height = 80;
    setup.shoulders = 9;
    setup.widening = 1;
    std::mt19937 random(5);
    const Page page = MakePage(PageKind::kText, setup.width, setup.height, random);
    Feed feed;
    feed.bands = bands;
    const Output painter = Consume(setup, page, feed, &ConsumeBandRowsPainter);
    for (int32_t threads : kThreadCounts) {
      Threads use(threads);
      EXPECT_EQ(FirstDifference(painter, Consume(setup, page, feed, &ConsumeBandRowsFast)), "")
          << threads << " threads, bands from " << bands[1].first;
    }
  }
}

TEST(StripedConsumer, StripesFollowTheThreadCount) {
  speedtest::Setup setup;
  setup.width = 640;
  setup.height = 30;
  setup.shoulders = 9;
  std::mt19937 random(1);
  const Page page = MakePage(PageKind::kNoise, setup.width, setup.height, random);
  for (int32_t threads : {3, 7}) {
    Threads use(threads);
    Consume(setup, page, EvenBands(30, 30, 0), &ConsumeBandRowsFast);
    EXPECT_EQ(LastStripeCount(), threads - 1) << "the calling thread is one of them";
  }
  {
    // Two threads draw and consume side by side; the consuming one takes the band alone.
    Threads use(2);
    const int64_t striped = StripedRowsConsumed();
    Consume(setup, page, EvenBands(30, 30, 0), &ConsumeBandRowsFast);
    EXPECT_EQ(StripedRowsConsumed(), striped);
  }
  if (const test::FewCores four(4); four.Held()) {
    Threads use(0);
    Consume(setup, page, EvenBands(30, 30, 0), &ConsumeBandRowsFast);
    EXPECT_EQ(LastStripeCount(), 2) << "the default on four cores: three threads";
  }
  {
    // A page 16 pixels across has two stripes' worth of columns, whatever the threads.
    Threads use(7);
    setup.width = 16;
    const Page narrow = MakePage(PageKind::kNoise, 16, 30, random);
    Consume(setup, narrow, EvenBands(30, 30, 0), &ConsumeBandRowsFast);
    EXPECT_EQ(LastStripeCount(), 2);
  }
}

// The default is the cores the thread may run on less the drawing thread and the threads said to
// be busy beside the consumer, as far as there are cores to spare (half of those past four), two
// at least (one draws, one consumes); a count asked for is taken as it is.
TEST(StripedConsumer, TheDefaultLeavesCoresToTheOtherBusyThreads) {
  struct Case {
    int cores;
    int32_t asked, beside, expected;
  };
  const Case cases[] = {
      {1, 0, 0, 1},  {1, 0, 2, 1},  {2, 0, 0, 2},  {2, 0, 2, 2},  {4, 0, 0, 3},  {4, 0, 2, 3},
      {6, 0, 2, 4},  {8, 0, 0, 7},  {8, 0, 1, 6},  {8, 0, 2, 5},  {8, 0, 9, 5},  {12, 0, 2, 9},
      {12, 0, 9, 7}, {4, 6, 2, 6},  {4, 1, 0, 1},
  };
  int ran = 0;
  for (const Case& c : cases) {
    const test::FewCores few(c.cores);
    if (!few.Held()) continue;
    ++ran;
    Threads use(c.asked);
    SetThreadsBesideConsumer(c.beside);
    EXPECT_EQ(ConsumerThreads(), c.expected)
        << c.cores << " cores, " << c.asked << " asked, " << c.beside << " busy beside";
  }
  SetThreadsBesideConsumer(0);
  if (ran == 0) GTEST_SKIP() << "needs a core to run on";
}

// ---- Standing bits beside the levels ----

// A watch on the rows: every row's bits against its levels, and two finders, one fed the levels,
// one the bits where the row has them.
struct BitsWatch {
  int64_t rows = 0, withBits = 0, wrongBits = 0;
  std::string firstWrong;
  jobs::FineFeatureFinder fromLevels, fromBits;
  explicit BitsWatch(const jobs::FineLimits& limits) : fromLevels(limits), fromBits(limits) {}

  static void Row(void* context, const ObservedRow& row) {
    BitsWatch& w = *static_cast<BitsWatch*>(context);
    ++w.rows;
    if (row.standing != nullptr) ++w.withBits;
    for (jobs::FineFeatureFinder* f : {&w.fromLevels, &w.fromBits}) {
      f->StartRaster(row.width, row.height);
      f->BeginRow(row.y);
    }
    for (int32_t s = 0; s < row.spanCount; ++s) {
      const RowSpan& span = row.spans[s];
      if (span.x1 <= span.x0) continue;
      w.fromLevels.AddSpan(span.x0, row.levels + span.x0, span.x1 - span.x0);
      w.fromBits.AddSpan(span.x0, row.levels + span.x0, span.x1 - span.x0, row.standing);
      if (row.standing == nullptr) continue;
      for (int32_t x = span.x0; x < span.x1; ++x) {
        const bool bit = (row.standing[x / 64] >> (x % 64)) & 1;
        if (bit != (row.levels[x] == 0) && w.wrongBits++ == 0)
          w.firstWrong = "row " + std::to_string(row.y) + " column " + std::to_string(x);
      }
    }
    w.fromLevels.EndRow();
    w.fromBits.EndRow();
  }
};

// The page consumed with the watch on its device record (asking for bits or not), against the
// painter's output; returns the spots found in the levels, having checked that the bits give
// the same ones.
size_t ExpectSameFromBits(const Case& c, uint32_t seed, bool wantsBits = true) {
  std::mt19937 random(seed);
  const Page page = MakePage(c.kind, c.width, c.height, random);
  const std::vector<uint8_t> fence = MakeFence(c.width, c.height, random);
  jobs::FineLimits limits;
  limits.minStanding = 3;
  limits.minGap = 4;
  limits.cellPixels = 5;
  limits.workers = 3;
  size_t spots = 0;
  for (int16_t compression : {int16_t(7), int16_t(1)})
    for (bool fenced : {false, true}) {
      const std::string what = KindName(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                               " D=" + std::to_string(c.shoulders + c.widening) + " bands of " +
                               std::to_string(c.band) + " compression " + std::to_string(compression) +
                               (fenced ? " fenced" : "");
      speedtest::Setup setup = SetupFor(c, compression);
      const Feed feed = EvenBands(c.height, c.band, c.run);
      DeviceRecord* watched = nullptr;
      BitsWatch* watch = nullptr;
      setup.adjust = [&](DeviceRecord* d) {
        if (fenced) UseFence(d, fence);
        if (watch != nullptr) {
          watched = d;
          ASSERT_TRUE(SetRowObserver(d, &BitsWatch::Row, watch, wantsBits));
        }
      };
      Output painter;
      {
        WritesOneByOne reference;
        painter = Consume(setup, page, feed, &ConsumeBandRowsPainter);
      }
      for (int32_t threads : kThreadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + what);
        Threads use(threads);
        BitsWatch w(limits);
        watch = &w;
        const Output fast = Consume(setup, page, feed, &ConsumeBandRowsFast);
        SetRowObserver(watched, nullptr, nullptr);
        watch = nullptr;
        EXPECT_EQ(FirstDifference(painter, fast), "") << "watched for bits, the job is the painter's";
        EXPECT_EQ(w.wrongBits, 0) << w.firstWrong;
        // Rows leave the stripes once D more are consumed; the last D rows leave at the end.
        const int32_t D = c.shoulders + c.widening;
        const bool striped = threads >= kMinStripedThreads && D >= kMinStripedDelay && c.height > D;
        if (striped && wantsBits) {
          EXPECT_GT(w.withBits, 0) << "the stripes made bits";
        } else {
          EXPECT_EQ(w.withBits, 0) << "no stripes, or none asked for: no bits";
        }
        w.fromLevels.EndRaster();
        w.fromBits.EndRaster();
        const std::vector<jobs::FineSpot> a = w.fromLevels.Spots(1);
        test::ExpectSameSpots(w.fromBits.Spots(1), a);
        spots += a.size();
      }
    }
  return spots;
}

TEST(StandingBits, TheStripesBitsAreTheLevelsZerosAndFindTheSame) {
  const Case cases[] = {
      {300, 120, 10, 2, 37, 0, PageKind::kText},        // odd bands, D = 12
      {301, 97, 25, 6, 13, 0, PageKind::kDiagonals},    // bands shorter than D = 31
      {517, 150, 60, 6, 150, 0, PageKind::kNoise},      // one band, D = 66
      {200, 90, 7, 1, 29, 7, PageKind::kEdges},         // runs of 7 inside bands of 29, D = 8
      {200, 90, 3, 1, 29, 7, PageKind::kEdges},         // D = 4: the single thread, no bits
      {64, 80, 70, 2, 11, 3, PageKind::kSinglePixels},  // D = 72, narrower than the reach
      {260, 130, 9, 1, 41, 0, PageKind::kNoise, 25},    // a ring of 2D + 5 rows, odd halves
      {1500, 90, 7, 1, 90, 0, PageKind::kDiagonals},    // wide rows, D = 8
      {131, 70, 12, 0, 23, 0, PageKind::kFullBlack},    // every level 0
  };
  uint32_t seed = 40;
  size_t spots = 0;
  for (const Case& c : cases) spots += ExpectSameFromBits(c, ++seed);
  EXPECT_GT(spots, 100u) << "the pages hold fine features to find";
}

TEST(StandingBits, RandomPagesAndThePortableKernels) {
  std::mt19937 random(77);
  for (int n = 0; n < 10; ++n) {
    const Case c = RandomCase(random, {8, 700, 20, 140, 4, kMinStripedDelay, 40});
    fast::UsePortableKernels(n % 2 == 1);
    ExpectSameFromBits(c, uint32_t(100 + n));
  }
  fast::UsePortableKernels(false);
}

TEST(StandingBits, NoneForAWatchThatDoesNotAskForThem) {
  ExpectSameFromBits({300, 120, 10, 2, 37, 0, PageKind::kText}, 9, false);
}

}  // namespace
}  // namespace stamp::speedtest
