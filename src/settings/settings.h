// Job settings: the device-mode record and its entry points, profile storage and presets,
// validation, capabilities, installation.
#pragma once
#include <cstdint>
#include <string>

#include "settings/device_settings.h"

namespace stamp {

void InitDefaultSettings(DeviceSettings* record, const char* deviceName);
void MergeInputSettings(DeviceSettings* working, const DeviceSettings* input);
bool IsOwnRecord(const DeviceSettings* record);

// ---- Profile storage ----
std::string ResolveDeviceName(const char* deviceName);
std::string MakeSectionName(const char* deviceName, const char* presetName, const char* portName);
// deviceName is replaced by the resolved name.
void BuildSettingsFromProfile(DeviceSettings* record, std::string& deviceName, const char* port);
void ReadSettings(DeviceSettings* record, const char* port, bool useCurrentPreset);
void WriteSettings(const DeviceSettings* record, const char* port);
constexpr int kPresetListMax = 511;
// The "Presets" value (at most 511 characters); its length is the result's size.
std::string ReadPresetList(const char* deviceName, const char* port);
void WriteCurrentPreset(const char* deviceName, const char* port, const char* presetName);
int16_t AddPresetToList(const char* deviceName, const char* port, const char* presetName);
void DeletePreset(const char* deviceName, const char* port, const char* presetName);

// ---- Validation ----
int16_t ValidateSettings(DeviceSettings* record, bool report, bool repair);
void ShowSettingsError(const char* text);

}  // namespace stamp
