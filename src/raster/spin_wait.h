// Watching a value that another thread is about to change: a spin of pause instructions for a
// bounded time, before the caller goes to sleep on it. A sleeper has to be woken, and a wake-up
// costs the waking thread a system call and, on a virtual machine, an interrupt to the sleeper's
// core: several microseconds each, which the thread that writes the rows can least afford.
#pragma once
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace stamp::fast {

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Spins until done() or until `limit` has passed (the clock read every few pauses); true when
// done() was seen.
template <typename Done>
bool WatchFor(Done done, std::chrono::microseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int n = 0; n < 16; ++n) {
      if (done()) return true;
      CpuPause();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace stamp::fast
