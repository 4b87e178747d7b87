// Band consumers side by side: one page, fed band by band and run by run to a consumer on a
// fresh device record, with everything the consumer hands on recorded.
//
//   speedtest::Setup setup{.width = 90, .height = 60, .shoulders = 5, .widening = 1};
//   speedtest::Page page = speedtest::BlankPage(90, 60);
//   page.SetBlack(10, 20);
//   auto feed = speedtest::EvenBands(60, 16, 7);     // bands of 16 rows, runs of 7
//   EXPECT_EQ(speedtest::Consume(setup, page, feed, &ConsumeBandRowsPainter),
//             speedtest::Consume(setup, page, feed, &ConsumeBandRowsFast));
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "raster/fast_consume.h"
#include "raster/raster.h"

namespace stamp::speedtest {

struct Setup {
  int32_t width = 64;
  int32_t height = 48;
  int16_t power = 50;        // L
  int16_t shoulders = 0;     // S in rows
  int16_t widening = 0;      // E
  int16_t compression = 7;
  int32_t ringSize = -1;     // -1: 2 (S + E)
  // Runs after BuildShoulderProfile, to change the record as a test needs.
  std::function<void(DeviceRecord*)> adjust;
};

// Band bitmap rows in page order, rowBytes each, set bit white (background).
struct Page {
  int32_t width = 0, height = 0, rowBytes = 0;
  std::vector<uint8_t> bits;

  uint8_t* Row(int32_t y) { return bits.data() + size_t(y) * size_t(rowBytes); }
  void SetBlack(int32_t x, int32_t y);
  bool IsBlack(int32_t x, int32_t y) const;
};
Page BlankPage(int32_t width, int32_t height);

// The rows handed over: bands [top, bottom), each in runs of at most run rows (0: one run), as
// FlushBand hands over the 64 KiB segments of a band.
struct Feed {
  std::vector<std::pair<int32_t, int32_t>> bands;
  int32_t run = 0;
};
Feed EvenBands(int32_t height, int32_t bandRows, int32_t run);

// What a consumer handed on, in order: for every band one entry holding the WriteSpool calls it
// caused, then outputRow, the previous-row buffer and whether the rows were wiped white; a last
// entry holds the writes of FlushRowRing.
using Output = std::vector<std::vector<std::string>>;
Output Consume(const Setup& setup, const Page& page, const Feed& feed,
               ConsumeBandRowsFn consumer);

// The first difference of two outputs in words ("" when they are equal).
std::string FirstDifference(const Output& expected, const Output& actual);
// The first byte at which two jobs differ: the shorter one's length when it is the other's start.
size_t FirstDifferentByte(const std::string& a, const std::string& b);

// The consumer's threads for one scope (SetConsumerThreads; the default afterwards).
struct Threads {
  explicit Threads(int32_t n) { SetConsumerThreads(n); }
  ~Threads() { SetConsumerThreads(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

}  // namespace stamp::speedtest
