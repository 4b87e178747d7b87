// ADVANCEDSETUPDIALOG: the setup dialog on a caller's record, nothing stored, nothing broadcast.
// The dialog edits the output record; without one there is nothing to edit, and while a setup
// dialog is open the driver's one dialog record is taken: both give -1, as a missing or too old
// input record does.
#include <cstring>

#include "driver/entry.h"
#include "settings/settings.h"

namespace stamp {

int32_t ADVANCEDSETUPDIALOG(host::HWND window, uintptr_t /*module*/, const DeviceSettings* input,
                            DeviceSettings* output) {
  if (input == nullptr || input->dmSpecVersion < 0x0300) return -1;
  if (output == nullptr || IsSetupDialogOpen()) return -1;
  if (output != input) std::memmove(output, input, sizeof *output);
  return int32_t(RunSetupDialog(window, output));
}

}  // namespace stamp
