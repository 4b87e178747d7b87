// The band consumer on several threads: the page's columns are cut into stripes, one state of
// the fast consumer each, and each stripe sees D columns on either side of its own:
//
//   columns   0        x1        x2             W
//             [ own   ][ own    ][ own   ]
//   stripe 1  [.......|...]                       sees [0, x1 + D), writes [0, x1)
//   stripe 2        [...|........|...]            sees [x1 - D', x2 + D), writes [x1, x2)
//
// A level depends on the image within D - 1 columns and rows of its pixel, so each stripe's
// own columns come out as the whole page's (D' is D rounded up to a byte, so a stripe starts on
// a byte of the band). A band goes in chunks of as many rows as the RowRing holds; in a chunk
// each stripe runs through the rows on a worker of its own, and the calling thread follows
// behind them: once every stripe has consumed row i it wipes row i and hands row i - D, whose
// levels the stripes have just written into its RowRing row, to EmitRasterRow, in order.
// Within a chunk no stripe can overtake the rows being handed on by a whole ring, so the
// stripes never wait for the calling thread there; the threads meet once a chunk:
//
//   stripe 1 ........ row i+12 ─┐
//   stripe 2 ........ row i+3   ├─ every stripe past row i: wipe row i, emit row i - D
//   stripe 3 ........ row i+1  ─┘
//
// With N threads (3 or more) there are N - 1 stripes (the calling thread is the Nth); with two
// the band is consumed by the calling thread alone (the flusher, while the next band is drawn: one
// stripe beside the writing thread gained nothing over it), and delays below kMinStripedDelay stay
// on one thread. Segment-encoded rows take chunks of half the ring instead, so that they can be
// encoded on every thread while the next chunk is consumed (see ConsumeEncodingRows).
//
// Memory: the band and the RowRing as before, and each stripe's own distance rows; for segment
// rows also a buffer for each row of half the ring.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "host/types.h"
#include "raster/fast_consume.h"
#include "raster/fast_state.h"
#include "raster/raster.h"
#include "raster/row_pieces.h"
#include "raster/spin_wait.h"
#include "raster/stripe_pool.h"

namespace stamp {
namespace {

std::atomic<int32_t> gThreads{0};
std::atomic<int32_t> gBeside{0};
std::atomic<int64_t> gStripedRows{0};
std::atomic<int32_t> gLastStripes{0};

// How long a watch lasts before it sleeps: a few rows' work of a stripe or of the writing thread.
constexpr std::chrono::microseconds kWatch{50};

// Waits until value reaches target: watches it for a while, then sleeps on it. Counters are
// announced (notified) only every few rows, so a sleeper is woken a few times a band, not for
// every row.
void AwaitAtLeast(const std::atomic<int32_t>& value, int32_t target) {
  if (fast::WatchFor([&] { return value.load(std::memory_order_acquire) >= target; }, kWatch)) return;
  for (;;) {
    const int32_t seen = value.load(std::memory_order_acquire);
    if (seen >= target) return;
    value.wait(seen);
  }
}

// Sets a counter; wakes its sleepers when it reaches a multiple of step or last.
void Announce(std::atomic<int32_t>& value, int32_t to, int32_t step, int32_t last) {
  value.store(to, std::memory_order_release);
  if (to % step == 0 || to == last) value.notify_all();
}

// How long the stripe pool's threads watch for the next batch: several chunks' worth where every
// thread of the print has a core, a few rows' worth where they share cores.
constexpr std::chrono::microseconds kPoolWatchSpare{300};
constexpr std::chrono::microseconds kPoolWatchShared{40};

// The cores this process may run on (taskset, a container's share), else all the hardware's.
int32_t ProcessCores() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return std::max<int32_t>(1, int32_t(std::thread::hardware_concurrency()));
}

// Narrowest stripe of own columns worth a state of its own (a byte of the band, so that a stripe
// starts on a byte).
constexpr int32_t kMinStripe = 8;

inline uint8_t PadMask(int32_t b, int32_t width) {
  const int32_t firstPixel = 8 * b;
  if (firstPixel >= width) return 0xFF;
  if (firstPixel + 8 <= width) return 0;
  return uint8_t(0xFF >> (width - firstPixel));
}

// Page row i, row i - first of the band, once every stripe has consumed it: the page's last row
// (end - 1) is kept as the previous row, and the band row is left white for the next band.
void WipeConsumedRow(DeviceRecord* device, const BandRows& rows, int32_t first, int32_t i, int32_t end,
                     int32_t width) {
  uint8_t* row = rows.Row(i - first);
  const int32_t rowBytes = device->rowBytes;
  if (i + 1 == end)
    for (int32_t b = 0; b < rowBytes; ++b) device->previousRow[b] = uint8_t(row[b] | PadMask(b, width));
  std::memset(row, 0xFF, size_t(rowBytes));
}

// Segment rows on their way out: the rows that left in one chunk, their spans found by the
// calling thread, encoded by whichever thread takes them, written by the calling thread in order.
struct PendingRow {
  int32_t count = -1;              // spans; -1: the row writes nothing
  std::vector<RowSpan> spans;
  EncodedRow encoded;
  std::atomic<int32_t> ready{-1};  // the row whose commands encoded holds
};

struct RowEncoder {
  explicit RowEncoder(int32_t slots) : rows(new PendingRow[size_t(slots)]), slots(slots) {}
  std::unique_ptr<PendingRow[]> rows;
  int32_t slots;
  int32_t first = 0, end = 0;      // the rows of the batch: [first, end), at most slots
  alignas(64) std::atomic<int32_t> next{0};

  // Encodes the next row of the batch not yet taken; false when every row is taken.
  bool EncodeOne(const DeviceRecord* device) {
    if (next.load(std::memory_order_relaxed) >= end) return false;
    const int32_t r = next.fetch_add(1, std::memory_order_relaxed);
    if (r >= end) return false;
    PendingRow& row = rows[size_t(r - first)];
    if (row.count >= 0) EncodeSegmentRow(r, RingRow(device, r), row.spans.data(), row.count,
                                         row.encoded);
    row.ready.store(r, std::memory_order_release);
    return true;
  }
};

// The job's stripes; null when a stripe cannot be set up (the caller then goes on alone).
std::unique_ptr<fast::JobState> NewStripedJob(DeviceRecord* device, int32_t threads) {
  const int32_t W = uint16_t(device->bandWidth);
  const int32_t D = device->rowDelay;
  auto job = std::unique_ptr<fast::JobState>(new (std::nothrow) fast::JobState);
  if (job == nullptr) return nullptr;
  job->key = fast::KeyOf(device);
  job->D = D;
  job->W = W;
  job->H = device->pixelsDown;
  job->fill = uint8_t(device->RasterPower);
  job->emits = false;
  const int32_t units = (W + kMinStripe - 1) / kMinStripe;
  // The calling thread is one of the threads: it hands the rows on while the stripes work.
  const int32_t count = std::clamp<int32_t>(threads - 1, 1, units);
  const int32_t reach = (D + 7) / 8 * 8;   // D columns, rounded out to a byte
  for (int32_t s = 0; s < count; ++s) {
    const int32_t x0 = int32_t(int64_t(units) * s / count) * kMinStripe;
    const int32_t x1 = s + 1 == count ? W : int32_t(int64_t(units) * (s + 1) / count) * kMinStripe;
    const int32_t lo = std::max<int32_t>(0, x0 - reach);
    const int32_t hi = std::min<int32_t>(W, x1 + D);
    std::unique_ptr<fast::JobState> stripe = fast::NewStripeState(device, lo, hi, x0 - lo, x1 - lo);
    if (stripe == nullptr) return nullptr;
    stripe->emits = false;
    job->stripes.push_back(std::move(stripe));
  }
  // Standing bits beside the levels when the job's rows are watched for them; a row of them on
  // cache lines of its own, every stripe's columns starting on a byte of it (x0 is a multiple of
  // kMinStripe).
  if (RowObserverWantsStanding(device)) {
    static_assert(kMinStripe % 8 == 0);
    const int32_t ringRows = RingRowCount(device);
    job->standingWords = size_t((W + 511) / 512 * 8);
    job->standingRows.reset(new (std::nothrow) uint64_t[size_t(ringRows) * job->standingWords]());
    if (job->standingRows != nullptr) {
      job->standing = job->standingRows.get();
      for (auto& stripe : job->stripes) {
        stripe->standing = job->standing;
        stripe->standingWords = job->standingWords;
      }
    }
  }
  // A worker for every stripe: the calling thread hands the rows on meanwhile.
  std::shared_ptr<fast::StripePool> pool = fast::TakeStripePool(count);
  // The stripes, the writing thread, the drawing thread and the program's other busy threads.
  pool->SetWatch(count + 2 + gBeside.load() <= ProcessCores() ? kPoolWatchSpare : kPoolWatchShared);
  job->pool = std::move(pool);
  gLastStripes.store(count);
  return job;
}

// Segment rows: the band goes in chunks of half the ring's rows. The batch of chunk k consumes
// its rows in the stripes and encodes the rows that left in chunk k - 1, which lie in the other
// half of the ring (chunk k's rows leave into the half of chunk k - 2's, written out already):
//
//   batch k   stripes:        consume chunk k ──► rows leaving into ring half A
//             any thread:     encode the rows that left in chunk k - 1 (ring half B)
//             calling thread: wipe chunk k - 1's band rows, write chunk k - 1's leaving rows
//                             in order as they are encoded, encoding rows itself meanwhile
//
// A stripe takes a row to encode before each row it consumes while any is left, so the encoding
// spreads over every thread of the batch; the stripes never wait for the ring. The last batch
// consumes nothing and encodes the rows of the last chunk.
void ConsumeEncodingRows(DeviceRecord* device, int32_t first, int32_t end, const BandRows& rows,
                         fast::JobState& job, fast::StripePool& pool) {
  const int32_t D = job.D;
  const int32_t W = job.W;
  const int32_t rowBytes = device->rowBytes;
  const int32_t chunk = RingRowCount(device) / 2;   // at least D (the ring holds 2D rows)
  const int32_t stripes = int32_t(job.stripes.size());
  if (job.encoder == nullptr || static_cast<RowEncoder*>(job.encoder.get())->slots < chunk)
    job.encoder = std::make_shared<RowEncoder>(chunk);
  RowEncoder& enc = *static_cast<RowEncoder*>(job.encoder.get());

  int32_t chunkFirst = first, chunkEnd = first;
  const std::function<void(int32_t)> task = [&](int32_t s) {
    fast::JobState& st = *job.stripes[size_t(s)];
    const int32_t byte = st.colBase / 8;
    for (int32_t i = chunkFirst; i < chunkEnd; ++i) {
      enc.EncodeOne(device);
      const uint8_t* row = rows.Row(i - first) + byte;
      const bool image = fast::LoadImageBits(row, rowBytes - byte, st.W, st.words.get());
      fast::ConsumeRow(st, device, i, image);
    }
    while (enc.EncodeOne(device)) {
    }
  };
  int32_t lastFirst = first, lastEnd = first;   // the chunk of the batch before
  for (;;) {
    chunkEnd = std::min(end, chunkFirst + chunk);
    enc.first = std::max<int32_t>(lastFirst - D, 0);
    enc.end = std::max<int32_t>(lastEnd - D, 0);
    for (int32_t r = enc.first; r < enc.end; ++r) {
      PendingRow& row = enc.rows[size_t(r - enc.first)];
      row.count = SpansOfRow(device, r, row.spans);
    }
    enc.next.store(enc.first, std::memory_order_relaxed);
    const int32_t tasks = chunkEnd > chunkFirst ? stripes : std::min(stripes, enc.end - enc.first);
    if (tasks > 0) pool.Start(&task, tasks);
    for (int32_t i = lastFirst; i < lastEnd; ++i) WipeConsumedRow(device, rows, first, i, end, W);
    for (int32_t r = enc.first; r < enc.end; ++r) {
      PendingRow& row = enc.rows[size_t(r - enc.first)];
      // Every row is taken: another thread is encoding this one; watch, then give way.
      while (row.ready.load(std::memory_order_acquire) != r)
        if (!enc.EncodeOne(device) &&
            !fast::WatchFor([&] { return row.ready.load(std::memory_order_acquire) == r; }, kWatch))
          std::this_thread::yield();
      device->outputRow = r;
      if (row.count >= 0)
        WriteRasterRow(device, r, RingRow(device, r), row.spans.data(), row.count, &row.encoded,
                       job.StandingRow(r));
    }
    if (tasks > 0) pool.Wait();
    if (chunkFirst == chunkEnd) break;
    lastFirst = chunkFirst;
    lastEnd = chunkEnd;
    chunkFirst = chunkEnd;
  }
}

}  // namespace

void SetConsumerThreads(int32_t threads) { gThreads.store(std::max<int32_t>(threads, 0)); }

void SetThreadsBesideConsumer(int32_t busy) { gBeside.store(std::clamp<int32_t>(busy, 0, 1 << 16)); }

int32_t ConsumerThreads() {
  const int32_t asked = gThreads.load();
  if (asked > 0) return asked;
  // The busy threads get cores of their own once there are cores to spare (half of those past
  // four): on a few cores a stripe more is worth more to the print than a core for threads that
  // are busy for a part of it only (a check's workers). Two whenever there are two cores: the
  // drawing thread and the flusher, which consumes the band drawn before.
  const int32_t cores = ProcessCores();
  const int32_t spared = std::min<int32_t>(gBeside.load(), std::max<int32_t>(0, (cores - 4) / 2));
  return std::max<int32_t>(std::min<int32_t>(cores, 2), cores - 1 - spared);
}

int64_t StripedRowsConsumed() { return gStripedRows.load(); }
int32_t LastStripeCount() { return gLastStripes.load(); }

uint8_t* BandRows::Row(int32_t k) const {
  if (perSegment <= 0) return bits + size_t(k) * size_t(stride);
  return bits + size_t(k / perSegment) * host::kSegmentBytes +
         size_t(k % perSegment) * size_t(stride);
}

bool ConsumeBandStriped(DeviceRecord* device, int32_t first, int32_t count, const BandRows& rows) {
  if (device == nullptr || count <= 0 || rows.bits == nullptr) return false;
  const int32_t threads = ConsumerThreads();
  if (threads < kMinStripedThreads || !RowRingReady(device)) return false;
  const int32_t D = device->rowDelay;
  const int32_t H = device->pixelsDown;
  if (D < kMinStripedDelay || D > kMaxDelay || first < 0 || first >= H) return false;
  const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + count, H));

  const int32_t consumed = RowsConsumed(device);
  fast::JobState* job = fast::FindJobState(device);
  if (consumed == 0 && first == 0) {
    std::unique_ptr<fast::JobState> fresh = NewStripedJob(device, threads);
    if (fresh == nullptr) return false;
    job = fast::KeepJobState(std::move(fresh));
  } else if (job == nullptr || job->stripes.empty() || !(job->key == fast::KeyOf(device)) ||
             job->consumed != consumed || first != consumed) {
    return false;
  }

  auto& pool = *static_cast<fast::StripePool*>(job->pool.get());
  const int32_t W = job->W;
  const int32_t rowBytes = device->rowBytes;
  const int32_t ringRows = RingRowCount(device);
  const int32_t stripes = int32_t(job->stripes.size());

  if (device->Compression != 7) {
    ConsumeEncodingRows(device, first, end, rows, *job, pool);
  } else {
    // Rows handed to EmitRasterRow so far (every row below this one), and for each stripe the
    // rows it has consumed; each on its own cache line.
    struct alignas(64) Counter {
      std::atomic<int32_t> value;
    };
    std::unique_ptr<Counter[]> done(new Counter[size_t(stripes)]);
    for (int32_t s = 0; s < stripes; ++s) done[size_t(s)].value.store(first);
    Counter emitted;
    emitted.value.store(std::max<int32_t>(first - D, 0));
    // A thread that has to wait waits for half a delay more than it needs (no more than the
    // other side can give), so that the two sides take turns in steps of several rows. The two
    // slacks together stay below ringRows, so neither side waits for more than the other can do.
    const int32_t slack = std::min<int32_t>(D / 2, (ringRows - 1) / 2);
    const int32_t step = std::max<int32_t>(slack, 1);   // counters are announced at multiples
    const int32_t lastEmitted = std::max<int32_t>(end - D, 0);
    // What to wait for when need is not there yet: need and up to slack more, at a multiple of
    // step (so that it is announced), or the last value, which is announced too.
    auto target = [&](int32_t need, int32_t last) {
      const int32_t rounded = (need + slack) / step * step;
      return std::min(std::max(need, rounded), last);
    };
    // The band goes in chunks of as many rows as the ring holds: within a chunk the stripes never
    // wait for the ring (every row of the chunks before has been handed on), and a chunk is
    // started only once the one before is done, so the threads meet once a chunk, not row by row.
    int32_t chunkFirst = first, chunkEnd = first;
    const std::function<void(int32_t)> task = [&](int32_t s) {
      fast::JobState& st = *job->stripes[size_t(s)];
      const int32_t byte = st.colBase / 8;
      for (int32_t i = chunkFirst; i < chunkEnd; ++i) {
        // Row i's leaving row i - D takes the ring row of row i - D - ringRows, which must have
        // been handed on.
        const int32_t need = i - D - ringRows + 1;
        if (emitted.value.load(std::memory_order_acquire) < need)
          AwaitAtLeast(emitted.value, target(need, lastEmitted));
        const uint8_t* row = rows.Row(i - first) + byte;
        const bool image = fast::LoadImageBits(row, rowBytes - byte, st.W, st.words.get());
        fast::ConsumeRow(st, device, i, image);
        Announce(done[size_t(s)].value, i + 1, step, chunkEnd);
      }
    };
    const int32_t chunk = ringRows;
    for (; chunkFirst < end; chunkFirst = chunkEnd) {
      chunkEnd = std::min(end, chunkFirst + chunk);
      for (int32_t s = 0; s < stripes; ++s) done[size_t(s)].value.store(chunkFirst);
      pool.Start(&task, stripes);
      for (int32_t i = chunkFirst; i < chunkEnd; ++i) {
        for (int32_t s = 0; s < stripes; ++s)
          if (done[size_t(s)].value.load(std::memory_order_acquire) < i + 1)
            AwaitAtLeast(done[size_t(s)].value, target(i + 1, chunkEnd));
        WipeConsumedRow(device, rows, first, i, end, W);
        if (i >= D) {
          device->outputRow = i - D;
          EmitRasterRow(device, job->StandingRow(i - D));
          Announce(emitted.value, i - D + 1, step, lastEmitted);
        }
      }
      pool.Wait();
    }
  }
  device->outputRow = end - 1 - D;
  job->consumed = end;
  gStripedRows.fetch_add(end - first);
  // Rows past the page's end are only wiped.
  for (int32_t i = end; i < first + count; ++i)
    std::memset(rows.Row(i - first), 0xFF, size_t(rows.stride));
  return true;
}

}  // namespace stamp
