// Modal dialogs through the runner the host program installed.
//
// The runner is copied out under the mutex and called without it: a dialog runs for as long as
// the user keeps it open, and its procedure may itself show a message box or even a nested dialog
// through this service.
#include <mutex>
#include <utility>

#include "platform/kernel/profile_file.h"
#include "platform/user/dialog_runner.h"

namespace host {
namespace {

struct Runner {
  std::mutex mutex;
  DialogRunner runner;
};

Runner& R() {
  static Runner r;
  return r;
}

}  // namespace

DialogRunner SetDialogRunner(DialogRunner runner) {
  Runner& r = R();
  std::lock_guard lock(r.mutex);
  std::swap(r.runner, runner);
  return runner;
}

int16_t DialogBoxParam(const char* templateName, HWND owner, DLGPROC proc, intptr_t param) {
  if (templateName == nullptr || proc == nullptr) return -1;
  DialogRunner runner;
  {
    Runner& r = R();
    std::lock_guard lock(r.mutex);
    runner = r.runner;
  }
  if (!runner) return -1;
  // A runner that fails by throwing (its front end went away) counts as a dialog not shown, so
  // that nothing throws through the driver's entry point that asked for the dialog.
  // The user may take minutes: a profile transaction of this thread is written and its lock let go
  // meanwhile, so other writers (and the dialog's own buttons) are not held up.
  ProfileTransactionPause pause;
  try {
    return runner(templateName, owner, proc, param);
  } catch (...) {
    return -1;
  }
}

}  // namespace host
