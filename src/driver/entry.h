// The exported entry points of module STAMPTES, by ordinal. The host calls nothing else. Each
// entry point opens with guard clauses returning its documented result; nothing throws across one.
// "device" is the destination: the driver's DeviceRecord (first word 4159) or a host memory
// bitmap (first word 0).
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dib.h"
#include "host/types.h"
#include "host/user.h"
#include "settings/device_settings.h"

namespace stamp {

constexpr const char* kModuleName = "STAMPTES";
constexpr const char* kModuleDescription = "DDRV Tessan Stamp:421,298,298";

// 1
int16_t BITBLT(void* dest, int16_t destX, int16_t destY, void* src, int16_t srcX, int16_t srcY,
               int16_t width, int16_t height, uint32_t rop, const void* physBrush,
               const host::DRAWMODE* drawMode);
// 2
uint32_t COLORINFO(void* device, host::COLORREF colour, host::PCOLOR* physColour);
// 3
int16_t CONTROL(void* device, int16_t escape, const void* input, void* output);
// 4
void DISABLE(void* device);
// 5: style bit 0 (InquireInfo) set: info is a GDIINFO; else the memory for the DeviceRecord.
constexpr uint16_t kInquireInfo = 0x0001;
int16_t ENABLE(void* info, uint16_t style, const char* deviceName, const char* port,
               const DeviceSettings* input);
// 6
int16_t ENUMDFONTS(void* device, const char* faceName, host::FONTENUMPROC callback,
                   void* clientData);
// 7
int16_t ENUMOBJ(void* device, int16_t style, host::ENUMPROC callback, void* clientData);
// 8
int16_t OUTPUT(void* dest, int16_t style, int16_t count, host::POINT* points, const void* physPen,
               const void* physBrush, const host::DRAWMODE* drawMode, host::RECT* clip);
// 9
uint32_t PIXEL(void* device, int16_t x, int16_t y, host::PCOLOR colour,
               const host::DRAWMODE* drawMode);
// 10
int16_t REALIZEOBJECT(void* device, int16_t style, const void* inObject, void* outObject,
                      const void* textXform);
// 11
uint32_t STRBLT(void* device, int16_t x, int16_t y, const host::RECT* clip, const char* text,
                int16_t count, const void* physFont, const host::DRAWMODE* drawMode,
                const void* textXform);
// 12
int16_t SCANLR(void* device, int16_t x, int16_t y, host::PCOLOR colour, int16_t style);
// 13
int16_t DEVICEMODE(host::HWND window, uintptr_t module, const char* deviceName, const char* port);
// 14
uint32_t EXTTEXTOUT(void* device, int16_t x, int16_t y, const host::RECT* clip, const char* text,
                    int16_t count, const void* physFont, const host::DRAWMODE* drawMode,
                    const void* textXform, const int16_t* charWidths, const host::RECT* opaque,
                    uint16_t options);
// 15 .. 18
int16_t GETCHARWIDTH(void* device, int16_t* widths, uint16_t first, uint16_t last,
                     const void* physFont, const host::DRAWMODE* drawMode,
                     const void* textXform);
int16_t DEVICEBITMAP(void* device, int16_t command, void* bitmap, void* bits);
int16_t FASTBORDER(const host::RECT* rect, int16_t h, int16_t v, uint32_t rop, void* device,
                   const void* physBrush, const host::DRAWMODE* drawMode, const host::RECT* clip);
int16_t SETATTRIBUTE(void* device, int16_t stateNum, int16_t index, int16_t attribute);
// 19
int16_t WEP(int16_t code);
// 21. The host knows the size of the bits and of the header with its colour table and passes
// both, so that no row is read past what the caller handed over.
int16_t SETDIBITSTODEVICE(void* dest, int16_t x, int16_t y, uint16_t firstScan, uint16_t scanCount,
                          const host::RECT* clip, const host::DRAWMODE* drawMode, const void* bits,
                          uint32_t bitsBytes, host::BITMAPINFO* info, uint32_t infoBytes,
                          const void* translate);
// 28
int16_t STRETCHDIBITS(void* dest, int16_t getSet, int16_t destX, int16_t destY, int16_t destWidth,
                      int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth,
                      int16_t srcHeight, const void* bits, uint32_t bitsBytes,
                      const host::BITMAPINFO* info, uint32_t infoBytes, const void* translate,
                      uint32_t rop, const void* physBrush, const host::DRAWMODE* drawMode,
                      const host::RECT* clip);
// 90
int16_t EXTDEVICEMODE(host::HWND window, uintptr_t module, DeviceSettings* output,
                      const char* deviceName, const char* port, const DeviceSettings* input,
                      const char* profile, uint16_t mode);
// 91
uint32_t DEVICECAPABILITIES(const char* deviceName, const char* port, uint16_t index, void* output,
                            const DeviceSettings* record);
// 100
int16_t DIALOGFN(host::HWND dialog, uint16_t message, uint16_t wParam, intptr_t lParam);
// 103
int32_t ADVANCEDSETUPDIALOG(host::HWND window, uintptr_t module, const DeviceSettings* input,
                            DeviceSettings* output);
// 104
int16_t DEVINSTALL(host::HWND window, const char* deviceName, const char* oldPort,
                   const char* newPort);

}  // namespace stamp
