#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "driver/entry.h"
#include "platform/kernel/profile_file.h"

namespace stamp::app {

std::string DefaultProfilePath() {
  if (const char* p = std::getenv("STAMP_PROFILE"); p != nullptr && *p != '\0') return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return std::string(x) + "/tessan-stamp/win.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/tessan-stamp/win.ini";
}

void UseProfile(const CommonOptions& options) {
  const std::string path = options.profile.empty() ? DefaultProfilePath() : options.profile;
  if (options.profile.empty()) {
    // The default profile's folder is the program's own: made on first use, since a fresh home
    // has none (a folder that cannot be made shows up as the profile's own error later).
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  host::UseProfileFile(path);
}

void PrintError(const std::string& message) { std::fprintf(stderr, "stamp: %s\n", message.c_str()); }

void ThrowIfProfileError() {
  std::string error = host::TakeProfileError();
  if (!error.empty()) throw CommandError{error, 1};
}

DeviceSettings CurrentSettings(const CommonOptions& options) {
  DeviceSettings record;
  std::memset(&record, 0, sizeof record);
  const int16_t result = EXTDEVICEMODE(0, 0, &record, options.device.c_str(), options.port.c_str(),
                                       nullptr, nullptr, DM_COPY);
  ThrowIfProfileError();
  if (result != 1)
    throw CommandError{"the driver could not read the settings (result " + std::to_string(result) +
                       ")"};
  return record;
}

}  // namespace stamp::app
