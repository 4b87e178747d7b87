// The options of `stamp print` that choose how a page becomes a job, registered on every command
// that makes a job from a page (print, a preview of a page, test grids), so each takes them alike.
#pragma once
#include "app/print_job.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace stamp::app {

struct PrintOptionArgs {
  PrintRequest request;
  // Options whose presence matters, read into request.pageOptions by TakePrintOptions.
  double fence = 0, cut = 0;
  CLI::Option* fenceOption = nullptr;
  CLI::Option* cutOption = nullptr;
};

// Registers PAGE and the page and settings options (not -o: each command has its own output).
void AddPrintOptions(CLI::App& command, PrintOptionArgs& args);
// Completes args.request once the command line is parsed.
void TakePrintOptions(PrintOptionArgs& args);

}  // namespace stamp::app
