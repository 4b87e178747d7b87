// The DIB engine filling a one-mebibyte band: polygons, ellipses, text and block transfers,
// each reported in band pixels per second, beside memset of the same bytes as the floor.
//
// The band is laid out as the driver lays out its own: 8192 pixels a row (1024 bytes), 1024
// rows, in 64 KiB segments of 64 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/dib.h"
#include "host/types.h"

namespace {

constexpr int kWidth = 8192, kRows = 1024, kRowBytes = kWidth / 8;
constexpr double kBandPixels = double(kWidth) * kRows;

struct Band {
  std::vector<uint8_t> memory = std::vector<uint8_t>(size_t(kRowBytes) * kRows, 0xFF);
  host::BITMAP bitmap{};
  Band() {
    bitmap.bmWidth = kWidth;
    bitmap.bmHeight = kRows;
    bitmap.bmWidthBytes = kRowBytes;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 1;
    bitmap.bmBits = memory.data();
    bitmap.bmWidthPlanes = uint32_t(memory.size());
    bitmap.bmSegmentIndex = host::kHugeSelectorIncrement;
    bitmap.bmScanSegment = int16_t(host::kSegmentBytes / kRowBytes);
    bitmap.bmFillBytes = 0;
  }
};

template <class Logical>
std::vector<uint64_t> Realize(int16_t style, const Logical& logical) {
  const int16_t size = host::DMREALIZEOBJECT(nullptr, style, &logical, nullptr, nullptr);
  std::vector<uint64_t> object(size_t(size + 7) / 8);
  host::DMREALIZEOBJECT(nullptr, style, &logical, object.data(), nullptr);
  return object;
}

host::DRAWMODE Mode(int16_t rop2) {
  host::DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = host::TRANSPARENT;
  host::DMCOLORINFO(nullptr, 0xFFFFFF, &m.bkColor);
  host::DMCOLORINFO(nullptr, 0x000000, &m.TextColor);
  return m;
}

void PerBandPixel(benchmark::State& state) {
  state.counters["pixels/s"] =
      benchmark::Counter(kBandPixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A grid of five-pointed stars over the whole band, 32 x 8 cells of 256 x 128 pixels, each
// star filling its cell, with a dithered grey brush and a thin pen.
void BM_DibPolygons(benchmark::State& state) {
  Band band;
  host::LOGBRUSH lb{host::BS_SOLID, host::Rgb(100, 100, 100), 0, nullptr};
  host::LOGPEN lp{host::PS_SOLID, {1, 0}, 0};
  const auto brush = Realize(host::OBJ_BRUSH, lb);
  const auto pen = Realize(host::OBJ_PEN, lp);
  const auto mode = Mode(host::R2_COPYPEN);
  std::vector<std::vector<host::POINT>> stars;
  for (int cy = 0; cy < 8; ++cy)
    for (int cx = 0; cx < 32; ++cx) {
      std::vector<host::POINT> star;
      for (int k = 0; k < 5; ++k) {
        const double a = (-90.0 + 144.0 * k) * M_PI / 180.0;
        star.push_back({int16_t(cx * 256 + 128 + std::lround(127 * std::cos(a))),
                        int16_t(cy * 128 + 64 + std::lround(63 * std::sin(a)))});
      }
      stars.push_back(star);
    }
  for (auto _ : state) {
    for (auto& star : stars)
      host::DMOUTPUT(&band.bitmap, host::OS_WINDPOLYGON, 5, star.data(), pen.data(), brush.data(),
                     &mode, nullptr);
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
}
BENCHMARK(BM_DibPolygons)->Unit(benchmark::kMillisecond);

// One rectangle polygon over the whole band: the span filler alone.
void BM_DibBandFill(benchmark::State& state) {
  Band band;
  host::LOGBRUSH lb{host::BS_HATCHED, 0, host::HS_DIAGCROSS, nullptr};
  const auto brush = Realize(host::OBJ_BRUSH, lb);
  const auto mode = Mode(host::R2_XORPEN);
  host::POINT box[4] = {{0, 0}, {kWidth, 0}, {kWidth, kRows}, {0, kRows}};
  for (auto _ : state) {
    host::DMOUTPUT(&band.bitmap, host::OS_ALTPOLYGON, 4, box, nullptr, brush.data(), &mode,
                   nullptr);
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
}
BENCHMARK(BM_DibBandFill)->Unit(benchmark::kMillisecond);

// Ellipses with a wide pen: 16 x 4 boxes of 512 x 256 pixels.
void BM_DibEllipses(benchmark::State& state) {
  Band band;
  host::LOGBRUSH lb{host::BS_SOLID, host::Rgb(180, 180, 180), 0, nullptr};
  host::LOGPEN lp{host::PS_SOLID, {9, 0}, 0};
  const auto brush = Realize(host::OBJ_BRUSH, lb);
  const auto pen = Realize(host::OBJ_PEN, lp);
  const auto mode = Mode(host::R2_COPYPEN);
  for (auto _ : state) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) {
        host::POINT box[2] = {{int16_t(x * 512 + 8), int16_t(y * 256 + 8)},
                              {int16_t(x * 512 + 504), int16_t(y * 256 + 248)}};
        host::DMOUTPUT(&band.bitmap, host::OS_ELLIPSE, 2, box, pen.data(), brush.data(), &mode,
                       nullptr);
      }
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
}
BENCHMARK(BM_DibEllipses)->Unit(benchmark::kMillisecond);

// The band filled with lines of text: 64-pixel type, 13 lines of 8192 pixels.
void BM_DibText(benchmark::State& state) {
  Band band;
  host::LOGFONT lf{};
  lf.lfHeight = -64;
  lf.lfWeight = 400;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  const auto font = Realize(host::OBJ_FONT, lf);
  const auto mode = Mode(host::R2_COPYPEN);
  std::string line;
  while (line.size() < 220) line += "The quick brown fox jumps over the lazy dog 0123456789. ";
  int64_t glyphs = 0;
  for (auto _ : state) {
    for (int row = 0; row + 78 <= kRows; row += 78) {
      host::DMEXTTEXTOUT(&band.bitmap, 0, int16_t(row), nullptr, line.data(), int16_t(line.size()),
                         font.data(), &mode, nullptr, nullptr, nullptr, 0);
      glyphs += int64_t(line.size());
    }
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
  host::DMREALIZEOBJECT(nullptr, -host::OBJ_FONT, font.data(), nullptr, nullptr);
}
BENCHMARK(BM_DibText)->Unit(benchmark::kMillisecond);

// A whole-band transfer with a source at a bit offset, and the floor: memset of the band.
void BM_DibBitBlt(benchmark::State& state) {
  Band band, source;
  for (auto _ : state) {
    host::DMBITBLT(&band.bitmap, 3, 0, &source.bitmap, 0, 0, kWidth, kRows, host::SRCINVERT,
                   nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
}
BENCHMARK(BM_DibBitBlt)->Unit(benchmark::kMillisecond);

void BM_MemsetBand(benchmark::State& state) {
  Band band;
  int v = 0;
  for (auto _ : state) {
    std::memset(band.memory.data(), (v++ & 1) ? 0x00 : 0xFF, band.memory.size());
    benchmark::ClobberMemory();
  }
  PerBandPixel(state);
}
BENCHMARK(BM_MemsetBand)->Unit(benchmark::kMillisecond);

}  // namespace
