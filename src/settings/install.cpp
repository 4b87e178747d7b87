// DEVINSTALL: a device installed, moved or removed. The only care taken is that the base settings
// of the old and the new port never carry a shoulder width of 0, so no stamp job starts without
// shoulders because of an empty or zeroed profile value. Nothing is copied, moved or deleted.
#include "driver/entry.h"
#include "host/kernel.h"
#include "host/user.h"
#include "settings/settings.h"

namespace stamp {

namespace {

void KeepShoulders(const char* deviceName, const char* port) {
  const std::string section = MakeSectionName(deviceName, nullptr, port);
  if (host::ProfileReadInt(section.c_str(), "Stamp.Shoulders", 25) != 0) return;
  char text[16];
  host::FormatPrint(text, "%d", 25);
  host::ProfileWriteString(section.c_str(), "Stamp.Shoulders", text);
}

}  // namespace

int16_t DEVINSTALL(host::HWND /*window*/, const char* deviceName, const char* oldPort,
                   const char* newPort) {
  if (deviceName != nullptr && oldPort != nullptr) KeepShoulders(deviceName, oldPort);
  if (deviceName != nullptr && newPort != nullptr) KeepShoulders(deviceName, newPort);
  return 1;
}

}  // namespace stamp
