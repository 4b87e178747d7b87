// Modal dialogs: the host builds a dialog from a template, runs it with a dialog procedure and
// returns the value the procedure ends it with.
#pragma once
#include <cstdint>

#include "host/user.h"

namespace host {

enum : uint16_t { WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_HSCROLL = 0x0114 };

using DLGPROC = int16_t (*)(HWND dialog, uint16_t message, uint16_t wParam, intptr_t lParam);

// Runs the dialog made from the named template; WM_INITDIALOG carries param. Returns what the
// dialog ended with, or a negative value when it could not be shown.
int16_t DialogBoxParam(const char* templateName, HWND owner, DLGPROC proc, intptr_t param);

}  // namespace host

// ---- Dialog templates and the services a dialog procedure calls ----
// A dialog template is a resource of the module that owns the dialog: its caption, font, place and
// size in dialog units and its controls in template (and tab) order. The host builds the dialog's
// controls from it.
//
// Message parameters, as this host passes them:
//   WM_INITDIALOG  wParam 0, lParam the param given to DialogBoxParam.
//   WM_HSCROLL     wParam the scroll code (SB_*), lParam low word the position (thumb codes only;
//                  read as a signed 16-bit value), high word the control id of the scroll bar.
//   WM_COMMAND     wParam the control id, lParam high word the notification code (BN_CLICKED,
//                  CBN_SELCHANGE ...), low word 0.
namespace host {

enum class ControlKind : uint8_t {
  GroupBox,
  Label,
  Edit,
  CheckBox,
  PushButton,
  ScrollBar,      // horizontal
  DropDownList,   // list only
  DropDownCombo,  // list with an edit part
};

// Control styles (bit flags).
enum : uint16_t {
  CS_HIDDEN = 0x0001,    // created invisible
  CS_TABSTOP = 0x0002,
  CS_SORTED = 0x0004,    // lists: entries kept in sorted order
  CS_DEFAULT = 0x0008,   // the default push button
  CS_CENTER = 0x0010,    // text centred
  CS_RIGHT = 0x0020,     // text right-aligned
  CS_BORDER = 0x0040,
};

constexpr int16_t kNoControlId = -1;   // controls the dialog procedure never addresses

struct DialogControl {
  int16_t id;
  ControlKind kind;
  const char* text;
  int16_t x, y, cx, cy;   // dialog units
  uint16_t style;
};

struct DialogTemplate {
  const char* name;
  const char* caption;
  const char* fontName;
  int16_t fontPoints;
  bool captionBar;        // popup with caption
  bool systemMenu;
  int16_t x, y, cx, cy;   // dialog units
  const DialogControl* controls;
  int16_t controlCount;
};

// Scroll codes of WM_HSCROLL.
enum : uint16_t {
  SB_LINELEFT = 0, SB_LINERIGHT = 1, SB_PAGELEFT = 2, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5, SB_LEFT = 6, SB_RIGHT = 7, SB_ENDSCROLL = 8
};
// Notification codes of WM_COMMAND.
enum : uint16_t { BN_CLICKED = 0, CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, EN_CHANGE = 0x0300 };

constexpr uint16_t LowWord(intptr_t v) { return uint16_t(uintptr_t(v) & 0xFFFF); }
constexpr uint16_t HighWord(intptr_t v) { return uint16_t((uintptr_t(v) >> 16) & 0xFFFF); }
constexpr intptr_t MakeLong(uint16_t low, uint16_t high) {
  return intptr_t((uint32_t(high) << 16) | uint32_t(low));
}

// Item texts. GetDlgItemText copies at most size - 1 characters and a NUL; it returns the number
// copied. For a drop-down combo the text is that of its edit part.
void SetDlgItemText(HWND dialog, int16_t id, const char* text);
int16_t GetDlgItemText(HWND dialog, int16_t id, char* buf, int16_t size);

// Messages of the two drop-down list kinds. lParam carries a const char* for the string messages
// and a char* for CB_GETLBTEXT (the caller's buffer must hold CB_GETLBTEXTLEN + 1 bytes).
// Searches compare without regard to case from the start of each entry. wParam of the searches is
// the index of the entry before the first one looked at (0xFFFF: the whole list from the top); a
// search that reaches the end goes on from the top up to that entry.
enum : uint16_t {
  CB_ADDSTRING = 0x0143,       // returns the index where it went (sorted lists: in order)
  CB_DELETESTRING = 0x0144,    // wParam the index; returns the entries left, or CB_ERR
  CB_GETCOUNT = 0x0146,
  CB_GETCURSEL = 0x0147,       // CB_ERR when nothing is selected
  CB_GETLBTEXT = 0x0148,       // wParam the index
  CB_GETLBTEXTLEN = 0x0149,
  CB_RESETCONTENT = 0x014B,
  CB_FINDSTRING = 0x014C,      // the first entry beginning with the text
  CB_SELECTSTRING = 0x014D,    // selects the first entry beginning with the text, or nothing
  CB_SETCURSEL = 0x014E,       // wParam the index, 0xFFFF for none; CB_ERR when out of range
  CB_FINDSTRINGEXACT = 0x0158, // the first entry equal to the text
};
constexpr int32_t CB_ERR = -1;
int32_t SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, uint16_t wParam,
                           intptr_t lParam);

// Check boxes: 0 unchecked, 1 checked.
void CheckDlgButton(HWND dialog, int16_t id, uint16_t check);
uint16_t IsDlgButtonChecked(HWND dialog, int16_t id);

void EnableDlgItem(HWND dialog, int16_t id, bool enable);

// Scroll bars. The position is kept as set, also outside the range: a dialog may keep limits of
// its own that are wider than the range it shows. SetScrollPos returns the previous position.
void SetScrollRange(HWND dialog, int16_t id, int16_t minPos, int16_t maxPos, bool redraw);
int16_t SetScrollPos(HWND dialog, int16_t id, int16_t pos, bool redraw);
int16_t GetScrollPos(HWND dialog, int16_t id);

// Ends the modal dialog: DialogBoxParam returns result once the procedure has returned.
void EndDialog(HWND dialog, int16_t result);

// A message box owned by a dialog is MessageBox (host/user.h) with the dialog as owner; the
// dialog's front end shows it over the dialog.

}  // namespace host
