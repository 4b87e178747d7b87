// stamp settings show|set, stamp presets list|save|delete, stamp caps: the engraver's settings of
// one device and port, always through the driver's own entry points (EXTDEVICEMODE with DM_COPY to
// read, DM_MODIFY | DM_UPDATE to keep, DEVICECAPABILITIES, the preset operations), so the command
// line sees and leaves exactly what an application would.
//
// A change the driver would repair is refused before anything is written: the record is checked
// on a copy with the driver's own validation, whose messages become the error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/settings_keys.h"
#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/kernel/profile_file.h"
#include "platform/user/front_end.h"
#include "settings/settings.h"

namespace stamp::app {

namespace {

// Hands a changed record to the driver to be kept: in its store, the profile and the preset list.
void KeepSettings(const CommonOptions& options, const DeviceSettings& record) {
  // Declared outside the block so that the transaction has ended by the time the result is judged;
  // the checks below then run with this function's hold on the profile released.
  int16_t result;
  {
    host::ProfileTransaction change;   // the driver's writes, key by key, become one write
    result = EXTDEVICEMODE(0, 0, nullptr, options.device.c_str(), options.port.c_str(), &record,
                           nullptr, DM_MODIFY | DM_UPDATE);
  }
  // Profile errors come first, so a failed read or write is reported as such and not as a result
  // code of the driver.
  ThrowIfProfileError();
  // Only 1 counts as kept. -1 gets a message of its own, and any other value is reported with its
  // number.
  if (result == -1) throw CommandError{"the driver is busy with another settings change"};
  if (result != 1)
    throw CommandError{"the driver did not keep the settings (result " + std::to_string(result) +
                       ")"};
}

// Collects the message boxes the driver shows while it lives; with echo they are also printed as
// the command line prints every message box.
class CollectMessages {
 public:
  // Puts its own handler in place for the object's lifetime and remembers the one it displaced.
  // The handler holds a pointer to this object, which is why copying is deleted: a copy would
  // restore the old handler a second time and leave the lambda tied to the first object.
  explicit CollectMessages(bool echo = false) {
    previous_ = host::SetMessageBoxHandler(
        [this, echo](host::HWND, const std::string& text, const std::string& title, uint16_t) {
          texts_.push_back(text);
          if (echo) std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
          // Nobody is there to press a button, so every box is answered with OK and the driver
          // carries on at once.
          return int16_t(host::IDOK);
        });
  }
  // Restores the displaced handler. Collectors that overlap must end in the reverse order of their
  // creation, or a handler whose object is gone would be put back.
  ~CollectMessages() { host::SetMessageBoxHandler(std::move(previous_)); }
  CollectMessages(const CollectMessages&) = delete;
  CollectMessages& operator=(const CollectMessages&) = delete;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  host::MessageBoxHandler previous_;
};

// Empty when the driver would keep the record as it is; else why it would not.
std::string WhatValidationRepairs(const DeviceSettings& record) {
  // Validation repairs the record in place, so it works on a copy; the caller's record stays as
  // the user asked for it, and the two can be compared below.
  DeviceSettings repaired = record;
  std::vector<std::string> reasons;
  {
    CollectMessages messages;
    // A return of 0 ends the check with no reasons. The boxes raised by the call land in the
    // collector instead of being shown.
    if (ValidateSettings(&repaired, true, true) == 0) return "";
    // Copied out because the collector and its texts end with this block.
    reasons = messages.texts();
  }
  // Power, speed and rate are repaired without a message of the driver's own.
  static constexpr const char* kSilent[] = {"RasterPower", "RasterSpeed", "VectorPower",
                                            "VectorSpeed", "VectorRate"};
  // Compares each silently repaired key before and after. If a RasterPower of 120 came back as
  // 100, the reason would read "Error: RasterPower 120 is out of range (the driver would use
  // 100)". The result of the lookup is used unchecked, so each name in kSilent must exist in the
  // key table.
  for (const char* name : kSilent) {
    const SettingKey& key = *FindSettingKey(name);
    const int16_t before = ReadSetting(record, key);
    const int16_t after = ReadSetting(repaired, key);
    if (before == after) continue;
    reasons.push_back(std::string("Error: ") + key.key + " " + std::to_string(before) +
                      " is out of range (the driver would use " + std::to_string(after) + ")");
  }
  std::string text;
  // Joins the reasons with "; ", without one in front of the first, so that several repairs fit in
  // one error line.
  for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
  return text;
}

// Which section the record's settings come from and go to.
std::string SectionLabel(const CommonOptions& options, const DeviceSettings& record) {
  // An empty PresetName in the record stands for the base settings; SavePreset and UsePreset
  // follow the same convention.
  return record.PresetName[0] != '\0' ? "preset \"" + std::string(record.PresetName) + "\""
                                      : "the base settings of " + options.device + " on " + options.port;
}

// Prints the record in the key table's order, and in both forms the preset comes last. The plain
// form has bare integers and no "#" text, so scripts can split each line at "=".
void ShowSettings(const CommonOptions& options, bool plain) {
  UseProfile(options);
  const DeviceSettings record = CurrentSettings(options);
  if (plain) {
    for (const SettingKey& key : kSettingKeys)
      std::printf("%s=%d\n", key.key, int(ReadSetting(record, key)));
    std::printf("Preset=%s\n", record.PresetName);
    return;
  }
  std::printf("# %s (%s)\n", SectionLabel(options, record).c_str(),
              record.PresetName[0] != '\0' ? "stamp presets use --none shows the base settings"
                                           : "no preset in use");
  for (const SettingKey& key : kSettingKeys) {
    // Key and value are joined before padding so that the notes line up: "RasterPower=80" has 14
    // characters and gets 6 spaces to fill the 20 columns. A longer assignment is not cut; it only
    // pushes its note to the right.
    const std::string assignment = std::string(key.key) + "=" + std::to_string(ReadSetting(record, key));
    std::printf("%-20s # %s\n", assignment.c_str(), DescribeSetting(record, key).c_str());
  }
  std::printf("Preset=%s\n", record.PresetName);
}

// Applies every assignment to a record in memory, validates the result as a whole, and only then
// hands it to KeepSettings. An error in any assignment therefore throws before the driver is asked
// to keep anything, and the earlier ones are dropped with it.
void SetSettings(const CommonOptions& options, const std::vector<std::string>& assignments) {
  UseProfile(options);
  host::ProfileTransaction change;   // read, change and keep under one hold of the profile's lock
  DeviceSettings record = CurrentSettings(options);
  // Gathers the dmFields bits of the settings touched, across all assignments.
  uint32_t changed = 0;
  for (const std::string& assignment : assignments) {
    std::string error;
    if (!ApplySettingAssignment(record, changed, assignment, error)) throw CommandError{error};
    // The key is the text before the first "=", so "RasterPower=80" looks up "RasterPower". The
    // lookup comes after the assignment was accepted, which is what lets the pointer be used
    // without a null check.
    const SettingKey* key = FindSettingKey(assignment.substr(0, assignment.find('=')));
    if (!key->stored)
      throw CommandError{std::string(key->key) +
                         " is read from the profile but never written by the driver; edit the "
                         "profile to change it"};
  }
  // Runs after the last assignment, so values that depend on each other are judged together and
  // not in the half-changed states between them.
  if (const std::string why = WhatValidationRepairs(record); !why.empty()) {
    // Looks up the code for the requested print quality only to decide whether the error should
    // also list the valid resolutions.
    int16_t code = 0;
    NormalizeResolution(record.dmPrintQuality, &code, nullptr);
    // The resolutions there are, each in dpi with the code the profile keeps.
    throw CommandError{why + (IsResolutionCode(code) ? "" : " (PrintQuality takes " + ResolutionChoices() + ")")};
  }
  // In a DEVMODE-style record dmFields names the members that carry a value, so the changed ones
  // are marked before the driver gets the record with DM_MODIFY.
  record.dmFields |= changed;
  KeepSettings(options, record);
  // Reached only if the driver kept the record, since KeepSettings throws otherwise. The error
  // check after it keeps "changed" from being printed when the profile failed.
  change.Commit();
  ThrowIfProfileError();
  std::printf("changed %s\n", SectionLabel(options, record).c_str());
}

// The device name the driver works under: resolved, and cut to the record's field as the driver
// cuts it, so that the preset commands use the sections the driver keeps.
std::string WorkingDeviceName(const CommonOptions& options) {
  // Resolving comes before cutting: the limit applies to the resolved name, not to what the user
  // typed.
  std::string device = ResolveDeviceName(options.device.c_str());
  if (device.size() > size_t(kDeviceNameMax)) device.resize(size_t(kDeviceNameMax));
  return device;
}

// Splits at commas and drops empty items. For "A,,B" the starts are 0, 2 and 3: "A" is taken, the
// comma at 2 yields nothing, and "B" runs to the end of the text. An empty list gives no items.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

}  // namespace

// Stands outside the unnamed namespaces, so it has external linkage. It does not select the
// profile or check for profile errors itself: the callers here run UseProfile first and
// ThrowIfProfileError afterwards.
std::vector<std::string> PresetNames(const CommonOptions& options) {
  const std::string device = WorkingDeviceName(options);
  return SplitList(ReadPresetList(device.c_str(), options.port.c_str()));
}

namespace {

void ListPresets(const CommonOptions& options) {
  UseProfile(options);
  const DeviceSettings record = CurrentSettings(options);
  const std::vector<std::string> names = PresetNames(options);
  // Checked before the first line is printed, so a failed read does not pass for a short or empty
  // list.
  ThrowIfProfileError();
  for (const std::string& name : names)
    std::printf("%s %s\n", name == record.PresetName ? "*" : " ", name.c_str());
}

// Expects the working device name, because device, separator and preset name share one length
// limit. With a device name of 20 characters, 234 more pass the first test (20 + 1 + 234 = 255)
// and 235 do not. kPresetNameMax is a second limit, and SavePreset copies the name into the record
// with no length check of its own.
void CheckPresetName(const std::string& device, const std::string& name) {
  if (name.empty()) throw CommandError{"a preset needs a name"};
  // A comma would make SplitList read one preset as two, and a line end would break the line the
  // name is written on.
  if (name.find_first_of(",\r\n") != std::string::npos)
    throw CommandError{"a preset name may not hold a comma or a line end"};
  // Longer names do not fit in a section name and would read and write the base settings.
  if (device.size() + 1 + name.size() >= 256 || name.size() > size_t(kPresetNameMax))
    throw CommandError{"preset name too long (at most " + std::to_string(254 - device.size()) +
                       " characters with this device name)"};
}

// Saves by putting the new name into the current record and having the driver keep it: the name in
// the record decides which preset the settings go to. An existing preset of that name is not
// refused.
void SavePreset(const CommonOptions& options, const std::string& name) {
  UseProfile(options);
  const std::string device = WorkingDeviceName(options);
  CheckPresetName(device, name);
  host::ProfileTransaction change;
  DeviceSettings record = CurrentSettings(options);
  // Clears the whole field first. The copy below brings no terminating zero, and the tail of a
  // longer old name would otherwise remain behind a shorter new one.
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  std::memcpy(record.PresetName, name.data(), name.size());
  bool full = false;
  {
    // The driver tells of a full list with a message box; it still saves the preset's settings.
    CollectMessages messages(true);
    KeepSettings(options, record);
    // The full list is recognised by the exact text of the driver's message; if that text changes,
    // this comparison must change with it.
    for (const std::string& text : messages.texts())
      full = full || text == "Too many presets, please delete some";
  }
  // Commits before the full list is reported, so the error below does not undo the settings that
  // were saved.
  change.Commit();
  ThrowIfProfileError();
  if (full)
    throw CommandError{"preset \"" + name +
                       "\" was saved but is not listed: the preset list is full"};
}

void UsePreset(const CommonOptions& options, const std::string& name, bool none) {
  UseProfile(options);
  const std::string device = WorkingDeviceName(options);
  // True when both or neither are given: with a name and --none both sides are true, with neither
  // both are false. An empty name counts as none given.
  if (none == !name.empty()) throw CommandError{"give a preset's name or --none"};
  if (!none) {
    CheckPresetName(device, name);
    // Only listed names are accepted, and the comparison is exact. A preset saved while the list
    // was full is therefore refused here, although its settings exist.
    bool listed = false;
    for (const std::string& item : PresetNames(options))
      listed = listed || item == name;
    // A failed read would leave the name unlisted, so it is reported before the "no preset"
    // message can mislead.
    ThrowIfProfileError();
    if (!listed) throw CommandError{"no preset named \"" + name + "\" (stamp presets list shows them)"};
  }
  // An empty name selects the base settings.
  WriteCurrentPreset(device.c_str(), options.port.c_str(), none ? "" : name.c_str());
  ThrowIfProfileError();
  // The --none text has no conversion in it; printf ignores the extra argument.
  std::printf(none ? "the base settings are in use\n" : "preset \"%s\" is in use\n", name.c_str());
}

// Only whether anything was listed matters; the key names themselves are dropped with the buffer.
bool SectionHasKeys(const std::string& section) {
  std::vector<char> keys(8192);
  return host::ProfileListKeys(section.c_str(), keys.data(), int(keys.size())) > 0;
}

// Works from two signs of a preset, its entry in the list and its section in the profile, and uses
// the section again at the end to see whether the deletion took effect.
void RemovePreset(const CommonOptions& options, const std::string& name) {
  UseProfile(options);
  const std::string device = WorkingDeviceName(options);
  CheckPresetName(device, name);
  const char* port = options.port.c_str();
  const std::string section = MakeSectionName(device.c_str(), name.c_str(), port);
  bool listed = false;
  for (const std::string& item : PresetNames(options))
    listed = listed || item == name;
  // Either sign is enough, so a preset that was saved but never listed can still be deleted.
  if (!listed && !SectionHasKeys(section)) {
    ThrowIfProfileError();
    throw CommandError{"no preset named \"" + name + "\""};
  }
  {
    // The block ends the transaction before the error check and the second look at the section.
    host::ProfileTransaction change;
    DeletePreset(device.c_str(), port, name.c_str());
  }
  ThrowIfProfileError();
  if (SectionHasKeys(section))
    throw CommandError{"preset \"" + name + "\" was not deleted: the preset list is empty"};
}

// Paper names are Windows-1252 text; the terminal wants UTF-8.
std::string FromWindows1252(const char* text) {
  static constexpr uint16_t k80to9F[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  // Read as unsigned char: where char is signed, bytes from 0x80 up would be negative and pass the
  // test for plain ASCII. The text must end with a zero byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // Only 0x80 to 0x9F need the table; below and above it a Windows-1252 byte equals its Unicode
    // code point.
    const uint32_t c = *p < 0x80 ? *p : *p < 0xA0 ? k80to9F[*p - 0x80] : *p;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes, five bits and then six: 0xE9 gives 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes are the longest form needed, because the table's 16-bit entries stay below
      // 0x10000.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The index counts 16-bit values, not bytes: i = 3 reads bytes 6 and 7. memcpy avoids any demand
// on the alignment of the char buffer. Bounds are left to the caller, here and in At32.
int16_t At16(const std::vector<char>& buf, size_t i) {
  int16_t v;
  std::memcpy(&v, buf.data() + 2 * i, sizeof v);
  return v;
}

int32_t At32(const std::vector<char>& buf, size_t i) {
  int32_t v;
  std::memcpy(&v, buf.data() + 4 * i, sizeof v);
  return v;
}

void ShowCapabilities(const CommonOptions& options) {
  UseProfile(options);
  const char* device = options.device.c_str();
  const char* port = options.port.c_str();
  struct Index {
    uint16_t index;
    const char* name;
  };
  static constexpr Index kIndexes[] = {{1, "DC_FIELDS"},
                                       {2, "DC_PAPERS"},
                                       {3, "DC_PAPERSIZE"},
                                       {4, "DC_MINEXTENT"},
                                       {5, "DC_MAXEXTENT"},
                                       {6, "DC_BINS"},
                                       {7, "DC_DUPLEX"},
                                       {8, "DC_SIZE"},
                                       {9, "DC_EXTRA"},
                                       {10, "DC_VERSION"},
                                       {11, "DC_DRIVER"},
                                       {12, "DC_BINNAMES"},
                                       {13, "DC_ENUMRESOLUTIONS"},
                                       {14, "DC_FILEDEPENDENCIES"},
                                       {15, "DC_TRUETYPE"},
                                       {16, "DC_PAPERNAMES"},
                                       {17, "DC_ORIENTATION"},
                                       {18, "DC_COPIES"}};

  // The whole answer is gathered here and printed after the profile check at the end, so an error
  // leaves no partial listing on standard output.
  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\n"; };
  for (const Index& ix : kIndexes) {
    // The largest answer is 41 paper names in 64-byte slots.
    std::vector<char> buf(kPaperCount * 64 + 64, 0);
    const uint32_t answer = DEVICECAPABILITIES(device, port, ix.index, buf.data(), nullptr);
    const std::string head = std::string(ix.name) + " (" + std::to_string(ix.index) + "): ";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", unsigned(answer));
    switch (ix.index) {
      case 1: {
        std::snprintf(hex, sizeof hex, "0x%08X", unsigned(answer));
        std::string names;
        static constexpr struct {
          uint32_t bit;
          const char* name;
        } kBits[] = {{DM_ORIENTATION, "orientation"},
                     {DM_PAPERSIZE, "paper size"},
                     {DM_PAPERLENGTH, "paper length"},
                     {DM_PAPERWIDTH, "paper width"},
                     {DM_SCALE, "scale"},
                     {DM_COPIES, "copies"},
                     {DM_DEFAULTSOURCE, "default source"},
                     {DM_PRINTQUALITY, "print quality"},
                     {DM_TTOPTION, "TrueType option"}};
        // Names just the bits in this table; any other bit shows only in the hexadecimal value.
        for (const auto& b : kBits)
          if (answer & b.bit) names += (names.empty() ? "" : ", ") + std::string(b.name);
        line(head + hex + " (" + names + ")");
        break;
      }
      case 2: {
        std::string s = head + std::to_string(answer) + " paper numbers:";
        for (uint32_t i = 0; i < answer; ++i) s += " " + std::to_string(At16(buf, i));
        line(s);
        break;
      }
      case 3:
      case 16: {
        line(head + std::to_string(answer) +
             (ix.index == 3 ? " paper sizes (tenths of a millimetre, width x length):"
                            : " paper names:"));
        // Sizes come as pairs of 16-bit values, so paper i has its width at 2i and its length at
        // 2i + 1. Names start 64 bytes apart. The printed number is the row, counted from 1, not
        // the driver's paper number.
        for (uint32_t i = 0; i < answer; ++i) {
          char row[128];
          if (ix.index == 3)
            std::snprintf(row, sizeof row, "  %2u  %5d x %5d", unsigned(i + 1), At16(buf, 2 * i),
                          At16(buf, 2 * i + 1));
          else
            std::snprintf(row, sizeof row, "  %2u  %s", unsigned(i + 1),
                          FromWindows1252(buf.data() + 64 * i).c_str());
          line(row);
        }
        break;
      }
      case 4:
      case 5:
        // Both extents are packed in one 32-bit answer, width in the low half: 0x0BB80900 prints
        // as 2304 x 3000.
        line(head + std::to_string(answer & 0xFFFF) + " x " + std::to_string(answer >> 16) +
             " (tenths of a millimetre)");
        break;
      case 6:
        line(head + std::to_string(answer) + " bin: number " + std::to_string(At16(buf, 0)));
        break;
      case 12:
        line(head + std::to_string(answer) + " bin name: " + std::string(buf.data()));
        break;
      case 13: {
        std::string s = head + std::to_string(answer) + " resolutions:";
        for (uint32_t i = 0; i < answer; ++i) {
          // Resolutions are pairs of 32-bit values, unlike the 16-bit paper data. The horizontal
          // one also picks the nominal dpi shown behind it.
          const int32_t x = At32(buf, 2 * i);
          s += " " + std::to_string(x) + "x" + std::to_string(At32(buf, 2 * i + 1)) + " (" +
               std::to_string(NominalDpi(int16_t(x))) + " dpi)";
        }
        line(s);
        break;
      }
      case 7:
        line(head + std::to_string(answer) + (answer ? " (duplex)" : " (no duplex)"));
        break;
      case 10:
      case 11:
        line(head + hex);
        break;
      case 15:
        line(head + std::to_string(answer) + (answer == 1 ? " (TrueType as bitmaps)" : ""));
        break;
      default:
        line(head + std::to_string(answer));
        break;
    }
  }
  ThrowIfProfileError();
  std::fputs(text.c_str(), stdout);
}

}  // namespace

// Parsing happens after this function has returned, so option values live in shared pointers that
// the callbacks hold on to. The common options are captured by reference and must outlive the app.
void AddSettingsCommands(CLI::App& app, CommonOptions& options) {
  CLI::App* settings =
      app.add_subcommand("settings", "show or change the settings of the device and port");
  settings->require_subcommand(0, 1);
  CLI::App* show = settings->add_subcommand(
      "show", "print every setting as Key=Value with its unit and meaning, then the preset in use");
  auto plain = std::make_shared<bool>(false);
  show->add_flag("--plain", *plain, "Key=Value lines only, for scripts");
  CLI::App* set = settings->add_subcommand(
      "set", "change settings, given as Key=Value with the profile's key names");
  auto assignments = std::make_shared<std::vector<std::string>>();
  set->add_option("assignment", *assignments, "Key=Value, e.g. RasterPower=80 Stamp.Shoulders=30")
      ->required();
  show->callback([&options, plain] { ShowSettings(options, *plain); });
  set->callback([&options, assignments] { SetSettings(options, *assignments); });
  // The parent's callback runs for its subcommands too, so it shows the settings only when none
  // was given; otherwise "settings set" would also print the listing.
  settings->callback([settings, &options] {
    if (settings->get_subcommands().empty()) ShowSettings(options, false);
  });

  CLI::App* presets =
      app.add_subcommand("presets", "list, save, use or delete the presets of the device and port");
  presets->require_subcommand(0, 1);
  CLI::App* list =
      presets->add_subcommand("list", "the saved presets; the one in use is marked with *");
  CLI::App* save =
      presets->add_subcommand("save", "save the current settings as a preset and use it");
  CLI::App* del = presets->add_subcommand("delete", "delete a preset");
  CLI::App* use = presets->add_subcommand("use", "use a saved preset's settings from now on (--none: the base settings)");
  auto useName = std::make_shared<std::string>();
  auto useNone = std::make_shared<bool>(false);
  // Not marked as required, since --none takes its place; UsePreset checks that exactly one of the
  // two was given.
  use->add_option("name", *useName, "preset name");
  use->add_flag("--none", *useNone, "use no preset: the base settings");
  use->callback([&options, useName, useNone] { UsePreset(options, *useName, *useNone); });
  auto saveName = std::make_shared<std::string>();
  auto deleteName = std::make_shared<std::string>();
  save->add_option("name", *saveName, "preset name")->required();
  del->add_option("name", *deleteName, "preset name")->required();
  list->callback([&options] { ListPresets(options); });
  save->callback([&options, saveName] { SavePreset(options, *saveName); });
  del->callback([&options, deleteName] { RemovePreset(options, *deleteName); });
  // Plain "presets" lists them, with the same guard as for "settings" above.
  presets->callback([presets, &options] {
    if (presets->get_subcommands().empty()) ListPresets(options);
  });

  CLI::App* caps = app.add_subcommand("caps", "the driver's answer to every capability question");
  caps->callback([&options] { ShowCapabilities(options); });
}

}  // namespace stamp::app
