// stamp: prints pages to the engraver, reads jobs back, and keeps the engraver's settings.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/app.h"
#include "raster/raster.h"

int main(int argc, char** argv) {
  // Benchmarks compare the band consumer with the painter reference it matches byte for byte.
  if (const char* consumer = std::getenv("STAMP_BAND_CONSUMER");
      consumer != nullptr && std::strcmp(consumer, "painter") == 0)
    stamp::SelectConsumeBandRows(&stamp::ConsumeBandRowsPainter);
  CLI::App app{"stamp - rubber stamps on the Tessan Stamp laser engraver"};
  app.require_subcommand(1);
  // Lets the shared options follow the subcommand, as in "stamp print --port FILE:". Subcommands
  // inherit this setting when they are created, so it must precede the Add calls below.
  app.fallthrough();
  stamp::app::CommonOptions options;
  app.add_option("--profile", options.profile, "profile file (WIN.INI format)");
  app.add_option("--device", options.device, "device name")->capture_default_str();
  app.add_option("--port", options.port, "output port")->capture_default_str();

  // Subcommands.
  stamp::app::AddPrintCommand(app, options);
  stamp::app::AddSetupCommand(app, options);
  stamp::app::AddInspectCommand(app, options);
  stamp::app::AddPreviewCommand(app, options);
  stamp::app::AddProofCommand(app, options);
  stamp::app::AddSettingsCommands(app, options);
  stamp::app::AddPresetFileCommands(app, options);
  stamp::app::AddCalibrateCommand(app, options);
  stamp::app::AddTestgridCommand(app, options);

  try {
    // CLI11 runs the chosen subcommand's callback inside parse, so the handlers below receive the
    // command's own failures as well as bad arguments.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help arrives as a ParseError too; exit prints the text and returns 0 for it.
    // ParseError derives from std::exception, so this handler must stay ahead of the general one.
    return app.exit(e);
  } catch (const stamp::app::CommandError& e) {
    stamp::app::PrintError(e.message);
    return e.exitCode;
  } catch (const std::exception& e) {
    stamp::app::PrintError(e.what());
    return 1;
  }
  return 0;
}
