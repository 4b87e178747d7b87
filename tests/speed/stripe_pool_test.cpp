// The stripes' thread pool: every task of a batch runs once, batch after batch, and a pool a job
// lets go of is handed to the next job that asks for as many workers, still working.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <functional>
#include <vector>

#include "raster/stripe_pool.h"

namespace stamp::fast {
namespace {

// Runs batches of every size up to 40 on the pool; each task adds its index + 1 to its slot.
void ExpectEveryTaskOnce(StripePool& pool) {
  for (int32_t count = 1; count <= 40; ++count) {
    std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(count));
    const std::function<void(int32_t)> task = [&](int32_t i) {
      runs[size_t(i)].fetch_add(i + 1, std::memory_order_relaxed);
    };
    pool.Start(&task, count);
    pool.Wait();
    for (int32_t i = 0; i < count; ++i)
      ASSERT_EQ(runs[size_t(i)].load(), i + 1) << "task " << i << " of a batch of " << count;
  }
}

TEST(StripePool, KeptPoolsAreHandedOnAndStillWork) {
  constexpr int32_t kWorkers = 11;
  {
    std::shared_ptr<StripePool> a = TakeStripePool(kWorkers);
    std::shared_ptr<StripePool> b = TakeStripePool(kWorkers);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get()) << "a pool in use is never handed out twice";
    EXPECT_EQ(a->Workers(), kWorkers);
    ExpectEveryTaskOnce(*a);
    ExpectEveryTaskOnce(*b);
  }
  std::shared_ptr<StripePool> other = TakeStripePool(5);
  EXPECT_EQ(other->Workers(), 5) << "a pool of another size is not taken for this one";
  std::shared_ptr<StripePool> again = TakeStripePool(kWorkers);
  std::shared_ptr<StripePool> second = TakeStripePool(kWorkers);
  EXPECT_NE(again.get(), second.get());
  EXPECT_EQ(again->Workers(), kWorkers);
  EXPECT_EQ(second->Workers(), kWorkers);
  // A pool that was kept has run batches already; a new one has not.
  EXPECT_GE(again->Batches() + second->Batches(), 80u) << "the pools let go of were kept";
  ExpectEveryTaskOnce(*again);
  ExpectEveryTaskOnce(*second);
}

// Workers that sleep at once (no watch) and workers that watch long: every task still runs once,
// batch after batch, whichever way each waiter finds its batch.
TEST(StripePool, EveryWatchRunsEveryTask) {
  std::shared_ptr<StripePool> pool = TakeStripePool(6);
  for (int32_t micros : {0, 1, 40, 1000}) {
    SCOPED_TRACE(std::to_string(micros) + " us watch");
    pool->SetWatch(std::chrono::microseconds(micros));
    ExpectEveryTaskOnce(*pool);
  }
}

}  // namespace
}  // namespace stamp::fast
