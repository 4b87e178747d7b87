// stamp setup: the driver's setup dialog for a device and port, shown as a local web page.
// EXTDEVICEMODE runs with DM_PROMPT | DM_UPDATE, as the host's printer set-up would call it: after
// OK the settings are kept in the profile and become current; after Cancel nothing changes but
// what the dialog's Save and Delete buttons did to presets.
//
// Standard output: the page's URL as the first line, then "OK" when the dialog ended with OK.
// Exit status 0 after OK, 2 after Cancel (or when the page went away), 1 on errors.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/setup_server.h"
#include "driver/entry.h"
#include "platform/kernel/profile_file.h"
#include "platform/user/dialog_runner.h"
#include "settings/device_settings.h"

namespace stamp::app {
namespace {

struct SetupOptions {
  bool noBrowser = false;
};

void RunSetup(const CommonOptions& options, const SetupOptions& setup) {
  UseProfile(options);
  SetupFrontEndOptions frontEnd;
  frontEnd.openBrowser = !setup.noBrowser;
  int16_t result = 0;
  {
    host::ScopedDialogRunner runner(MakeWebDialogRunner(frontEnd));
    host::ProfileTransaction change;   // paused while the dialog is open
    result = EXTDEVICEMODE(0, 0, nullptr, options.device.c_str(), options.port.c_str(), nullptr,
                           nullptr, DM_PROMPT | DM_UPDATE);
  }
  ThrowIfProfileError();
  if (result == 1) {
    std::printf("OK\n");
    std::fflush(stdout);
    return;
  }
  if (result == 2) throw CommandError{"setup cancelled; the settings are unchanged", 2};
  if (result == -1) throw CommandError{"the setup dialog could not be shown, or the driver is busy"};
  throw CommandError{"the setup dialog could not be shown (result " + std::to_string(result) + ")"};
}

}  // namespace

void AddSetupCommand(CLI::App& app, CommonOptions& options) {
  auto setup = std::make_shared<SetupOptions>();
  CLI::App* command = app.add_subcommand(
      "setup", "edit the settings of the device and port in the setup dialog (a local web page)");
  command->add_flag("--no-browser", setup->noBrowser, "only print the page's URL; open no browser");
  command->footer(
      "The page is served on 127.0.0.1; its URL, with a one-time code, is the first line of standard\n"
      "output (the browser gets a code of its own). Exit status: 0 after OK, 2 after Cancel, 1 on errors.");
  command->callback([&options, setup] { RunSetup(options, *setup); });
}

}  // namespace stamp::app
