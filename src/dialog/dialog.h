// The setup dialog: its template "ORVDIAL" and the procedure DIALOGFN (entry.h) that edits one
// DeviceSettings record and manages the named presets ("Configurations").
//
// The dialog is driver-wide: one working record, the SetupDialogParams of the running dialog and
// one text buffer, so only one setup dialog is open at a time (EXTDEVICEMODE keeps prompting calls
// exclusive).
#pragma once
#include <cstdint>
#include <string>

#include "host/dialog.h"
#include "settings/device_settings.h"

namespace stamp {

// ---- Template ----
constexpr const char* kSetupTemplateName = "ORVDIAL";
constexpr int kSetupControlCount = 59;
extern const host::DialogTemplate kSetupTemplate;
// The module's dialog resources by name (case ignored); null when there is none.
const host::DialogTemplate* FindDialogResource(const char* name);

// Control ids the procedure addresses.
enum : int16_t {
  IDC_OK = 1,
  IDC_CANCEL = 2,
  IDC_PIECE_WIDTH = 10,       // "Horizontal:"
  IDC_PIECE_LENGTH = 11,      // "Vertical:"
  IDC_VECTOR_POWER = 24,
  IDC_VECTOR_SPEED = 25,
  IDC_RASTER_POWER = 26,
  IDC_RASTER_SPEED = 27,
  IDC_VECTOR_RATE = 41,
  IDC_RATE_MIN = 42,
  IDC_RASTER_SPEED_VALUE = 43,
  IDC_RASTER_POWER_VALUE = 44,
  IDC_VECTOR_SPEED_VALUE = 45,
  IDC_VECTOR_POWER_VALUE = 46,
  IDC_RATE_VALUE = 48,
  IDC_PRESETS = 52,
  IDC_ABOUT = 53,
  IDC_DELETE = 54,
  IDC_RATE_MAX = 55,
  IDC_SHOULDER_MIN = 221,
  IDC_SHOULDER_VALUE = 222,
  IDC_SHOULDER_MAX = 223,
  IDC_SHOULDER_ZERO = 224,
  IDC_SHOULDER_FIFTY = 225,
  IDC_SHOULDERS = 226,
  IDC_WIDENING_VALUE = 231,
  IDC_SAVE = 1003,
  IDC_WIDENING = 1011,
  IDC_AUTO_FOCUS = 1012,
  IDC_AUTO_RATE = 1013,
  IDC_RESOLUTIONS = 1014,
};

// ---- Resolution list ----
constexpr int kResolutionListCount = 14;
// Added in this order; the sorted list reads 160 ... 1200 DPI from position 0 to 13.
extern const char* const ResolutionList[kResolutionListCount];
// Resolution code of list position p (0 to 13).
extern const int16_t kResolutionByPosition[kResolutionListCount];
// Position shown for a record's dmPrintQuality (snapped first); 0 for codes not in the table.
int16_t ResolutionPosition(int16_t printQuality);
// Code taken for a selected position; 161 for position 0, no selection or anything else.
int16_t ResolutionCode(int32_t position);

// ---- Scroll bars ----
enum class ScrollField : uint8_t {
  RasterSpeed, RasterPower, VectorSpeed, VectorPower, VectorRate, StampShoulders, StampBits
};
struct ScrollBarSpec {
  int16_t id;
  ScrollField field;
  int16_t rangeMin, rangeMax;   // the range the bar is given at start
  int16_t lowest, highest;      // the field is kept within these
  int16_t pageStep;
  int16_t label;                // the value label
  const char* format;           // "%d%%" or "%d"
};
constexpr int kScrollBarCount = 7;
extern const ScrollBarSpec kScrollBars[kScrollBarCount];
const ScrollBarSpec* FindScrollBar(int16_t id);
// The record must be 2-byte aligned (the working record is).
int16_t& ScrollFieldOf(DeviceSettings& record, ScrollField field);
// The new value after a scroll code, clamped to [lowest, highest].
int16_t ScrollValue(const ScrollBarSpec& bar, int16_t value, uint16_t code, int16_t thumbPos);

// ---- Operations of the dialog ----
// Hundredths of an inch (inches 1) or of a centimetre (inches 0) as "%d.%02d".
std::string FormatPieceSize(int16_t tenthsOfMm, bool inches);
// A piece-size text in tenths of a millimetre: the decimal number it begins with (0 when none)
// times 254 (inches) or 100, rounded.
int16_t ParsePieceSize(const char* text, bool inches);

// The working record and the running dialog's parameters (null when no dialog runs).
DeviceSettings& SetupWorkingRecord();
SetupDialogParams* SetupRunningParams();

// The port the dialog keeps presets under: the caller's whole port name, else the record's.
std::string SetupPort();

void FillPresetCombo(host::HWND dialog);
void ShowSettings(host::HWND dialog);
void ShowRateState(host::HWND dialog, bool enabled);
void TakeControls(host::HWND dialog);
void SavePresetList(host::HWND dialog);
void ShowAbout(host::HWND dialog);

// Message handlers of DIALOGFN; each returns 1 when it handled the message.
int16_t OnInitDialog(host::HWND dialog, intptr_t param);
int16_t OnHScroll(host::HWND dialog, uint16_t code, intptr_t lParam);
int16_t OnCommand(host::HWND dialog, uint16_t id, uint16_t notification);

constexpr const char* kAboutTitle = "About Orvane";
constexpr const char* kTooManyPresets = "Too many presets, please delete some";

}  // namespace stamp
