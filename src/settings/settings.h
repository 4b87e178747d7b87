// Job settings: the device-mode record and its entry points, profile storage and presets,
// validation, capabilities, installation.
#pragma once
#include <cstdint>
#include <string>

#include "host/user.h"
#include "settings/device_settings.h"

namespace stamp {

void InitDefaultSettings(DeviceSettings* record, const char* deviceName);
// The private fields' defaults, PresetName emptied; PortName is left as it is.
void SetDefaultJobSettings(DeviceSettings* record);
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

// Keys of the base section only.
constexpr const char* kPresetsKey = "Presets";
constexpr const char* kCurrentPresetKey = "CurrentPreset";
constexpr int kDeviceNameMax = 31;   // dmDeviceName without its NUL
constexpr int kPortNameMax = 33;     // PortName without its NUL
constexpr int kPresetNameMax = 255;  // PresetName without its NUL

// ---- Setup dialog ----
// Runs the setup dialog ("ORVDIAL", DIALOGFN) on record, owned by owner. The dialog's working
// record is driver-wide, so a second dialog is refused with -1 while one is open; otherwise the
// result is the dialog service's (1 OK, 2 Cancel, negative when it could not be shown).
// port: the whole port name the settings are kept under (null: the record's PortName).
int16_t RunSetupDialog(host::HWND owner, DeviceSettings* record, const char* port = nullptr);
bool IsSetupDialogOpen();

// ---- Validation ----
int16_t ValidateSettings(DeviceSettings* record, bool report, bool repair);
void ShowSettingsError(const char* text);

}  // namespace stamp
