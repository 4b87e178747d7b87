// The fine-feature finder over the job of a 3 x 2 in text page at 1209 dpi with 25 mil shoulders
// (the limits stamp print uses there: 10 pixels for the standing face, 11 for the gaps), the
// word-at-a-time cover against the pixel-at-a-time reference; the job is read from memory, so the
// reader's own time (bench_jobs.cpp) is part of each figure.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "bench_support.h"
#include "jobs/jobs.h"
#include "platform/gdi/spool/spooler.h"

namespace stamp::bench {
namespace {

const std::string& TextPageJob() {
  static const std::string job = [] {
    const std::string path = BenchTempDir() + "/fine-features.prn";
    host::SetFileOutput(path);
    JobSettings settings = SettingsForDelay(31);
    settings.compression = 7;
    {
      BenchDevice dev(settings, "FILE:");
      const BitPage page = MakePage(PageKind::kText, dev.Width(), dev.Height());
      dev.Print(page);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return job;
}

void FindFineFeatures(benchmark::State& state, bool reference) {
  const std::string& job = TextPageJob();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(job.data()), job.size());
  jobs::FineLimits limits;
  limits.minStanding = 10;
  limits.minGap = 11;
  limits.cellPixels = 48;
  limits.reference = reference;
  size_t spots = 0;
  for (auto _ : state) {
    jobs::FineFeatureFinder finder(limits);
    jobs::ReadError error;
    if (!jobs::ReadJob(bytes, finder, error)) state.SkipWithError(error.Text().c_str());
    spots = finder.Spots(10).size();
    benchmark::DoNotOptimize(spots);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * job.size()));
  state.counters["spots"] = double(spots);
}
void BM_FineFeaturesWords(benchmark::State& s) { FindFineFeatures(s, false); }
void BM_FineFeaturesReference(benchmark::State& s) { FindFineFeatures(s, true); }
BENCHMARK(BM_FineFeaturesWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FineFeaturesReference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stamp::bench
