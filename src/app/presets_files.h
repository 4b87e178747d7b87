// Presets as files: a preset of a device and port written as a small INI text, and read back
// into a preset with every check the driver makes of settings, so that stamp makers can share
// the settings of a material. The text:
//
//   ; Tessan Stamp preset "Red rubber 2.3 mm"
//   ; device: Tessan Stamp (port FILE:)
//   ; exported: 2026-12-24 16:40 UTC
//   ; resolution: 600 dpi (PrintQuality 605)
//   [Preset]
//   Name=Red rubber 2.3 mm
//   PaperType=0
//   ...                      every key the driver keeps in a preset, as whole numbers
#pragma once
#include <string>
#include <vector>

#include "app/app.h"
#include "settings/device_settings.h"

namespace stamp::app {

// The largest preset file read.
constexpr size_t kMaxPresetFileBytes = 16 * 1024;

// The settings of a saved preset (the device and port's record with the preset's section read
// into it, as printing with --preset does). Throws CommandError when there is no such preset.
DeviceSettings ReadPresetRecord(const CommonOptions& options, const std::string& name);

// The file's text for a preset record.
std::string PresetFileText(const CommonOptions& options, const DeviceSettings& record, const std::string& name);

struct PresetFile {
  std::string name;
  std::vector<std::pair<std::string, int16_t>> values;  // key as the file spells it, value
};
// Parses and checks the text's form: comments, one [Preset] section, Name and each key the
// driver keeps exactly once, whole numbers in range. False with a one-line reason.
bool ParsePresetFile(const std::string& text, PresetFile& out, std::string& error);

// Saves the file's settings as preset `name` (the file's own name when empty) of the device and
// port, after the driver's validation of the record; the preset in use stays as it was. Throws
// CommandError, and then nothing was written.
void ImportPreset(const CommonOptions& options, const std::string& path, const std::string& name);

}  // namespace stamp::app
