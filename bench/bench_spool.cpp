// The spooler's cost per write: raw rows of a 24 in page at 1209 dpi (29016 bytes) and the
// few-byte commands of segment-encoded rows, one call each or a row's in one call, to a
// discarding device, against plain write(2) calls.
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

// A segment row of range(0) commands of 6 bytes handed on in one call: items are the commands,
// to set against BM_SpoolWrite/6, one call a command.
void SpoolPieces(benchmark::State& state) {
  UseBenchProfile();
  const std::vector<uint32_t> lengths(size_t(state.range(0)), 6);
  const std::vector<uint8_t> bytes(lengths.size() * 6, 50);
  const int16_t job = host::OpenJob("null:", "spool bench", 0);
  for (auto _ : state)
    host::WriteSpoolPieces(job, bytes.data(), uint32_t(bytes.size()), lengths.data(), uint32_t(lengths.size()));
  host::CloseJob(job);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  state.SetItemsProcessed(int64_t(state.iterations() * lengths.size()));
}
BENCHMARK(SpoolPieces)->Name("BM_SpoolWritePieces")->Arg(2000);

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
