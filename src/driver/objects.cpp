// Drawing objects: REALIZEOBJECT, COLORINFO, ENUMOBJ, ENUMDFONTS.
//
// The DIB engine realises every object; for the driver's device its destination is the band.
// The driver adds its own 16 x 16 patterns for solid brushes, maps colours to 256 greys and
// refuses pens wider than a twentieth of an inch on the device. Memory bitmaps have no
// resolution of their own, so no pen limit applies to them: the DIB engine draws any width.
#include <initializer_list>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/dib.h"
#include "raster/raster.h"

namespace stamp {
namespace {

constexpr int16_t kDeleteBrush = -2;
constexpr host::COLORREF kWhite = 0x00FFFFFF;
constexpr host::COLORREF kBlack = 0;

// The destination the DIB engine draws into: the band for the device, else the bitmap itself.
host::BITMAP* Target(void* device) {
  if (IsNotMemoryBitmap(device)) return &static_cast<DeviceRecord*>(device)->band;
  return static_cast<host::BITMAP*>(device);
}

}  // namespace

int16_t REALIZEOBJECT(void* device, int16_t style, const void* inObject, void* outObject,
                      const void* textXform) {
  if (device == nullptr) return 0;
  if (IsNotMemoryBitmap(device)) EnsureBandMemory(static_cast<DeviceRecord*>(device));
  host::BITMAP* target = Target(device);

  if (style == host::OBJ_PEN && inObject != nullptr && IsNotMemoryBitmap(device)) {
    const auto* record = static_cast<const DeviceRecord*>(device);
    const auto* pen = static_cast<const host::LOGPEN*>(inObject);
    if (pen->lopnWidth.x > RoundHalfUp(0.05 * record->resolutionY)) return 0;
  }
  if (style == kDeleteBrush && IsDeviceRecord(device))
    ReleaseDriverBrush(static_cast<DeviceRecord*>(device), inObject);

  const int16_t result = host::DMREALIZEOBJECT(target, style, inObject, outObject, textXform);

  if (style == host::OBJ_BRUSH && IsDeviceRecord(device) && outObject != nullptr &&
      inObject != nullptr)
    RealizeDriverBrush(static_cast<DeviceRecord*>(device),
                       static_cast<const host::LOGBRUSH*>(inObject), outObject);
  return result;
}

uint32_t COLORINFO(void* device, host::COLORREF colour, host::PCOLOR* physColour) {
  if (device == nullptr) return 0;
  host::BITMAP* target = Target(device);
  const uint32_t result = host::DMCOLORINFO(target, colour, physColour);
  if (target->bmPlanes != 1 || physColour == nullptr) return result;
  const uint32_t grey = GreyLevel(colour);
  *physColour = (*physColour & 0xFF000000u) | (grey * 0x010101u);
  return grey * 0x010101u;
}

int16_t ENUMOBJ(void* device, int16_t style, host::ENUMPROC callback, void* clientData) {
  if (device == nullptr) return 0;
  if (!IsDeviceRecord(device))
    return host::DMENUMOBJ(static_cast<host::BITMAP*>(device), style, callback, clientData);
  if (callback == nullptr) return 0;
  const auto* record = static_cast<const DeviceRecord*>(device);

  int16_t result = 1;
  if (style == host::OBJ_PEN) {
    const int16_t maxWidth = MaxPenWidth(record->resolutionY);
    for (uint16_t penStyle = host::PS_SOLID; penStyle <= host::PS_DASHDOTDOT; ++penStyle) {
      for (const host::COLORREF colour : {kWhite, kBlack}) {
        for (int16_t width = 0; width <= maxWidth; ++width) {
          const host::LOGPEN pen{penStyle, {width, 0}, colour};
          result = callback(&pen, clientData);
          if (result == 0) return 0;
        }
      }
    }
    return result;
  }
  if (style == host::OBJ_BRUSH) {
    for (const host::COLORREF colour : {kBlack, kWhite}) {
      const host::LOGBRUSH brush{host::BS_SOLID, colour, 0, nullptr};
      if ((result = callback(&brush, clientData)) == 0) return 0;
    }
    for (const host::COLORREF colour : {kBlack, kWhite}) {
      for (int16_t hatch = host::HS_HORIZONTAL; hatch <= host::HS_DIAGCROSS; ++hatch) {
        const host::LOGBRUSH brush{host::BS_HATCHED, colour, hatch, nullptr};
        if ((result = callback(&brush, clientData)) == 0) return 0;
      }
    }
    const host::LOGBRUSH hollow{host::BS_HOLLOW, kWhite, 0, nullptr};
    return callback(&hollow, clientData);
  }
  return 1;
}

int16_t ENUMDFONTS(void* device, const char* faceName, host::FONTENUMPROC callback,
                   void* clientData) {
  host::DMENUMDFONTS(device, faceName, callback, clientData);
  return -1;
}

}  // namespace stamp
