// stamp presets export NAME [-o FILE] and stamp presets import FILE [--as NAME]: a preset as a
// small INI text (presets_files.h), added to the presets command of cmd_settings.cpp.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "app/app.h"
#include "app/presets_files.h"
#include "app/settings_keys.h"
#include "driver/driver.h"
#include "host/kernel.h"
#include "settings/settings.h"

namespace stamp::app {
namespace {

// What the driver's own validation leaves alone but the setup dialog keeps in bounds: a preset
// from elsewhere gets the dialog's limits (a shoulder of 30000 mils would outgrow the row ring).
struct Limit {
  const char* key;
  // Both ends are allowed values.
  int lo, hi;
};
constexpr Limit kImportLimits[] = {
    {"PieceLength", 1, 32767}, {"PieceWidth", 1, 32767}, {"JobType", 0, 2},  {"Stamp.Mode", 0, 1},
    {"Stamp.Bits", 0, 6},      {"Stamp.Edges", 0, 6},    {"Stamp.Shoulders", 0, 50},
    {"AutoFocus", 0, 1},       {"AutoRate", 0, 1},
};

// Dropping the carriage return as well lets a file with CRLF line ends read like one with LF. A
// text of blanks only comes back empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// RasterPower only serves as a 16-bit field to parse into; the number may belong to any setting,
// so no limit of that setting is checked here. On failure value is left as it was.
bool ParseWhole(const std::string& text, int16_t& value) {
  DeviceSettings scratch{};
  uint32_t fields = 0;
  std::string error;
  // The same strict reading as --set: sign and digits within the 16-bit range.
  if (!ApplySettingAssignment(scratch, fields, "RasterPower=" + text, error)) return false;
  value = scratch.RasterPower;
  return true;
}

// The cut is in bytes and has to match the driver's, or the sections and preset list used here
// would not be the ones the driver looks up.
std::string WorkingDevice(const CommonOptions& options) {
  std::string device = ResolveDeviceName(options.device.c_str());
  if (device.size() > size_t(kDeviceNameMax)) device.resize(size_t(kDeviceNameMax));
  return device;
}

// Whether the preset list names the preset (a name CheckName took).
bool Listed(const CommonOptions& options, const std::string& name) {
  const std::vector<std::string> names = PresetNames(options);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Callers copy the name into the record's fixed PresetName field without another length check, so
// every name has to pass here first.
void CheckName(const CommonOptions& options, const std::string& name) {
  const std::string device = WorkingDevice(options);
  if (name.empty()) throw CommandError{"a preset needs a name"};
  // The name is written on a line of its own in the exported file, where a line end would split
  // it, and takes its place in a list counted with one separator per name.
  if (name.find_first_of(",\r\n[]") != std::string::npos || name.find('\0') != std::string::npos)
    throw CommandError{"a preset name may not hold a comma, a bracket or a line end"};
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 names, pass instead of comparing as
  // negative numbers.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) throw CommandError{"a preset name may not hold control characters"};
  // Device, one separator and name must stay within 255 bytes: a 12-byte device name leaves 12 + 1
  // + 242 = 255, so 242 bytes for the name. kPresetNameMax applies as well, and the tighter bound
  // decides.
  if (device.size() + 1 + name.size() >= 256 || name.size() > size_t(kPresetNameMax))
    throw CommandError{"preset name too long (at most " + std::to_string(254 - device.size()) +
                       " characters with this device name)"};
}

std::string ReadSmallFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the fstat test below then
  // refuses it. Standard input is duplicated so that the close calls further down leave the
  // original open, and it skips that test so that piped text works.
  const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw CommandError{path + ": cannot open: " + std::strerror(errno)};
  struct stat st {};
  if (path != "-" && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    throw CommandError{path + ": not a regular file"};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      throw CommandError{path + ": cannot read: " + std::strerror(e)};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Tested after each block, so an endless input is dropped at most one buffer past the limit
    // instead of filling memory.
    if (text.size() > kMaxPresetFileBytes) {
      ::close(fd);
      throw CommandError{path + ": larger than a preset file can be (" + std::to_string(kMaxPresetFileBytes) + " bytes)"};
    }
  }
  ::close(fd);
  return text;
}

void WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  // Written beside the target and renamed when complete, so no half preset file is left.
  const std::string temporary = path + ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) throw CommandError{path + ": cannot create: " + std::strerror(errno)};
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose writes out what is still buffered, so a full disk may show up only here. The rename
  // below is reached only when both the write and the close succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    throw CommandError{path + ": cannot write: " + std::strerror(e)};
  }
}

}  // namespace

// Starts from the current settings and lets ReadSettings load the named preset over them. The
// profile must be chosen before the name is checked and looked up, and the lookup comes before the
// load so that an unknown name is an error.
DeviceSettings ReadPresetRecord(const CommonOptions& options, const std::string& name) {
  UseProfile(options);
  CheckName(options, name);
  DeviceSettings record = CurrentSettings(options);
  if (!Listed(options, name)) {
    // A profile that could not be read also yields no names; its own error is reported ahead of
    // "no preset named".
    ThrowIfProfileError();
    throw CommandError{"no preset named \"" + name + "\""};
  }
  // Cleared in full so that a shorter name leaves no tail of the previous one.
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  std::memcpy(record.PresetName, name.data(), name.size());
  ReadSettings(&record, options.port.c_str(), false);
  ThrowIfProfileError();
  return record;
}

// Writes every stored key, because ParsePresetFile refuses a file that lacks one. The lines
// starting with a semicolon are for people: the import skips them.
std::string PresetFileText(const CommonOptions& options, const DeviceSettings& record, const std::string& name) {
  char date[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
  int16_t code = 0, vertical = 0;
  NormalizeResolution(record.dmPrintQuality, &code, &vertical);
  // The nominal dpi goes into the comment line only; a code without a table entry is shown as it
  // is.
  int nominal = code;
  for (const ResolutionEntry& r : kResolutions)
    if (r.code == code) nominal = r.nominal;
  std::string text = "; " + WorkingDevice(options) + " preset \"" + name + "\"\n";
  text += "; device: " + WorkingDevice(options) + " (port " + options.port + ")\n";
  text += std::string("; exported: ") + date + "\n";
  text += "; resolution: " + std::to_string(nominal) + " dpi (PrintQuality " + std::to_string(record.dmPrintQuality) + ")\n";
  text += "[Preset]\nName=" + name + "\n";
  for (const SettingKey& key : kSettingKeys) {
    if (!key.stored) continue;
    text += std::string(key.key) + "=" + std::to_string(ReadSetting(record, key)) + "\n";
  }
  return text;
}

// Accepts the stored keys in any order and any letter case, each exactly once, with an optional
// Name. On false, error holds the reason and out may be partly filled, so callers must not use it.
bool ParsePresetFile(const std::string& text, PresetFile& out, std::string& error) {
  out = PresetFile{};
  if (text.size() > kMaxPresetFileBytes) {
    error = "larger than a preset file can be";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = "not a preset file: it holds NUL bytes";
    return false;
  }
  bool inSection = false, named = false;
  std::set<std::string> seen;
  size_t start = 0;
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // Unlike the keys, the section name must match in case. A second [Preset] is refused too.
      if (line != "[Preset]" || inSection) {
        error = where + "a preset file has one section, [Preset]";
        return false;
      }
      inSection = true;
      continue;
    }
    // The first equals sign splits the line, so "Name=a=b" gives the name "a=b".
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) {
      error = where + "expected Key=Value inside [Preset]";
      return false;
    }
    const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    std::string lower;
    // Folded to lower case so that "AutoRate" and "autorate" count as the same key given twice.
    for (char c : key) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (!seen.insert(lower).second) {
      error = where + key + " is given twice";
      return false;
    }
    if (lower == "name") {
      out.name = value;
      named = true;
      continue;
    }
    const SettingKey* known = FindSettingKey(key);
    if (known == nullptr || !known->stored) {
      error = where + "\"" + key + "\" is no setting a preset keeps";
      return false;
    }
    int16_t number = 0;
    if (!ParseWhole(value, number)) {
      error = where + known->key + ": \"" + value + "\" is not a whole number from -32768 to 32767";
      return false;
    }
    // Stored under the table's spelling, not the file's: ImportPreset compares these keys with
    // kImportLimits exactly, and "jobtype" would slip past its limit.
    out.values.emplace_back(known->key, number);
  }
  if (!inSection) {
    error = "not a preset file: no [Preset] section";
    return false;
  }
  // Without this test a missing key would silently take its value from the current settings, which
  // ImportPreset uses as its base.
  for (const SettingKey& key : kSettingKeys) {
    if (!key.stored) continue;
    std::string lower;
    for (const char* c = key.key; *c; ++c) lower += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
    if (seen.count(lower) == 0) {
      error = std::string("the file lacks ") + key.key;
      return false;
    }
  }
  if (!named) out.name.clear();
  return true;
}

// Runs all checks on the file, the name and the values before the first write, so a refused file
// leaves the profile's presets as they were. An existing preset of the same name is overwritten.
void ImportPreset(const CommonOptions& options, const std::string& path, const std::string& asName) {
  const std::string text = ReadSmallFile(path);
  PresetFile file;
  std::string error;
  if (!ParsePresetFile(text, file, error)) throw CommandError{path + ": " + error};
  const std::string name = asName.empty() ? file.name : asName;
  if (name.empty()) throw CommandError{path + ": the file names no preset; give one with --as NAME"};
  UseProfile(options);
  CheckName(options, name);
  DeviceSettings record = CurrentSettings(options);
  uint32_t fields = 0;
  for (const auto& [key, value] : file.values) {
    if (!ApplySettingAssignment(record, fields, key + "=" + std::to_string(value), error))
      throw CommandError{path + ": " + error};
    for (const Limit& limit : kImportLimits)
      if (key == limit.key && (value < limit.lo || value > limit.hi))
        throw CommandError{path + ": " + key + "=" + std::to_string(value) + " is out of range (" +
                           std::to_string(limit.lo) + " to " + std::to_string(limit.hi) + ")"};
  }
  // Paper type 0 takes the piece's own length and width, as the profile does.
  DeviceSettings repaired = record;
  // Run on a copy and compared key by key: a value the driver would change stops the import, with
  // both numbers in the message, instead of being altered without notice.
  ValidateSettings(&repaired, false, true);
  std::string repairs;
  for (const SettingKey& key : kSettingKeys) {
    const int16_t before = ReadSetting(record, key), after = ReadSetting(repaired, key);
    if (before != after)
      repairs += (repairs.empty() ? "" : ", ") + std::string(key.key) + "=" + std::to_string(before) +
                 " (the driver would use " + std::to_string(after) + ")";
  }
  if (!repairs.empty()) throw CommandError{path + ": the driver would not keep " + repairs};
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  std::memcpy(record.PresetName, name.data(), name.size());
  const std::string device = WorkingDevice(options);
  // Only a new name lengthens the list, by its own bytes and one separator; overwriting a listed
  // preset works even when the list is full.
  if (!Listed(options, name)) {
    if (ReadPresetList(device.c_str(), options.port.c_str()).size() + name.size() + 1 > size_t(kPresetListMax))
      throw CommandError{"the preset list is full: delete a preset first"};
  }
  // The driver's own preset operations: the preset's section, then its place in the list; the
  // preset in use is not changed.
  WriteSettings(&record, options.port.c_str());
  // Stops before the list is touched, so a failed write does not leave a listed name whose
  // settings were not saved.
  ThrowIfProfileError();
  if (!Listed(options, name)) AddPresetToList(device.c_str(), options.port.c_str(), name.c_str());
  ThrowIfProfileError();
  std::printf("imported preset \"%s\"\n", name.c_str());
}

void AddPresetFileCommands(CLI::App& app, CommonOptions& options) {
  // get_subcommand throws when "presets" does not exist, so AddSettingsCommands has to run first.
  CLI::App* presets = app.get_subcommand("presets");
  presets->description("list, save, delete, export or import the presets of the device and port");
  CLI::App* exportCommand = presets->add_subcommand("export", "write a preset as a small INI text");
  // The parser fills these strings and the callback reads them after this function has returned;
  // the captured shared pointers keep them alive until then.
  auto exportName = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  exportCommand->add_option("name", *exportName, "preset name")->required();
  exportCommand->add_option("-o,--output", *output, "file to write (default: standard output)");
  exportCommand->callback([&options, exportName, output] {
    // Read before the output is opened, so a wrong name leaves an existing file untouched.
    const DeviceSettings record = ReadPresetRecord(options, *exportName);
    WriteOutput(*output, PresetFileText(options, record, *exportName));
  });
  CLI::App* importCommand = presets->add_subcommand("import", "read a preset file into a preset");
  auto file = std::make_shared<std::string>();
  auto asName = std::make_shared<std::string>();
  importCommand->add_option("FILE", *file, "preset file (\"-\" for standard input)")->required();
  importCommand->add_option("--as", *asName, "save it under this name instead of the file's");
  importCommand->callback([&options, file, asName] { ImportPreset(options, *file, *asName); });
}

}  // namespace stamp::app
