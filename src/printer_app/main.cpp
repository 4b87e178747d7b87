// stamp-printer-app: the engravers as IPP Everywhere printers, for print queues and any
// application that prints.
#include <CLI/CLI.hpp>

#include "app/app.h"
#include "printer_app/printer_app.h"

// Binds each command-line option to a field of one ServerOptions, then hands that to RunServer,
// whose result is the exit status. The fields' initial values serve as the defaults, so changing
// one in the struct changes the help text where it is captured.
int main(int argc, char** argv) {
  using stamp::printer_app::ServerOptions;
  ServerOptions options;
  CLI::App app{"stamp-printer-app - the Tessan Stamp engravers as IPP Everywhere printers"};
  app.add_option("--state", options.stateDir, "folder for the printers' state and the spool")->required();
  app.add_option("--listen", options.listen,
                 "address to listen on: localhost (default), an address, or * for every address")
      ->capture_default_str();
  app.add_option("--port", options.port, "IPP and web port")->capture_default_str()->check(CLI::Range(1, 65535));
  app.add_option("--profile", options.profile.profile, "profile file (default: as the stamp command)");
  app.add_option("--device", options.profile.device, "device name")->capture_default_str();
  app.add_option("--add", options.printers,
                 "NAME=DEVICE-URI: add this engraver when it is not there yet (socket://HOST:9100, "
                 "usb://..., file:///path); repeatable");
  app.add_option("--log", options.logFile, "log file, - for standard error")->capture_default_str();
  app.add_option("--log-level", options.logLevel, "error, warn, info or debug")
      ->check(CLI::IsMember({"error", "warn", "info", "debug"}))
      ->capture_default_str();
  try {
    // Help also arrives as a ParseError; app.exit prints the fitting text and returns 0 for help,
    // nonzero for a real mistake.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  for (const std::string& entry : options.printers) {
    const size_t eq = entry.find('=');
    if (eq == 0 || eq == std::string::npos || eq + 1 == entry.size()) {
      std::fprintf(stderr, "stamp-printer-app: --add takes NAME=DEVICE-URI, not '%s'\n", entry.c_str());
      return 1;
    }
  }
  return stamp::printer_app::RunServer(options);
}
