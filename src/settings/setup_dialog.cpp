// Starting the setup dialog. Its working record and kept parameters are driver-wide, so the
// driver refuses a second dialog while one is open, whichever entry point asks for it: the busy
// mark of EXTDEVICEMODE alone would not keep ADVANCEDSETUPDIALOG out.
#include <atomic>

#include "driver/entry.h"
#include "host/dialog.h"
#include "settings/settings.h"

namespace stamp {

namespace {
std::atomic<bool> gDialogOpen{false};
}

bool IsSetupDialogOpen() { return gDialogOpen.load(); }

int16_t RunSetupDialog(host::HWND owner, DeviceSettings* record, const char* port) {
  if (record == nullptr) return -1;
  bool expected = false;
  if (!gDialogOpen.compare_exchange_strong(expected, true)) return -1;
  SetupDialogParams params{record, 0, port};
  const int16_t result =
      host::DialogBoxParam("ORVDIAL", owner, DIALOGFN, reinterpret_cast<intptr_t>(&params));
  gDialogOpen.store(false);
  return result;
}

}  // namespace stamp
