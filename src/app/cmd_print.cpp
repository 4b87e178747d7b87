// stamp print PAGE [-o JOB | --port PORT]: one page through the driver into one engraver job. The
// print path itself is print_job.cpp and its options print_options.cpp; this file is the command.
#include <CLI/CLI.hpp>
#include <memory>

#include "app/app.h"
#include "app/fine_features.h"
#include "app/print_job.h"
#include "app/print_options.h"

namespace stamp::app {

void AddPrintCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<PrintOptionArgs>();
  CLI::App* command = app.add_subcommand("print", "print a page file through the driver into an engraver job");
  AddPrintOptions(*command, *args);
  command->add_option("-o,--output", args->request.output, "job file to write (\"-\" for standard output)");
  auto noCheck = std::make_shared<bool>(false);
  command->add_flag("--no-check", *noCheck, "do not look for features too fine to stand (no warnings)")
      ->excludes("--strict");
  command->footer("The --port option of the command chooses a port of the profile instead of -o.");
  command->callback([&options, args, noCheck] {
    TakePrintOptions(*args);
    if (*noCheck)
      PrintPage(options, args->request);
    else
      PrintWithFineFeatureCheck(options, args->request);
  });
}

}  // namespace stamp::app
