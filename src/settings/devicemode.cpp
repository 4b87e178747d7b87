// DEVICEMODE: the older setup entry point; prompt, and keep the result on OK.
#include "driver/entry.h"

namespace stamp {

int16_t DEVICEMODE(host::HWND window, uintptr_t module, const char* deviceName, const char* port) {
  const int16_t result = EXTDEVICEMODE(window, module, nullptr, deviceName, port, nullptr, nullptr,
                                       DM_PROMPT | DM_UPDATE);
  return result == 1 ? 1 : 0;
}

}  // namespace stamp
