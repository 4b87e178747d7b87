/*
 * Reads the signal's current action without changing it; sa_handler means something only while
 * SA_SIGINFO is clear, so that flag is tested first.
 */
#include "support/signals.h"

#include <signal.h>

#include <cstdio>

namespace stamp::test {

bool SignalIgnoredByThisRun(int sig) {
  struct sigaction now;
  ::sigaction(sig, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) {
    std::printf("signal %d is ignored by this test run; its case is left out\n", sig);
    return true;
  }
  return false;
}

}  // namespace stamp::test
