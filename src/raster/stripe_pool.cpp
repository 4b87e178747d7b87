// Workers sleep until a batch starts, then take task indices from the ticket until none is left;
// the last task to finish wakes the thread waiting for the batch (a futex wait, no lock).
#include "raster/stripe_pool.h"

namespace stamp::fast {

StripePool::StripePool(int32_t workers) {
  threads_.reserve(size_t(workers));
  for (int32_t n = 0; n < workers; ++n) threads_.emplace_back([this] { Work(); });
}

StripePool::~StripePool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void StripePool::Start(const std::function<void(int32_t)>* task, int32_t count) {
  {
    std::lock_guard lock(mutex_);
    batch_.task = task;
    batch_.count = count;
    ++batch_.generation;
    remaining_.store(count, std::memory_order_relaxed);
    ticket_.store(uint64_t(batch_.generation) << 32, std::memory_order_release);
  }
  if (!threads_.empty()) wake_.notify_all();
}

bool StripePool::RunOne(const Batch& batch) {
  uint64_t t = ticket_.load(std::memory_order_acquire);
  for (;;) {
    if (uint32_t(t >> 32) != batch.generation) return false;
    if (int64_t(t & 0xFFFFFFFFu) >= batch.count) return false;
    if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) break;
  }
  (*batch.task)(int32_t(t & 0xFFFFFFFFu));
  if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_all();
  return true;
}

void StripePool::Wait() {
  Batch batch;
  {
    std::lock_guard lock(mutex_);
    batch = batch_;
  }
  while (RunOne(batch)) {
  }
  for (int32_t left = remaining_.load(std::memory_order_acquire); left != 0;
       left = remaining_.load(std::memory_order_acquire))
    remaining_.wait(left, std::memory_order_acquire);
}

void StripePool::Work() {
  uint32_t seen = 0;
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || batch_.generation != seen; });
      if (stop_) return;
      batch = batch_;
      seen = batch.generation;
    }
    while (RunOne(batch)) {
    }
  }
}

}  // namespace stamp::fast
