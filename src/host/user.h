// User-interface services: message boxes, formatted print into a buffer, rectangle helpers, the
// settings-change broadcast.
#pragma once
#include <cstdint>

#include "host/types.h"

namespace host {

using HWND = uintptr_t;   // an owner window; 0 for none

enum : uint16_t { MB_OK = 0x0000, MB_ICONEXCLAMATION = 0x0030, MB_ICONINFORMATION = 0x0040 };
enum : int16_t { IDOK = 1, IDCANCEL = 2 };

// Shows a message to the user through the active front end and returns the button pressed.
int16_t MessageBox(HWND owner, const char* text, const char* title, uint16_t flags);

// Formatted print with the host's rules: %d and %i are signed 16-bit, %u unsigned 16-bit, %ld and
// %lu 32-bit, %x and %X hexadecimal, %c, %s, %%, with flags '-' and '0' and a width. At most
// 1024 characters are written (the NUL included); returns the characters written without the NUL.
int FormatPrint(char* buf, const char* format, ...);
constexpr int kFormatBufferSize = 1024;

// Intersection of two rectangles; false (and an empty result) when they do not meet.
bool IntersectRect(RECT* out, const RECT* a, const RECT* b);
void OffsetRect(RECT* r, int16_t dx, int16_t dy);
bool IsRectEmpty(const RECT* r);

constexpr uint16_t WM_DEVMODECHANGE = 0x001B;
// Sends a message to every top-level window; the text is the message's pointer argument.
void BroadcastMessage(uint16_t message, const char* text);

}  // namespace host
