// Preset bookkeeping in the base section: "Presets" lists the names, comma-separated with nothing
// between them, at most 511 characters; "CurrentPreset" names the preset in use (empty: the base
// section itself). A preset exists as a section of its own; being listed only shows it in the
// dialog.
//
// The list test compares whole names: a name that is only part of a listed one ("Smal" beside
// "Small") is listed too.
//
// Changes to "Presets" and "CurrentPreset" are read-modify-writes done in one locked step of the
// profile, so two processes saving or deleting presets at once do not lose each other's names.
#include <cstring>

#include "host/kernel.h"
#include "host/profile_update.h"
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

// Whether a name is one of the list's comma-separated items.
bool ListHolds(const std::string& list, const std::string& name) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (list.compare(start, comma - start, name) == 0) return true;
    start = comma + 1;
  }
  return false;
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
  // The list is read and written in one locked step, so a name another process adds at the same
  // moment is not lost. The message about a full list waits until the profile is free again.
  bool full = false;
  bool added = false;
  const bool written = host::ProfileUpdateString(
      BaseSection(deviceName, port).c_str(), kPresetsKey, [&](std::string& list) {
        if (list.size() > size_t(kPresetListMax)) list.resize(size_t(kPresetListMax));
        // An empty name is not added to a list that has names.
        if (!list.empty() && (name.empty() || ListHolds(list, name))) return false;
        const size_t newLength = list.size() + (list.empty() ? 0 : 1) + name.size();
        if (newLength > size_t(kPresetListMax)) {
          full = true;
          return false;
        }
        if (!list.empty()) list += ",";
        list += name;
        added = true;
        return true;
      });
  if (full) host::MessageBox(0, "Too many presets, please delete some", kModelName, host::MB_OK);
  return written && added ? 1 : 0;
}

void DeletePreset(const char* deviceName, const char* port, const char* presetName) {
  const std::string name = presetName != nullptr ? presetName : "";
  const std::string base = BaseSection(deviceName, port);

  // Keep every other item in its order, empty ones too; the comparison is exact. The list is
  // rewritten in the same locked step it is read in, like AddPresetToList.
  bool listed = false;
  host::ProfileUpdateString(base.c_str(), kPresetsKey, [&](std::string& list) {
    if (list.size() > size_t(kPresetListMax)) list.resize(size_t(kPresetListMax));
    if (list.empty()) return false;
    listed = true;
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
    list = kept;
    return true;
  });
  if (!listed) return;

  host::ProfileUpdateString(base.c_str(), kCurrentPresetKey, [&](std::string& current) {
    if (current.size() > size_t(kCurrentPresetRead)) current.resize(size_t(kCurrentPresetRead));
    if (current != name) return false;
    current.clear();
    return true;
  });

  // An empty name, or one too long to be part of a section name, names the base section itself;
  // that section holds the device's own settings and the list, and is never deleted here.
  const std::string section = MakeSectionName(deviceName, name.c_str(), port);
  if (section != base) host::ProfileDeleteSection(section.c_str());
}

}  // namespace stamp
