// A small pool of worker threads for the band consumer: one batch of tasks at a time, started
// by one thread, which may go on with other work and then helps with the batch until it is done.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace stamp::fast {

class StripePool {
 public:
  // workers threads besides the caller's (0: the caller runs every task in Wait).
  explicit StripePool(int32_t workers);
  ~StripePool();
  StripePool(const StripePool&) = delete;
  StripePool& operator=(const StripePool&) = delete;

  // Starts task(0) .. task(count - 1) on the workers (count below 2^20); the previous batch must
  // have been waited for. task must stay valid until Wait returns.
  void Start(const std::function<void(int32_t)>* task, int32_t count);
  // Runs tasks of the batch not yet taken, then waits for the others. Everything the tasks
  // wrote is visible to the caller afterwards.
  void Wait();

  // How long a worker, and the thread waiting for a batch, watch before they sleep: long where
  // every thread of the print has a core of its own, so that a batch seldom has to wake anyone;
  // short where threads share cores, so that a watching thread does not keep a core from one that
  // has work.
  void SetWatch(std::chrono::microseconds watch) { watchMicros_.store(int32_t(watch.count()), std::memory_order_relaxed); }

  int32_t Workers() const { return int32_t(threads_.size()); }
  // Batches started so far (by every job that had the pool).
  uint64_t Batches() const { return batches_; }

 private:
  void Work();
  // Takes and runs one task of the current batch; false when none is left. *seen: the ticket
  // last read.
  bool RunOne(uint64_t* seen);

  std::vector<std::thread> threads_;
  // The batch in one word: bit 63 stop, bits 40 .. 62 the batch number, 20 .. 39 its task
  // count, 0 .. 19 the next task to take. A task is taken by raising the low field, which
  // only succeeds while the word still describes the batch it was read with.
  std::atomic<uint64_t> ticket_{0};
  std::atomic<const std::function<void(int32_t)>*> task_{nullptr};
  std::atomic<int32_t> remaining_{0};
  std::atomic<int32_t> watchMicros_{40};
  uint64_t batches_ = 0;
};

// A pool of `workers` threads for one job. When the job lets go of it the pool is kept (the last
// few let go of) for the next job that asks for as many workers, so that a job neither starts nor joins
// threads at its ends; pools still kept when the process ends end with it, parked.
std::shared_ptr<StripePool> TakeStripePool(int32_t workers);

}  // namespace stamp::fast
