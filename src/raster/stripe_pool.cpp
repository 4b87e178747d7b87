// Workers watch the ticket for a new batch for a while (SetWatch), then sleep on it (a futex
// wait); each takes task indices until none is left, and the last task to finish wakes the thread
// waiting for the batch. No lock is taken.
#include "raster/stripe_pool.h"

#include <mutex>

#include "raster/spin_wait.h"

namespace stamp::fast {
namespace {

constexpr uint64_t kStop = uint64_t(1) << 63;
constexpr uint64_t kField = (uint64_t(1) << 20) - 1;

// Pools kept between jobs; never destroyed, so that no thread is joined at exit.
constexpr size_t kKeptPools = 2;
std::mutex gKeptMutex;
std::vector<StripePool*>& Kept() {
  static auto* kept = new std::vector<StripePool*>;
  return *kept;
}

// The pool let go of last is kept; the one kept longest goes when there are too many.
void GiveBack(StripePool* pool) {
  StripePool* oldest = pool;
  {
    std::lock_guard lock(gKeptMutex);
    auto& kept = Kept();
    try {
      kept.push_back(pool);
      oldest = nullptr;
      if (kept.size() > kKeptPools) {
        oldest = kept.front();
        kept.erase(kept.begin());
      }
    } catch (...) {
    }
  }
  delete oldest;
}

}  // namespace

std::shared_ptr<StripePool> TakeStripePool(int32_t workers) {
  StripePool* pool = nullptr;
  {
    std::lock_guard lock(gKeptMutex);
    auto& kept = Kept();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if ((*it)->Workers() == workers) {
        pool = *it;
        kept.erase(it);
        break;
      }
  }
  if (pool == nullptr) pool = new StripePool(workers);
  // Should the control block not be had, the constructor hands the pool to GiveBack itself.
  return std::shared_ptr<StripePool>(pool, &GiveBack);
}

StripePool::StripePool(int32_t workers) {
  threads_.reserve(size_t(workers));
  for (int32_t n = 0; n < workers; ++n) threads_.emplace_back([this] { Work(); });
}

StripePool::~StripePool() {
  ticket_.store(kStop, std::memory_order_release);
  ticket_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void StripePool::Start(const std::function<void(int32_t)>* task, int32_t count) {
  task_.store(task, std::memory_order_relaxed);
  remaining_.store(count, std::memory_order_relaxed);
  ++batches_;
  const uint64_t ticket = ((batches_ & ((uint64_t(1) << 23) - 1)) << 40) |
                          ((uint64_t(count) & kField) << 20);
  // The release publishes the task and the count to whoever takes a task of this batch.
  ticket_.store(ticket, std::memory_order_release);
  if (!threads_.empty()) ticket_.notify_all();
}

bool StripePool::RunOne(uint64_t* seen) {
  uint64_t t = ticket_.load(std::memory_order_acquire);
  for (;;) {
    *seen = t;
    if ((t & kStop) != 0 || (t & kField) >= ((t >> 20) & kField)) return false;
    if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) break;
  }
  *seen = t + 1;
  (*task_.load(std::memory_order_relaxed))(int32_t(t & kField));
  if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_all();
  return true;
}

void StripePool::Wait() {
  uint64_t seen = 0;
  while (RunOne(&seen)) {
  }
  WatchFor([&] { return remaining_.load(std::memory_order_acquire) == 0; },
           std::chrono::microseconds(watchMicros_.load(std::memory_order_relaxed)));
  for (int32_t left = remaining_.load(std::memory_order_acquire); left != 0;
       left = remaining_.load(std::memory_order_acquire))
    remaining_.wait(left, std::memory_order_acquire);
}

void StripePool::Work() {
  uint64_t seen = 0;
  for (;;) {
    while (RunOne(&seen)) {
    }
    if ((seen & kStop) != 0) return;
    // Every task of the batch is taken: wait for the word to change.
    WatchFor([&] { return ticket_.load(std::memory_order_acquire) != seen; },
             std::chrono::microseconds(watchMicros_.load(std::memory_order_relaxed)));
    ticket_.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace stamp::fast
