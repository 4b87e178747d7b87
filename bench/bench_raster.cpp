// Stage benchmarks of the raster pass: band consumption (painter reference against the fast
// consumer) at D = 1, 16, 31 and 66 on a text page and on a page of diagonal strokes, the
// memcpy of one byte a pixel they compare with, and row encoding, raw and segment.
//
// A consumption run is a whole job through the entry points: STARTDOC, the band loop (each band
// copied in from the page, one bit a pixel), ENDDOC, written to /dev/null; ENABLE and DISABLE
// stay outside the timing. "ns_per_pixel" is
// the time of one job over the page's pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "driver/entry.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"
#include "raster/row_pieces.h"

namespace stamp::bench {
namespace {

const BitPage& CachedPage(PageKind kind, int32_t width, int32_t height) {
  static std::map<std::tuple<int, int32_t, int32_t>, std::unique_ptr<BitPage>> pages;
  auto& slot = pages[{int(kind), width, height}];
  if (slot == nullptr) slot = std::make_unique<BitPage>(MakePage(kind, width, height));
  return *slot;
}

void PixelCounters(benchmark::State& state, double pixels) {
  state.SetItemsProcessed(int64_t(state.iterations() * pixels));
  state.counters["ns_per_pixel"] = benchmark::Counter(
      pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Consume(benchmark::State& state, ConsumeBandRowsFn consumer, PageKind kind) {
  const int32_t delay = int32_t(state.range(0));
  BenchDevice dev(SettingsForDelay(delay));
  if (dev.device()->shoulderRows + dev.device()->StampBits != delay) {
    state.SkipWithError("the settings give another delay");
    return;
  }
  const BitPage& page = CachedPage(kind, dev.Width(), dev.Height());
  const ConsumeBandRowsFn previous = SelectConsumeBandRows(consumer);
  for (auto _ : state) {
    // A device record serves one page: each job gets its own (enabled outside the timing).
    state.PauseTiming();
    auto job = std::make_unique<BenchDevice>(SettingsForDelay(delay));
    state.ResumeTiming();
    if (!job->Print(page)) state.SkipWithError("the job failed");
    state.PauseTiming();
    job.reset();
    state.ResumeTiming();
  }
  SelectConsumeBandRows(previous);
  PixelCounters(state, double(dev.Width()) * dev.Height());
  state.counters["black_share"] = page.BlackShare();
}

void BM_ConsumePainterText(benchmark::State& s) { Consume(s, &ConsumeBandRowsPainter, PageKind::kText); }
void BM_ConsumeFastText(benchmark::State& s) { Consume(s, &ConsumeBandRowsFast, PageKind::kText); }
void BM_ConsumePainterDiagonals(benchmark::State& s) {
  Consume(s, &ConsumeBandRowsPainter, PageKind::kDiagonals);
}
void BM_ConsumeFastDiagonals(benchmark::State& s) {
  Consume(s, &ConsumeBandRowsFast, PageKind::kDiagonals);
}
BENCHMARK(BM_ConsumePainterText)->Arg(1)->Arg(16)->Arg(31)->Arg(66)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsumeFastText)->Arg(1)->Arg(16)->Arg(31)->Arg(66)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsumePainterDiagonals)->Arg(1)->Arg(16)->Arg(31)->Arg(66)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsumeFastDiagonals)->Arg(1)->Arg(16)->Arg(31)->Arg(66)->Unit(benchmark::kMillisecond);

// The yardstick: one byte a pixel of the same page copied once.
void BM_MemcpyPixels(benchmark::State& state) {
  BenchDevice dev(SettingsForDelay(1));
  const size_t bytes = size_t(dev.Width()) * size_t(dev.Height());
  std::vector<uint8_t> from(bytes, 50), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  PixelCounters(state, double(bytes));
}
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond);

// One row of shoulder levels (image, ramps, full background) written again and again.
void EmitRows(benchmark::State& state, int16_t compression) {
  JobSettings settings = SettingsForDelay(31);
  settings.compression = compression;
  BenchDevice dev(settings);
  DeviceRecord* d = dev.device();
  if (CONTROL(d, 10, "rows", nullptr) != 1) {
    state.SkipWithError("STARTDOC failed");
    return;
  }
  const int32_t W = uint16_t(d->bandWidth);
  uint8_t* row = RingRow(d, 0);
  for (int32_t x = 0; x < W; ++x) {
    const int32_t phase = x % 240;   // a 24-pixel stroke with 31-pixel shoulders either side
    row[x] = phase < 24 ? 0 : phase < 55 ? uint8_t(16 + (phase - 24) * 2) : phase < 209 ? 80
                                                                     : uint8_t(16 + (240 - phase) * 2);
  }
  d->outputRow = 0;
  const bool pieces = UseRowPieces(state.range(0) != 0);
  for (auto _ : state) EmitRasterRow(d);
  UseRowPieces(pieces);
  if (compression != 7) {
    // The row's segments, to compare with the 44 million of the benchmark design.
    EncodedRow row;
    const RowSpan span{0, W};
    EncodeSegmentRow(0, RingRow(d, 0), &span, 1, row);
    state.counters["writes_per_row"] = double(row.pieces);
  }
  CONTROL(d, 2, nullptr, nullptr);   // ABORTDOC
  PixelCounters(state, double(W));
}
// Arg 1: a segment row put together and handed on in one call; 0: one WriteSpool call a command.
void BM_EmitRowRaw(benchmark::State& s) { EmitRows(s, 7); }
void BM_EmitRowSegments(benchmark::State& s) { EmitRows(s, 1); }
BENCHMARK(BM_EmitRowRaw)->Arg(1);
BENCHMARK(BM_EmitRowSegments)->Arg(0)->Arg(1);

// The segment encoder alone, no spooler: Arg 0 the row above (strokes with their shoulders), 1 a
// row of flats and ramps of 2 to 26 columns (14 on average, as the benchmark design's 44 million
// segments over its 631 million pixels).
void BM_EncodeSegmentRow(benchmark::State& state) {
  JobSettings settings = SettingsForDelay(31);
  BenchDevice dev(settings);
  DeviceRecord* d = dev.device();
  const int32_t W = uint16_t(d->bandWidth);
  std::vector<uint8_t> levels(static_cast<size_t>(W));
  uint32_t random = 12345;
  int32_t level = 40, left = 0, step = 0;
  for (int32_t x = 0; x < W; ++x) {
    if (state.range(0) == 0) {
      const int32_t phase = x % 240;
      levels[size_t(x)] = phase < 24 ? 0 : phase < 55 ? uint8_t(16 + (phase - 24) * 2)
                                     : phase < 209    ? 80
                                                      : uint8_t(16 + (240 - phase) * 2);
      continue;
    }
    if (left == 0) {
      random = random * 1664525u + 1013904223u;
      left = 2 + int32_t((random >> 8) % 25);
      step = int32_t((random >> 4) % 3) - 1;   // flat, rising or falling
    }
    level = std::clamp(level + step, 0, 100);
    levels[size_t(x)] = uint8_t(level);
    --left;
  }
  EncodedRow row;
  const RowSpan span{0, W};
  for (auto _ : state) {
    EncodeSegmentRow(0, levels.data(), &span, 1, row);
    benchmark::DoNotOptimize(row.bytes.get());
    benchmark::ClobberMemory();
  }
  state.counters["writes_per_row"] = double(row.pieces);
  state.counters["ns_per_write"] = benchmark::Counter(
      double(row.pieces) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  PixelCounters(state, double(W));
}
BENCHMARK(BM_EncodeSegmentRow)->Arg(0)->Arg(1);

// Fenced raw rows: the spans of each row from the fence's edges. The fence is a regular polygon
// of range(0) edges inscribed in the page (4: a diamond).
void BM_EmitFencedRow(benchmark::State& state) {
  BenchDevice dev(SettingsForDelay(31));
  DeviceRecord* d = dev.device();
  if (CONTROL(d, 10, "rows", nullptr) != 1) {
    state.SkipWithError("STARTDOC failed");
    return;
  }
  const int32_t edges = int32_t(state.range(0));
  std::vector<uint8_t> block(sizeof(FenceTable) + size_t(edges) * sizeof(FenceEdge));
  auto* fence = reinterpret_cast<FenceTable*>(block.data());
  const double cx = d->pixelsAcross / 2.0, cy = d->pixelsDown / 2.0;
  const double r = std::min(cx, cy) - 2;
  int32_t n = 0;
  for (int32_t k = 0; k < edges; ++k) {
    const double a0 = 2 * 3.14159265358979 * k / edges, a1 = 2 * 3.14159265358979 * (k + 1) / edges;
    int32_t x0 = int32_t(cx + r * std::cos(a0)), y0 = int32_t(cy + r * std::sin(a0));
    int32_t x1 = int32_t(cx + r * std::cos(a1)), y1 = int32_t(cy + r * std::sin(a1));
    if (y0 == y1) continue;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    fence->edges[n++] = FenceEdge{x0, y0, x1, y1};
  }
  fence->edgeCount = n;
  fence->minY = int32_t(cy - r) + 1;
  fence->maxY = int32_t(cy + r) - 1;
  fence->minX = int32_t(cx - r);
  fence->maxX = int32_t(cx + r);
  FenceTable* const saved = d->fence;
  d->fence = fence;
  d->fenceBuilt = 1;
  d->Fenced = 1;
  std::memset(RingRow(d, 0), 50, size_t(uint16_t(d->bandWidth)));
  const int32_t rows = fence->maxY - fence->minY + 1;
  int32_t y = 0;
  for (auto _ : state) {
    d->outputRow = fence->minY + y;   // rows of the ring all hold the same levels
    if (++y == rows) y = 0;
    EmitRasterRow(d);
  }
  d->fence = saved;
  d->fenceBuilt = 0;
  CONTROL(d, 2, nullptr, nullptr);   // ABORTDOC
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EmitFencedRow)->Arg(4)->Arg(64)->Arg(512);

}  // namespace
}  // namespace stamp::bench
