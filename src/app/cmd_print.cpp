// stamp print PAGE [-o JOB | --port PORT]: one page through the driver into one engraver job. The
// print path itself is print_job.cpp; this file is the command line around it.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/print_job.h"

namespace stamp::app {
namespace {

struct PrintArgs {
  PrintRequest request;
  double fence = 0, cut = 0;
};

}  // namespace

void AddPrintCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<PrintArgs>();
  PrintRequest& r = args->request;
  pages::PageOptions& page = r.pageOptions;
  CLI::App* command = app.add_subcommand("print", "print a page file through the driver into an engraver job");
  command->add_option("PAGE", r.page, "page file: EMF, WMF, SVG, PNG, BMP or a .page script")->required();
  command->add_option("-o,--output", r.output, "job file to write (\"-\" for standard output)");
  command->add_option("--preset", r.preset, "print with the settings of this preset");
  command->add_option("--set", r.sets, "Key=Value with the profile's key names, e.g. RasterPower=80 (repeatable)");
  command->add_flag("--setup", r.setup, "edit the settings in the setup dialog before printing");
  CLI::Option* fence = command->add_option("--fence", args->fence, "add a closed fence rectangle MM millimetres around the drawing");
  CLI::Option* cut = command->add_option("--cut", args->cut, "add a cut rectangle MM millimetres around the drawing (and the fence)");
  command->add_flag("--mirror", page.mirror, "mirror the page left to right, as stamps are engraved");
  command->add_flag("--fit", page.fit, "scale the page's drawing to the piece");
  command->add_option("--cuts", page.cuts,
                      "which strokes of EMF, WMF and SVG pages are cut: hairlines (default), all, none or #RRGGBB");
  command->footer("The --port option of the command chooses a port of the profile instead of -o.");
  command->callback([&options, args, fence, cut] {
    pages::PageOptions& page = args->request.pageOptions;
    if (fence->count() > 0) page.fenceMm = args->fence;
    if (cut->count() > 0) page.cutMm = args->cut;
    PrintPage(options, args->request);
  });
}

}  // namespace stamp::app
