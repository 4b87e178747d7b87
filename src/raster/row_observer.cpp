// The observers of raster rows: a small table of devices and the function each one's rows are
// shown to. The device record keeps no room for it, so the table lives here; a count of the
// entries in use lets EmitRasterRow pass by with one load while the table is empty.
//
// Contexts may print on different threads: the table is guarded by a mutex. Every change of the
// table counts one more in a generation number, and a thread keeps the entry it found last with
// the generation it found it in: while the table does not change, the rows of one job find their
// observer with two loads and no lock.
#include <atomic>
#include <mutex>

#include "raster/raster.h"

namespace stamp {
namespace {

struct Entry {
  const DeviceRecord* device = nullptr;
  RowObserverFn fn = nullptr;
  void* context = nullptr;
  bool wantsStanding = false;
};

constexpr int kObserverSlots = 32;
std::atomic<int32_t> gInUse{0};
std::atomic<uint64_t> gGeneration{1};
std::mutex gMutex;
Entry gEntries[kObserverSlots];

// The entry this thread found last, and the table's generation then (0: none found yet).
struct Found {
  Entry entry;
  uint64_t generation = 0;
};
thread_local Found tFound;

Entry FindLocked(const DeviceRecord* device) {
  for (const Entry& e : gEntries)
    if (e.device == device) return e;
  return Entry{device, nullptr, nullptr, false};
}

}  // namespace

bool SetRowObserver(const DeviceRecord* device, RowObserverFn fn, void* context, bool wantsStanding) {
  if (device == nullptr) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  gGeneration.fetch_add(1, std::memory_order_release);
  Entry* free = nullptr;
  for (Entry& e : gEntries) {
    if (e.device == device) {
      if (fn == nullptr) {
        e = Entry{};
        gInUse.fetch_sub(1, std::memory_order_relaxed);
      } else {
        e.fn = fn;
        e.context = context;
        e.wantsStanding = wantsStanding;
      }
      return true;
    }
    if (e.device == nullptr && free == nullptr) free = &e;
  }
  if (fn == nullptr) return true;
  if (free == nullptr) return false;
  *free = Entry{device, fn, context, wantsStanding};
  gInUse.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool RowObserverWantsStanding(const DeviceRecord* device) {
  if (gInUse.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  const Entry e = FindLocked(device);
  return e.fn != nullptr && e.wantsStanding;
}

void ObserveRow(const DeviceRecord* device, int32_t y, const uint8_t* levels, const RowSpan* spans,
                int32_t count, const uint64_t* standing) {
  if (gInUse.load(std::memory_order_relaxed) == 0) return;
  Found& found = tFound;
  const uint64_t generation = gGeneration.load(std::memory_order_acquire);
  if (found.generation != generation || found.entry.device != device) {
    std::lock_guard<std::mutex> lock(gMutex);
    found.entry = FindLocked(device);
    found.generation = gGeneration.load(std::memory_order_relaxed);
  }
  const Entry& e = found.entry;
  if (e.fn == nullptr) return;
  const ObservedRow row{y,     levels, spans, count, device->pixelsAcross, device->pixelsDown,
                        e.wantsStanding ? standing : nullptr};
  e.fn(e.context, row);
}

}  // namespace stamp
