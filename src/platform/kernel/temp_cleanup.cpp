// Removal of registered temporaries when a signal stops the program.
//
// The handler may only do what is safe inside a signal handler: it walks a fixed table of paths
// prepared in advance, unlinks each one in use, puts the signal's previous action back and sends
// the signal again, so the program ends as it would have without us (or the previous handler
// runs). A slot's path is written before the slot is marked in use and the mark is cleared before
// the slot is reused, so the handler never reads a half-written path.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/kernel/temp_file.h"

namespace host::tempfile {
namespace {

constexpr int kSlots = 64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot g_slots[kSlots];
struct sigaction g_previous[kSignalCount];
std::once_flag g_installed;

void OnSignal(int sig) {
  const int saved = errno;
  for (Slot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == kInUse) ::unlink(slot.path);
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    ::sigaction(sig, &g_previous[i], nullptr);
    const struct sigaction& before = g_previous[i];
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_DFL) {
      ::raise(sig);   // delivered with the default action once this handler returns
    } else if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
    } else if ((before.sa_flags & SA_SIGINFO) != 0) {
      before.sa_sigaction(sig, nullptr, nullptr);
    }
  }
  errno = saved;
}

void Install() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // A signal the program was told to ignore (nohup, a background job) stays ignored.
    if ((g_previous[i].sa_flags & SA_SIGINFO) == 0 && g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace

int RemoveOnSignal(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::call_once(g_installed, Install);
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
      continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kInUse, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseOnSignal(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace host::tempfile
