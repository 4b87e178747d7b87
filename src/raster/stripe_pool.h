// A small pool of worker threads for the band consumer: one batch of tasks at a time, started
// by one thread, which may go on with other work and then helps with the batch until it is done.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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

  // Starts task(0) .. task(count - 1) on the workers; the previous batch must have been waited
  // for. task must stay valid until Wait returns.
  void Start(const std::function<void(int32_t)>* task, int32_t count);
  // Runs tasks of the batch not yet taken, then waits for the others. Everything the tasks
  // wrote is visible to the caller afterwards.
  void Wait();

 private:
  struct Batch {
    const std::function<void(int32_t)>* task = nullptr;
    int32_t count = 0;
    uint32_t generation = 0;
  };
  void Work();
  // Takes and runs one task of batch, if one is left and batch is still the current one.
  bool RunOne(const Batch& batch);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Batch batch_;                         // under mutex_
  bool stop_ = false;                   // under mutex_
  // The batch's generation in the high half, the next task index in the low half: a task is
  // taken only while its batch is the current one.
  std::atomic<uint64_t> ticket_{0};
  std::atomic<int32_t> remaining_{0};
};

}  // namespace stamp::fast
