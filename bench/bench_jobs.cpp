// The job reader (src/jobs) over jobs the driver wrote: a 3 x 2 in text page at 1209 dpi with
// 25 mil shoulders, raw rows and segment-encoded rows, read from memory.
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

// Prints the text page through the driver to a file and returns the file's bytes. Each compression
// gets its own file name, so the raw and the segment job do not overwrite each other.
std::string JobOfTextPage(int16_t compression) {
  const std::string path = BenchTempDir() + "/reader-" + std::to_string(compression) + ".prn";
  host::SetFileOutput(path);
  JobSettings settings = SettingsForDelay(31);
  settings.compression = compression;
  {
    // The block ends the device, and with it DISABLE has run, before the file is opened for
    // reading.
    BenchDevice dev(settings, "FILE:");
    const BitPage page = MakePage(PageKind::kText, dev.Width(), dev.Height());
    dev.Print(page);
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds up the spans of the rows, not their pixels: a row in three spans adds 3 to levels. The sum
// gives the loop a result to keep.
class CountingVisitor : public jobs::JobVisitor {
 public:
  void OnRow(const jobs::RasterRow& row) override { levels += row.spans.size(); }
  size_t levels = 0;
};

void ReadJob(benchmark::State& state, int16_t compression) {
  // The job is printed on the first call for a compression and reused when the library calls the
  // benchmark again. The value is the index, so it must stay within 0 to 7.
  static std::string jobs[8];
  std::string& job = jobs[compression];
  if (job.empty()) job = JobOfTextPage(compression);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(job.data()), job.size());
  for (auto _ : state) {
    CountingVisitor visitor;
    jobs::ReadError error;
    if (!jobs::ReadJob(bytes, visitor, error)) state.SkipWithError(error.Text().c_str());
    benchmark::DoNotOptimize(visitor.levels);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * job.size()));
  state.counters["job_bytes"] = double(job.size());
}
void BM_ReadJobRaw(benchmark::State& s) { ReadJob(s, 7); }
void BM_ReadJobSegments(benchmark::State& s) { ReadJob(s, 1); }
BENCHMARK(BM_ReadJobRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJobSegments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stamp::bench
