#include <sys/stat.h>

#include <cerrno>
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

void MakeProfileFolder(const std::string& profilePath) {
  const size_t slash = profilePath.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = profilePath.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return;
  // Parents first ($HOME/.config may be missing too), each private to the user.
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;   // reported when written
    if (at == std::string::npos) break;
  }
}

void UseProfile(const CommonOptions& options) {
  if (options.profile.empty()) {
    const std::string path = DefaultProfilePath();
    MakeProfileFolder(path);
    host::UseProfileFile(path);
    return;
  }
  host::UseProfileFile(options.profile);
}

void PrintError(const std::string& message) { std::fprintf(stderr, "stamp: %s\n", message.c_str()); }

void ThrowIfProfileError() {
  std::string error = host::TakeProfileError();
  if (!error.empty()) throw CommandError{error, 1};
}

DeviceSettings CurrentSettings(const CommonOptions& options) {
  DeviceSettings record;
  std::memset(&record, 0, sizeof record);
  int16_t result;
  {
    host::ProfileTransaction change;   // a new or repaired record is written back in one write
    result = EXTDEVICEMODE(0, 0, &record, options.device.c_str(), options.port.c_str(), nullptr,
                           nullptr, DM_COPY);
  }
  ThrowIfProfileError();
  if (result != 1)
    throw CommandError{"the driver could not read the settings (result " + std::to_string(result) +
                       ")"};
  return record;
}

}  // namespace stamp::app
