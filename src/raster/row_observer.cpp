// The observers of raster rows: a small table of devices and the function each one's rows are
// shown to. The device record keeps no room for it, so the table lives here; a count of the
// entries in use lets EmitRasterRow pass by with one load while the table is empty.
//
// Contexts may print on different threads: the table is guarded by a mutex, which a row takes
// only while some device has an observer.
#include <atomic>
#include <mutex>

#include "raster/raster.h"

namespace stamp {
namespace {

struct Entry {
  const DeviceRecord* device = nullptr;
  RowObserverFn fn = nullptr;
  void* context = nullptr;
};

constexpr int kObserverSlots = 32;
std::atomic<int32_t> gInUse{0};
std::mutex gMutex;
Entry gEntries[kObserverSlots];

}  // namespace

bool SetRowObserver(const DeviceRecord* device, RowObserverFn fn, void* context) {
  if (device == nullptr) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* free = nullptr;
  for (Entry& e : gEntries) {
    if (e.device == device) {
      if (fn == nullptr) {
        e = Entry{};
        gInUse.fetch_sub(1, std::memory_order_relaxed);
      } else {
        e.fn = fn;
        e.context = context;
      }
      return true;
    }
    if (e.device == nullptr && free == nullptr) free = &e;
  }
  if (fn == nullptr) return true;
  if (free == nullptr) return false;
  *free = Entry{device, fn, context};
  gInUse.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void ObserveRow(const DeviceRecord* device, int32_t y, const uint8_t* levels, const RowSpan* spans,
                int32_t count) {
  if (gInUse.load(std::memory_order_relaxed) == 0) return;
  RowObserverFn fn = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const Entry& e : gEntries)
      if (e.device == device) {
        fn = e.fn;
        context = e.context;
        break;
      }
  }
  if (fn == nullptr) return;
  const ObservedRow row{y, levels, spans, count, device->pixelsAcross, device->pixelsDown};
  fn(context, row);
}

}  // namespace stamp
