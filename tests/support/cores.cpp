#include "support/cores.h"

namespace stamp::test {

FewCores::FewCores(int count) {
  if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < count) return;
  cpu_set_t few;
  CPU_ZERO(&few);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &saved_)) {
      CPU_SET(cpu, &few);
      ++taken;
    }
  held_ = sched_setaffinity(0, sizeof few, &few) == 0;
}

FewCores::~FewCores() {
  if (held_) sched_setaffinity(0, sizeof saved_, &saved_);
}

}  // namespace stamp::test
