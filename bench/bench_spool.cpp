// The spooler's cost per write: raw rows of a 24 in page at 1209 dpi (29016 bytes) and the
// few-byte commands of segment-encoded rows, to a discarding device, against plain write(2) calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "bench_support.h"
#include "host/spool.h"

namespace stamp::bench {
namespace {

void SpoolWrites(benchmark::State& state) {
  UseBenchProfile();
  const std::vector<uint8_t> bytes(size_t(state.range(0)), 50);
  const int16_t job = host::OpenJob("null:", "spool bench", 0);
  for (auto _ : state) host::WriteSpool(job, bytes.data(), uint32_t(bytes.size()));
  host::CloseJob(job);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(SpoolWrites)->Name("BM_SpoolWrite")->Arg(6)->Arg(29016);

// The same bytes handed to the destination with one write(2) each: the floor for large writes.
void DirectWrites(benchmark::State& state) {
  const std::vector<uint8_t> bytes(size_t(state.range(0)), 50);
  const int fd = ::open(DiscardPath(), O_WRONLY);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(DirectWrites)->Name("BM_WriteSyscall")->Arg(29016);

}  // namespace
}  // namespace stamp::bench
