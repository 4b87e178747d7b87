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
