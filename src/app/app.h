// The stamp command: common options and the registration of each subcommand. Each subcommand
// lives in its own cmd_*.cpp and is added to the command line by main.cpp.
#pragma once
#include <string>
#include <vector>

#include "settings/device_settings.h"

namespace CLI {
class App;
}

namespace stamp::app {

// Options every subcommand shares.
struct CommonOptions {
  std::string profile;                 // profile file; see DefaultProfilePath
  std::string device = "Tessan Stamp";
  std::string port = "FILE:";
};

// $STAMP_PROFILE, else $XDG_CONFIG_HOME/tessan-stamp/win.ini, else ~/.config/tessan-stamp/win.ini.
std::string DefaultProfilePath();

// Points the profile service at options.profile, or at the default profile, whose folder (and its
// parents) is made on first use, private to the user (mode 0700). A folder missing for a profile
// given with --profile is not made: it is an error reported when the profile is written.
void UseProfile(const CommonOptions& options);
// Makes the folder of a profile file and its missing parents with mode 0700; quiet on failure
// (writing the profile then reports it).
void MakeProfileFolder(const std::string& profilePath);

// Prints "stamp: MESSAGE" on standard error.
void PrintError(const std::string& message);

// Failure of a subcommand: main prints it as "stamp: what()" and exits with the code.
struct CommandError {
  std::string message;
  int exitCode = 1;
};

// Reports a profile error left by the profile service as a CommandError.
void ThrowIfProfileError();

// The record of the device and port as an application would get it (EXTDEVICEMODE with DM_COPY).
DeviceSettings CurrentSettings(const CommonOptions& options);

// The names in the preset list of the options' device (resolved and cut as the driver cuts it)
// and port, in the list's order; a profile error is left for ThrowIfProfileError.
std::vector<std::string> PresetNames(const CommonOptions& options);

void AddSettingsCommands(CLI::App& app, CommonOptions& options);
void AddInspectCommand(CLI::App&, CommonOptions&);
void AddPreviewCommand(CLI::App&, CommonOptions&);
void AddSetupCommand(CLI::App&, CommonOptions&);
void AddPrintCommand(CLI::App&, CommonOptions&);
void AddProofCommand(CLI::App&, CommonOptions&);
void AddCalibrateCommand(CLI::App&, CommonOptions&);
void AddTestgridCommand(CLI::App&, CommonOptions&);
// Adds export and import to the "presets" command that AddSettingsCommands made.
void AddPresetFileCommands(CLI::App& app, CommonOptions&);

}  // namespace stamp::app
