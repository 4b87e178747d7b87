// A printer's settings and presets, read and changed through the same code as `stamp settings`
// and `stamp presets` (their commands run in this process), so the web pages keep exactly what the
// command line keeps, in the same profile section.
#include <CLI/CLI.hpp>
#include <cstring>
#include <mutex>

#include "app/app.h"
#include "app/settings_keys.h"
#include "printer_app/print_lock.h"
#include "printer_app/printer_app.h"
#include "settings/settings.h"

namespace stamp::printer_app {

namespace {

app::CommonOptions OptionsFor(const ProfileChoice& profile, const std::string& port) {
  app::CommonOptions options;
  options.profile = profile.profile;
  options.device = profile.device;
  options.port = port;
  return options;
}

}  // namespace

std::vector<SettingValue> ReadPrinterSettings(const ProfileChoice& profile, const std::string& port,
                                              std::string& preset, std::string& error) {
  std::lock_guard<std::mutex> hold(PrintLock());
  std::vector<SettingValue> values;
  const app::CommonOptions options = OptionsFor(profile, port);
  try {
    app::UseProfile(options);
    const DeviceSettings record = app::CurrentSettings(options);
    for (const app::SettingKey& key : app::kSettingKeys)
      values.push_back({key.key, int(app::ReadSetting(record, key)), key.stored});
    preset = record.PresetName;
  } catch (const app::CommandError& e) {
    error = e.message;
  }
  return values;
}

std::vector<std::string> ReadPrinterPresets(const ProfileChoice& profile, const std::string& port) {
  std::lock_guard<std::mutex> hold(PrintLock());
  const app::CommonOptions options = OptionsFor(profile, port);
  app::UseProfile(options);
  const std::vector<std::string> names = app::PresetNames(options);
  app::ThrowIfProfileError();
  return names;
}

std::string RunSettingsCommand(const ProfileChoice& profile, const std::string& port,
                               const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> hold(PrintLock());
  app::CommonOptions options = OptionsFor(profile, port);
  CLI::App command{"stamp"};
  command.require_subcommand(1);
  app::AddSettingsCommands(command, options);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    command.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return e.what();
  } catch (const app::CommandError& e) {
    return e.message;
  }
  return "";
}

}  // namespace stamp::printer_app
