// Preset bookkeeping in the base section: "Presets" lists the names, comma-separated with nothing
// between them, at most 511 characters; "CurrentPreset" names the preset in use (empty: the base
// section itself). A preset exists as a section of its own; being listed only shows it in the
// dialog.
//
// The list test is a plain substring search, as the dialog's own list handling expects: a name that
// is part of a listed name counts as listed.
#include <cstring>

#include "host/kernel.h"
#include "host/user.h"
#include "settings/settings.h"

namespace stamp {

namespace {

// DeletePreset compares "CurrentPreset" as read cut to this length, so a longer current name is
// never cleared by it.
constexpr int kCurrentPresetRead = 33;

std::string BaseSection(const char* deviceName, const char* port) {
  return MakeSectionName(deviceName, nullptr, port != nullptr ? port : "NULL");
}

}  // namespace

std::string ReadPresetList(const char* deviceName, const char* port) {
  char list[kPresetListMax + 1] = "";
  host::ProfileReadString(BaseSection(deviceName, port).c_str(), kPresetsKey, "", list,
                          int(sizeof list));
  list[kPresetListMax] = '\0';
  return list;
}

void WriteCurrentPreset(const char* deviceName, const char* port, const char* presetName) {
  host::ProfileWriteString(BaseSection(deviceName, port).c_str(), kCurrentPresetKey,
                           presetName != nullptr ? presetName : "");
}

int16_t AddPresetToList(const char* deviceName, const char* port, const char* presetName) {
  const std::string name = presetName != nullptr ? presetName : "";
  std::string list = ReadPresetList(deviceName, port);
  if (!list.empty() && list.find(name) != std::string::npos) return 0;

  const size_t newLength = list.size() + (list.empty() ? 0 : 1) + name.size();
  if (newLength > size_t(kPresetListMax)) {
    host::MessageBox(0, "Too many presets, please delete some", kModelName, host::MB_OK);
    return 0;
  }
  if (!list.empty()) list += ",";
  list += name;
  host::ProfileWriteString(BaseSection(deviceName, port).c_str(), kPresetsKey, list.c_str());
  return 1;
}

void DeletePreset(const char* deviceName, const char* port, const char* presetName) {
  const std::string name = presetName != nullptr ? presetName : "";
  const std::string list = ReadPresetList(deviceName, port);
  if (list.empty()) return;

  // Keep every other item in its order, empty ones too; the comparison is exact.
  std::string kept;
  bool first = true;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item != name) {
      if (!first) kept += ",";
      kept += item;
      first = false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const std::string base = BaseSection(deviceName, port);
  host::ProfileWriteString(base.c_str(), kPresetsKey, kept.c_str());

  char current[kCurrentPresetRead + 1] = "";
  host::ProfileReadString(base.c_str(), kCurrentPresetKey, "", current, int(sizeof current));
  if (name == current) host::ProfileWriteString(base.c_str(), kCurrentPresetKey, "");

  // An empty name, or one too long to be part of a section name, names the base section itself;
  // that section holds the device's own settings and the list, and is never deleted here.
  const std::string section = MakeSectionName(deviceName, name.c_str(), port);
  if (section != base) host::ProfileDeleteSection(section.c_str());
}

}  // namespace stamp
