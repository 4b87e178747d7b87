// A record built from defaults and the profile. A device and port seen for the first time get
// their base section written with the repaired defaults, so even a query that only copies settings
// leaves the profile entries of a new device and port behind. Repaired values of an existing
// section are written back to the section they came from.
#include "host/kernel.h"
#include "settings/settings.h"

namespace stamp {

void BuildSettingsFromProfile(DeviceSettings* record, std::string& deviceName, const char* port) {
  if (record == nullptr) return;
  if (port == nullptr) port = "NULL";
  deviceName = ResolveDeviceName(deviceName.c_str());

  const std::string base = MakeSectionName(deviceName.c_str(), nullptr, port);
  char keys[512];   // the first key is enough to tell that the section exists
  const bool baseExists = host::ProfileListKeys(base.c_str(), keys, sizeof keys) > 0;

  InitDefaultSettings(record, deviceName.c_str());
  if (baseExists) {
    ReadSettings(record, port, true);
    if (ValidateSettings(record, false, true) != 0) WriteSettings(record, port);
  } else {
    ValidateSettings(record, false, true);
    WriteSettings(record, port);
  }
}

}  // namespace stamp
