// The readers' new stages alone: style sheet matching over a drawing program's document, grey
// images made black and white by threshold, glyph advances and outlines of text on a path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "pages/pages.h"
#include "pages/svg_internal.h"
#include "platform/gdi/dib/dib_engine.h"

namespace {

// A document as editors write them: a sheet of `rules` classes, and groups of shapes each of a
// class or two.
void BM_StyleSheetMatching(benchmark::State& state) {
  const int rules = int(state.range(0));
  std::string css;
  for (int i = 0; i < rules; ++i) css += ".fil" + std::to_string(i) + "{fill:#000} g .str" + std::to_string(i) + "{stroke:#000}\n";
  std::string body;
  for (int i = 0; i < 5000; ++i)
    body += "<g><path class=\"fil" + std::to_string(i % rules) + " str" + std::to_string((i * 7) % rules) + "\"/></g>";
  pugi::xml_document doc;
  const std::string svg = "<svg><style>" + css + "</style>" + body + "</svg>";
  doc.load_string(svg.c_str());
  std::vector<pugi::xml_node> paths;
  for (pugi::xpath_node n : doc.select_nodes("//path")) paths.push_back(n.node());
  for (auto _ : state) {
    stamp::pages::svg::StyleSheet sheet;
    sheet.Collect(doc.document_element());
    size_t matched = 0;
    for (const pugi::xml_node& p : paths) matched += sheet.MatchingRules(p).size();
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
}
BENCHMARK(BM_StyleSheetMatching)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// A 4000 x 4000 grey picture (an 8-bit bitmap, as the readers make them) thresholded.
void BM_ThresholdImage(benchmark::State& state) {
  const int side = 4000;
  auto dib = std::make_shared<host::dc::DibData>();
  host::BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = hd.biHeight = side;
  hd.biPlanes = 1;
  hd.biBitCount = 8;
  hd.biClrUsed = 256;
  dib->info.resize(sizeof hd + 1024);
  std::memcpy(dib->info.data(), &hd, sizeof hd);
  for (int i = 0; i < 256; ++i) std::memset(dib->info.data() + sizeof hd + 4 * i, i, 3);
  dib->bits.resize(size_t(side) * side);
  for (size_t i = 0; i < dib->bits.size(); ++i) dib->bits[i] = uint8_t((i * 2654435761u) >> 24);
  const stamp::pages::ImageRule rule;
  for (auto _ : state) benchmark::DoNotOptimize(stamp::pages::ToEngraving(dib, rule));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dib->bits.size()));
}
BENCHMARK(BM_ThresholdImage)->Unit(benchmark::kMillisecond);

// The advances and outlines of a seal's ring text, as text on a path asks for them.
void BM_GlyphOutlines(benchmark::State& state) {
  const std::string text = "ACME STAMPS GMBH BERLIN 2026";
  std::vector<uint32_t> cps(text.begin(), text.end());
  for (auto _ : state) {
    std::vector<double> advances;
    host::dib::GlyphAdvances("Liberation Sans", 700, false, cps, advances);
    size_t points = 0;
    for (uint32_t cp : cps) {
      std::vector<std::vector<host::dib::OutlinePoint>> contours;
      host::dib::GlyphOutline("Liberation Sans", 700, false, cp, 0.002, contours);
      for (const auto& c : contours) points += c.size();
    }
    benchmark::DoNotOptimize(points);
  }
}
BENCHMARK(BM_GlyphOutlines)->Unit(benchmark::kMicrosecond);

}  // namespace
