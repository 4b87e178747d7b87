#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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
  // The default folder of a user who never ran stamp is made (for the user alone), so that the
  // first run can keep its profile; a folder named by --profile or STAMP_PROFILE is the user's.
  if (options.profile.empty() && std::getenv("STAMP_PROFILE") == nullptr) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && std::filesystem::create_directories(folder, ignored))
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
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
