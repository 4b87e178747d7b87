// The stripes' thread pool: every task of a batch runs once, batch after batch, and a pool a job
// lets go of is handed to the next job that asks for as many workers, still working.
#include <gtest/gtest.h>

#include <atomic>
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
  // 11 workers: a size the jobs of the other tests seldom ask for, so that at most one pool of
  // it was kept before.
  constexpr int32_t kWorkers = 11;
  const StripePool* used[2] = {};
  {
    std::shared_ptr<StripePool> a = TakeStripePool(kWorkers);
    std::shared_ptr<StripePool> b = TakeStripePool(kWorkers);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get()) << "a pool in use is never handed out twice";
    EXPECT_EQ(a->Workers(), kWorkers);
    ExpectEveryTaskOnce(*a);
    used[0] = a.get();
    used[1] = b.get();
  }
  std::shared_ptr<StripePool> other = TakeStripePool(5);
  EXPECT_EQ(other->Workers(), 5) << "a pool of another size is not taken for this one";
  std::shared_ptr<StripePool> again = TakeStripePool(kWorkers);
  std::shared_ptr<StripePool> second = TakeStripePool(kWorkers);
  EXPECT_NE(again.get(), second.get());
  EXPECT_EQ(again->Workers(), kWorkers);
  EXPECT_EQ(second->Workers(), kWorkers);
  auto wasUsed = [&](const StripePool* p) { return p == used[0] || p == used[1]; };
  EXPECT_TRUE(wasUsed(again.get()) || wasUsed(second.get())) << "a pool let go of was kept";
  ExpectEveryTaskOnce(*again);
  ExpectEveryTaskOnce(*second);
}

}  // namespace
}  // namespace stamp::fast
