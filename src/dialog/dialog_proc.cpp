// DIALOGFN, the procedure of the setup dialog, and the dialog's driver-wide state: the working
// record every control acts on and the SetupDialogParams of the running dialog.
//
//   WM_INITDIALOG  copy the caller's record, choose units, fill the lists, show the record
//   WM_HSCROLL     move one of the seven bars (scroll.cpp)
//   WM_COMMAND     OK, Cancel, presets, About, Delete, Save, Rate Automatic (commands.cpp)
//
// The state is shared by the whole driver, so a second dialog started while one is open ends at
// once with -1 and leaves the first one's record alone.
#include <cstring>

#include "dialog/dialog.h"
#include "driver/entry.h"
#include "host/dialog.h"
#include "host/kernel.h"
#include "settings/text.h"

namespace stamp {
namespace {

// Aligned so that the 16-bit fields of the packed record can be handed out by reference.
alignas(8) DeviceSettings gWorking;
SetupDialogParams* gParams = nullptr;
host::HWND gDialog = 0;

}  // namespace

DeviceSettings& SetupWorkingRecord() { return gWorking; }
SetupDialogParams* SetupRunningParams() { return gParams; }

std::string SetupPort() {
  if (gParams != nullptr && gParams->port != nullptr) return gParams->port;
  return gWorking.PortName;
}

void ForgetSetupDialog() {
  gParams = nullptr;
  gDialog = 0;
}

int16_t OnInitDialog(host::HWND dialog, intptr_t param) {
  auto* params = reinterpret_cast<SetupDialogParams*>(param);
  if (params == nullptr || params->settings == nullptr) {
    host::EndDialog(dialog, host::IDCANCEL);   // nothing to edit
    return 1;
  }
  if (gParams != nullptr && gDialog != dialog) {
    host::EndDialog(dialog, -1);
    return 1;
  }
  gParams = params;
  gDialog = dialog;
  std::memcpy(&gWorking, params->settings, sizeof gWorking);
  // The caller's record may come from an application whose names fill their fields; the dialog
  // uses them as text (section names, the preset selection).
  TerminateField(gWorking.dmDeviceName);
  TerminateField(gWorking.PresetName);
  TerminateField(gWorking.PortName);
  params->inches = host::ProfileReadInt("intl", "iMeasure", 1) == 1 ? 1 : 0;
  FillPresetCombo(dialog);
  ShowSettings(dialog);
  return 1;
}

int16_t DIALOGFN(host::HWND dialog, uint16_t message, uint16_t wParam, intptr_t lParam) {
  switch (message) {
    case host::WM_INITDIALOG: return OnInitDialog(dialog, lParam);
    case host::WM_HSCROLL:
      if (gParams == nullptr || dialog != gDialog) return 0;   // not the open setup dialog
      return OnHScroll(dialog, wParam, lParam);
    case host::WM_COMMAND:
      if (gParams == nullptr || dialog != gDialog) return 0;
      return OnCommand(dialog, wParam, host::HighWord(lParam));
    default: return 0;
  }
}

}  // namespace stamp
