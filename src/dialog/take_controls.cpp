// Taking the controls of the setup dialog into the working record (OK and Save). The record's
// StampMode becomes 1 and JobType 2 every time; dmYResolution is left as it is.
#include "dialog/dialog.h"
#include "host/dialog.h"

namespace stamp {
namespace {

constexpr int16_t kTextSize = 256;   // the dialog's text buffer

}  // namespace

void TakeControls(host::HWND dialog) {
  DeviceSettings& record = SetupWorkingRecord();
  const SetupDialogParams* params = SetupRunningParams();
  const bool inches = params == nullptr || params->inches != 0;

  record.dmPrintQuality =
      ResolutionCode(host::SendDlgItemMessage(dialog, IDC_RESOLUTIONS, host::CB_GETCURSEL, 0, 0));
  record.JobType = 2;

  // A size whose text is as the dialog showed it keeps its stored value: the two-decimal text in
  // inches does not hold every tenth of a millimetre (60.0 mm shows as 2.36 in, read back 59.9).
  char text[kTextSize];
  auto take = [&](int16_t id, int16_t& field) {
    host::GetDlgItemText(dialog, id, text, kTextSize);
    if (std::string(text) != FormatPieceSize(field, inches)) field = ParsePieceSize(text, inches);
  };
  take(IDC_PIECE_LENGTH, record.dmPaperLength);
  take(IDC_PIECE_WIDTH, record.dmPaperWidth);
  record.dmPaperSize = 0;

  record.RasterSpeed = host::GetScrollPos(dialog, IDC_RASTER_SPEED);
  record.RasterPower = host::GetScrollPos(dialog, IDC_RASTER_POWER);
  record.VectorSpeed = host::GetScrollPos(dialog, IDC_VECTOR_SPEED);
  record.VectorPower = host::GetScrollPos(dialog, IDC_VECTOR_POWER);
  record.StampMode = 1;
  record.StampShoulders = host::GetScrollPos(dialog, IDC_SHOULDERS);
  record.StampBits = host::GetScrollPos(dialog, IDC_WIDENING);
  record.VectorRate = host::GetScrollPos(dialog, IDC_VECTOR_RATE);

  record.AutoFocus = host::IsDlgButtonChecked(dialog, IDC_AUTO_FOCUS) != 0 ? 1 : 0;
  record.AutoRate = host::IsDlgButtonChecked(dialog, IDC_AUTO_RATE) != 0 ? 1 : 0;
}

}  // namespace stamp
