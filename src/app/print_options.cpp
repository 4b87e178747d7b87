#include "app/print_options.h"

#include <CLI/CLI.hpp>

namespace stamp::app {

void AddPrintOptions(CLI::App& command, PrintOptionArgs& args) {
  PrintRequest& r = args.request;
  pages::PageOptions& page = r.pageOptions;
  command.add_option("PAGE", r.page, "page file: EMF, WMF, SVG, PNG, BMP or a .page script")->required();
  command.add_option("--preset", r.preset, "print with the settings of this preset");
  command.add_option("--set", r.sets, "Key=Value with the profile's key names, e.g. RasterPower=80 (repeatable)");
  command.add_flag("--setup", r.setup, "edit the settings in the setup dialog before printing");
  args.fenceOption = command.add_option("--fence", args.fence, "add a closed fence rectangle MM millimetres around the drawing");
  args.cutOption = command.add_option("--cut", args.cut, "add a cut rectangle MM millimetres around the drawing (and the fence)");
  command.add_flag("--mirror", page.mirror, "mirror the page left to right, as stamps are engraved");
  command.add_flag("--fit", page.fit, "scale the page's drawing to the piece");
  command.add_option("--cuts", page.cuts,
                     "which strokes of EMF, WMF and SVG pages are cut: hairlines (default), all, none or #RRGGBB");
  command.add_option("--threads", r.threads, "threads that turn bands into rows (0: one per core, the default; 1: one)")->check(CLI::Range(0, 1024));
}

void TakePrintOptions(PrintOptionArgs& args) {
  pages::PageOptions& page = args.request.pageOptions;
  if (args.fenceOption != nullptr && args.fenceOption->count() > 0) page.fenceMm = args.fence;
  if (args.cutOption != nullptr && args.cutOption->count() > 0) page.cutMm = args.cut;
}

}  // namespace stamp::app
