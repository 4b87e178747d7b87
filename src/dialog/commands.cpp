// Commands of the setup dialog: OK, Cancel, the Configurations list, About, Delete, Save and
// Rate Automatic.
//
// Presets saved or deleted here reach the profile at once (their sections); the "Presets" list of
// names is written only by OK, from the entries of the Configurations list.
#include <cstring>
#include <string>

#include "dialog/dialog.h"
#include "host/dialog.h"
#include "host/kernel.h"
#include "host/user.h"
#include "settings/settings.h"

namespace stamp {

void ForgetSetupDialog();   // dialog_proc.cpp

namespace {

constexpr uint16_t kWholeList = 0xFFFF;
constexpr int16_t kTextSize = 256;   // names are at most 255 characters

std::string EditText(host::HWND dialog) {
  char text[kTextSize] = {};
  host::GetDlgItemText(dialog, IDC_PRESETS, text, kTextSize);
  return text;
}

int16_t OnOk(host::HWND dialog) {
  SavePresetList(dialog);
  TakeControls(dialog);
  if (SetupDialogParams* params = SetupRunningParams(); params != nullptr && params->settings != nullptr)
    std::memcpy(params->settings, &SetupWorkingRecord(), sizeof(DeviceSettings));
  ForgetSetupDialog();
  host::EndDialog(dialog, host::IDOK);
  return 1;
}

int16_t OnCancel(host::HWND dialog) {
  host::EndDialog(dialog, host::IDCANCEL);
  ForgetSetupDialog();
  return 1;
}

// A preset chosen in the list: its section (the base section for the empty entry) is read into
// the working record, checked with messages, repaired and shown.
void OnPresetChosen(host::HWND dialog) {
  const int32_t index = host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETCURSEL, 0, 0);
  if (index == host::CB_ERR) return;
  const int32_t length =
      host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETLBTEXTLEN, uint16_t(index), 0);
  if (length == host::CB_ERR) return;
  std::string entry(size_t(length) + 1, '\0');
  host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETLBTEXT, uint16_t(index),
                           reinterpret_cast<intptr_t>(entry.data()));
  DeviceSettings& record = SetupWorkingRecord();
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  std::strncpy(record.PresetName, entry.c_str(), sizeof record.PresetName - 1);
  const std::string port = SetupPort();   // ReadSettings rewrites PortName from it
  ReadSettings(&record, port.c_str(), false);
  ValidateSettings(&record, true, true);
  ShowSettings(dialog);
}

void OnDelete(host::HWND dialog) {
  const std::string name = EditText(dialog);
  if (name.empty()) return;
  const int32_t index = host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_FINDSTRINGEXACT,
                                                 kWholeList, reinterpret_cast<intptr_t>(name.c_str()));
  if (index != host::CB_ERR)
    host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_DELETESTRING, uint16_t(index), 0);
  const DeviceSettings& record = SetupWorkingRecord();
  DeletePreset(record.dmDeviceName, SetupPort().c_str(), name.c_str());
  host::SetDlgItemText(dialog, IDC_PRESETS, "");
}

void OnSave(host::HWND dialog) {
  TakeControls(dialog);
  const std::string name = EditText(dialog);
  if (name.empty()) return;
  DeviceSettings& record = SetupWorkingRecord();
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  std::strncpy(record.PresetName, name.c_str(), sizeof record.PresetName - 1);
  // Only the same name counts as listed ("Smal" is added beside "Small").
  if (host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_FINDSTRINGEXACT, kWholeList,
                               reinterpret_cast<intptr_t>(name.c_str())) == host::CB_ERR)
    host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_ADDSTRING, 0,
                             reinterpret_cast<intptr_t>(name.c_str()));
  const std::string port = SetupPort();
  WriteSettings(&record, port.c_str());
}

void OnRateAutomatic(host::HWND dialog) {
  DeviceSettings& record = SetupWorkingRecord();
  record.AutoRate = host::IsDlgButtonChecked(dialog, IDC_AUTO_RATE) != 0 ? 1 : 0;
  ShowRateState(dialog, record.AutoRate == 0);
}

}  // namespace

// The names of the non-empty entries, in list order, joined by ",". The joined text is held to the
// 511 characters of the "Presets" value: names are taken whole while they fit; the first one that
// does not fit ends the list, the user is told once, and the names left out keep their sections
// (they can be chosen again after deleting others and saving them). A name is never cut.
void SavePresetList(host::HWND dialog) {
  const int32_t count = host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  std::string joined;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t length =
        host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETLBTEXTLEN, uint16_t(i), 0);
    if (length <= 0) continue;
    std::string entry(size_t(length) + 1, '\0');
    host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_GETLBTEXT, uint16_t(i),
                             reinterpret_cast<intptr_t>(entry.data()));
    entry.resize(std::strlen(entry.c_str()));
    if (entry.empty()) continue;
    const size_t grown = joined.size() + (joined.empty() ? 0 : 1) + entry.size();
    if (grown > size_t(kPresetListMax)) {
      host::MessageBox(dialog, kTooManyPresets, kModelName, host::MB_OK);
      break;
    }
    if (!joined.empty()) joined += ',';
    joined += entry;
  }
  const DeviceSettings& record = SetupWorkingRecord();
  const std::string section = MakeSectionName(record.dmDeviceName, nullptr, SetupPort().c_str());
  host::ProfileWriteString(section.c_str(), "Presets", joined.c_str());
}

int16_t OnCommand(host::HWND dialog, uint16_t id, uint16_t notification) {
  switch (id) {
    case IDC_OK: return OnOk(dialog);
    case IDC_CANCEL: return OnCancel(dialog);
    case IDC_PRESETS:
      if (notification == host::CBN_SELCHANGE) OnPresetChosen(dialog);
      return 1;
    case IDC_ABOUT: ShowAbout(dialog); return 1;
    case IDC_DELETE: OnDelete(dialog); return 1;
    case IDC_SAVE: OnSave(dialog); return 1;
    case IDC_AUTO_RATE: OnRateAutomatic(dialog); return 1;
    default: return 0;
  }
}

}  // namespace stamp
