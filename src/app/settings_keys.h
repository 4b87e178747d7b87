// The settings as the profile names them ("RasterPower", "Stamp.Shoulders", "PrintQuality", ...),
// for commands that read or change a DeviceSettings record key by key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/device_settings.h"

namespace stamp::app {

// One setting: its profile key, the record field it fills, and the dmFields bit a caller's record
// must carry for the driver to take a changed header field (0 for the private fields, which the
// driver takes from its own records whole).
struct SettingKey {
  const char* key;
  size_t offset;  // of the int16_t field in DeviceSettings
  uint32_t fieldBit;
  bool stored;  // written to the profile when the settings are kept
};

// The keys in the profile's order.
constexpr int kSettingKeyCount = 20;
extern const SettingKey kSettingKeys[kSettingKeyCount];

// The key named, compared without regard to case as the profile does; null when unknown.
const SettingKey* FindSettingKey(const std::string& key);
int16_t ReadSetting(const DeviceSettings& record, const SettingKey& key);
void WriteSetting(DeviceSettings& record, const SettingKey& key, int16_t value);

// The value with its unit and what it does, for `stamp settings show` (settings_show.cpp).
std::string DescribeSetting(const DeviceSettings& record, const SettingKey& key);

// Every resolution of the engraver as "160dpi (161), ...": the nominal dpi and its code.
std::string ResolutionChoices();

// "Key=Value": a known key and a whole decimal number in the 16-bit range, or a number with a unit
// of the key (PrintQuality 600dpi; PieceWidth and PieceLength mm, cm, in; powers, speeds, rate
// and Scale %; Stamp.Shoulders mil; Stamp.Bits px). On success the field
// is set (PrintQuality sets dmYResolution too, as reading the profile does) and the key's dmFields
// bit is added to fieldsChanged. On failure the record is unchanged and error says why.
bool ApplySettingAssignment(stamp::DeviceSettings& record, uint32_t& fieldsChanged,
                            const std::string& assignment, std::string& error);

}  // namespace stamp::app

namespace stamp {
// Callers in the driver's own namespace name it either way.
using app::ApplySettingAssignment;
}  // namespace stamp
