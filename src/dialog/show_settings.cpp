// Putting the working record into the controls of the setup dialog, and filling the
// Configurations list from the profile's list of preset names.
#include <string>

#include "dialog/dialog.h"
#include "host/dialog.h"
#include "host/user.h"
#include "settings/settings.h"

namespace stamp {
namespace {

constexpr uint16_t kWholeList = 0xFFFF;   // search from the top of the list

void AddEntry(host::HWND dialog, int16_t id, const std::string& text) {
  host::SendDlgItemMessage(dialog, id, host::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

void SetLabel(host::HWND dialog, int16_t id, const char* format, int16_t value) {
  char text[host::kFormatBufferSize];
  host::FormatPrint(text, format, int(value));
  host::SetDlgItemText(dialog, id, text);
}

void ShowScrollBar(host::HWND dialog, const ScrollBarSpec& bar, DeviceSettings& record) {
  const int16_t value = ScrollFieldOf(record, bar.field);
  host::SetScrollRange(dialog, bar.id, bar.rangeMin, bar.rangeMax, false);
  host::SetScrollPos(dialog, bar.id, value, true);
  SetLabel(dialog, bar.label, bar.format, value);
}

}  // namespace

// Every piece between commas becomes an entry, empty pieces too, and one empty entry is added at
// the end: it sorts first and stands for the base settings.
void FillPresetCombo(host::HWND dialog) {
  host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_RESETCONTENT, 0, 0);
  const DeviceSettings& record = SetupWorkingRecord();
  const std::string list = ReadPresetList(record.dmDeviceName, SetupPort().c_str());
  if (!list.empty()) {
    std::string::size_type start = 0;
    for (;;) {
      const std::string::size_type comma = list.find(',', start);
      AddEntry(dialog, IDC_PRESETS, list.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  AddEntry(dialog, IDC_PRESETS, "");
}

void ShowRateState(host::HWND dialog, bool enabled) {
  const DeviceSettings& record = SetupWorkingRecord();
  if (record.AutoRate != 0) host::SetDlgItemText(dialog, IDC_RATE_VALUE, "AUTO");
  else SetLabel(dialog, IDC_RATE_VALUE, "%d", record.VectorRate);
  for (int16_t id : {IDC_RATE_VALUE, IDC_VECTOR_RATE, IDC_RATE_MIN, IDC_RATE_MAX})
    host::EnableDlgItem(dialog, id, enabled);
}

void ShowSettings(host::HWND dialog) {
  DeviceSettings& record = SetupWorkingRecord();
  const SetupDialogParams* params = SetupRunningParams();
  const bool inches = params == nullptr || params->inches != 0;

  host::SendDlgItemMessage(dialog, IDC_RESOLUTIONS, host::CB_RESETCONTENT, 0, 0);
  for (const char* label : ResolutionList) AddEntry(dialog, IDC_RESOLUTIONS, label);
  host::SendDlgItemMessage(dialog, IDC_RESOLUTIONS, host::CB_SETCURSEL,
                           uint16_t(ResolutionPosition(record.dmPrintQuality)), 0);

  if (record.dmPaperLength == 0) record.dmPaperLength = 4572;
  host::SetDlgItemText(dialog, IDC_PIECE_LENGTH, FormatPieceSize(record.dmPaperLength, inches).c_str());
  if (record.dmPaperWidth == 0) record.dmPaperWidth = 6096;
  host::SetDlgItemText(dialog, IDC_PIECE_WIDTH, FormatPieceSize(record.dmPaperWidth, inches).c_str());

  for (const ScrollBarSpec& bar : kScrollBars)
    if (bar.id != IDC_VECTOR_RATE) ShowScrollBar(dialog, bar, record);

  for (int16_t id = IDC_SHOULDER_MIN; id <= IDC_SHOULDERS; ++id) host::EnableDlgItem(dialog, id, true);

  host::SendDlgItemMessage(dialog, IDC_PRESETS, host::CB_SELECTSTRING, kWholeList,
                           reinterpret_cast<intptr_t>(record.PresetName));

  ShowScrollBar(dialog, *FindScrollBar(IDC_VECTOR_RATE), record);

  ShowRateState(dialog, record.AutoRate == 0);
  host::EnableDlgItem(dialog, IDC_AUTO_RATE, true);

  host::CheckDlgButton(dialog, IDC_AUTO_RATE, record.AutoRate != 0 ? 1 : 0);
  host::CheckDlgButton(dialog, IDC_AUTO_FOCUS, record.AutoFocus != 0 ? 1 : 0);
}

}  // namespace stamp
