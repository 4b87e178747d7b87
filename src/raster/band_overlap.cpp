// A band consumed while the next one is drawn: the device gets a second band buffer of the same
// layout and a flusher thread of its own.
//
//   NEXTBAND k+1:  wait for band k-1 ─► hand band k (buffer A) to the flusher ─► draw into B
//   NEXTBAND k+2:  wait for band k    ─► hand band k+1 (buffer B) to the flusher ─► draw into A
//
// A full band is wiped row by row as it is consumed, so the buffer handed back to the drawing is
// white again, as the single band would be. Whatever else reads or changes what the consumption
// uses (the ring, the spooler, the fence, the job) waits for it first: every escape, DISABLE,
// ENABLE and FlushRowRing call AwaitBandFlush. The drawing calls in between (BITBLT, OUTPUT,
// PIXEL, EXTTEXTOUT, the DIB calls, REALIZEOBJECT) only touch the band being drawn, its rectangle,
// the captured figures, the scratch points and the driver's brushes, none of which the
// consumption reads.
//
// At most one band of a device is in flight. The table of devices is never destroyed, so a
// flusher still parked at exit is simply ended with the process.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "raster/raster.h"

namespace stamp {
namespace {

// Devices with a band in flight, so that a device without one passes AwaitBandFlush at the cost
// of one load. Decremented (release) once a band is done, after its last write.
std::atomic<int32_t> gInFlight{0};
std::atomic<int64_t> gHandedOn{0};

struct Flusher {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> work;   // set while a band is in flight
  bool busy = false;
  bool quit = false;
  std::thread thread;
  // The second band buffer, and the buffer the device held when it was made.
  std::unique_ptr<uint8_t[]> twin;
  uint32_t twinBytes = 0;
  uint8_t* own = nullptr;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return busy || quit; });
      if (busy) {
        std::function<void()> job = std::move(work);
        lock.unlock();
        job();
        gInFlight.fetch_sub(1, std::memory_order_release);   // after the band's last write
        lock.lock();
        busy = false;
        work = nullptr;
        changed.notify_all();
        continue;
      }
      if (quit) return;
    }
  }
};

std::mutex gTableMutex;
auto& Table() {
  static auto* table = new std::unordered_map<const DeviceRecord*, std::unique_ptr<Flusher>>;
  return *table;
}

Flusher* Find(const DeviceRecord* device) {
  std::lock_guard lock(gTableMutex);
  auto it = Table().find(device);
  return it != Table().end() ? it->second.get() : nullptr;
}

void Await(Flusher& f) {
  std::unique_lock lock(f.mutex);
  f.changed.wait(lock, [&] { return !f.busy; });
}

// The flusher of device with a second buffer of the band's size, made or renewed as needed;
// null when memory or a thread cannot be had.
Flusher* Prepare(DeviceRecord* device) {
  Flusher* f = Find(device);
  if (f == nullptr) {
    auto fresh = std::unique_ptr<Flusher>(new (std::nothrow) Flusher);
    if (fresh == nullptr) return nullptr;
    f = fresh.get();
    std::lock_guard lock(gTableMutex);
    try {
      Table()[device] = std::move(fresh);
    } catch (...) {
      return nullptr;
    }
    try {
      f->thread = std::thread([f] { f->Run(); });
    } catch (...) {
      Table().erase(device);
      return nullptr;
    }
  }
  Await(*f);   // nothing of the device's is in flight while its buffers are looked at
  uint8_t* bits = device->band.bmBits;
  // A device whose band memory is new (or a record reused at this address) starts afresh.
  if (bits != f->own && bits != f->twin.get()) f->own = nullptr;
  if (f->own == nullptr || f->twinBytes != device->bandBytes) {
    if (bits == f->twin.get()) return nullptr;   // the device draws into a buffer being renewed
    f->twin.reset(new (std::nothrow) uint8_t[device->bandBytes]);
    if (f->twin == nullptr) {
      f->twinBytes = 0;
      f->own = nullptr;
      return nullptr;
    }
    std::memset(f->twin.get(), 0xFF, device->bandBytes);
    f->twinBytes = device->bandBytes;
    f->own = bits;
  }
  return f;
}

}  // namespace

void AwaitBandFlush(const DeviceRecord* device) {
  if (device == nullptr || gInFlight.load(std::memory_order_acquire) == 0) return;
  if (Flusher* f = Find(device)) Await(*f);
}

uint8_t* HandBandOn(DeviceRecord* device, std::function<void()> work) {
  if (device == nullptr || device->band.bmBits == nullptr || !work) return nullptr;
  Flusher* f = Prepare(device);
  if (f == nullptr) return nullptr;
  uint8_t* const next = device->band.bmBits == f->own ? f->twin.get() : f->own;
  gInFlight.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(f->mutex);
    f->work = std::move(work);
    f->busy = true;
  }
  f->changed.notify_all();
  gHandedOn.fetch_add(1, std::memory_order_relaxed);
  return next;
}

int64_t BandsHandedOn() { return gHandedOn.load(); }

void ReleaseBandOverlap(const DeviceRecord* device) {
  if (device == nullptr) return;
  std::unique_ptr<Flusher> f;
  {
    std::lock_guard lock(gTableMutex);
    auto it = Table().find(device);
    if (it == Table().end()) return;
    f = std::move(it->second);
    Table().erase(it);
  }
  {
    std::unique_lock lock(f->mutex);
    f->changed.wait(lock, [&] { return !f->busy; });
    f->quit = true;
  }
  f->changed.notify_all();
  f->thread.join();
}

}  // namespace stamp
