// The calling thread kept to a few of the cores it may run on, for one scope: the band consumer's
// default thread count follows the cores the thread may run on.
#pragma once
#include <sched.h>

namespace stamp::test {

class FewCores {
 public:
  // Keeps the thread to its first `count` cores; Held() is false (and nothing changes) when it
  // may run on fewer.
  explicit FewCores(int count);
  ~FewCores();
  FewCores(const FewCores&) = delete;
  FewCores& operator=(const FewCores&) = delete;
  bool Held() const { return held_; }

 private:
  cpu_set_t saved_;
  bool held_ = false;
};

}  // namespace stamp::test
