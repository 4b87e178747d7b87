// A record built from defaults and the profile. A device and port seen for the first time get
// their base section written with the repaired defaults, so even a query that only copies settings
// leaves the profile entries of a new device and port behind. Repaired values of an existing
// section are written back to the section they came from.
#include <vector>

#include "host/kernel.h"
#include "settings/settings.h"

namespace stamp {

void BuildSettingsFromProfile(DeviceSettings* record, std::string& deviceName, const char* port) {
  if (record == nullptr) return;
  if (port == nullptr) port = "NULL";
  deviceName = ResolveDeviceName(deviceName.c_str());
  // The record holds the name cut to its field, and every section is named from the record; the
  // caller goes on under the same name, so that the base section tested here, the sections read
  // and written and the store key all agree.
  if (deviceName.size() > size_t(kDeviceNameMax)) deviceName.resize(size_t(kDeviceNameMax));

  const std::string base = MakeSectionName(deviceName.c_str(), nullptr, port);
  // The list leaves out keys that do not fit, so the buffer is ample for any first key.
  std::vector<char> keys(8192);
  const bool baseExists = host::ProfileListKeys(base.c_str(), keys.data(), int(keys.size())) > 0;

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
