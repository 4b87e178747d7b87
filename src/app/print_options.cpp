#include "app/print_options.h"

#include <CLI/CLI.hpp>

namespace stamp::app {

void AddPrintOptions(CLI::App& command, PrintOptionArgs& args) {
  PrintRequest& r = args.request;
  pages::PageOptions& page = r.pageOptions;
  command.add_option("PAGE", r.page, "page file: SVG, PDF, EMF, WMF, PNG, JPEG, BMP or a .page script; - reads standard input")->required();
  command.add_option("--preset", r.preset, "print with the settings of this preset");
  command.add_option("--set", r.sets, "Key=Value with the profile's key names, units allowed: RasterPower=80, PrintQuality=600dpi, PieceWidth=60mm (repeatable)");
  command.add_flag("--setup", r.setup, "edit the settings in the setup dialog before printing");
  command.add_flag("--strict", r.strict, "warnings become errors: features too fine to stand, fonts that are not installed; nothing is printed");
  args.fenceOption = command.add_option(
      "--fence", args.fence,
      "the fence, which bounds the engraving, MM millimetres around the drawing (around the cut with --cut); "
      "a page without a closed outline gets one 1 mm around it");
  command.add_flag("--no-fence", page.noFence, "add no fence: print the page as it is");
  args.cutOption = command.add_option("--cut", args.cut,
                                      "cut the stamp out along an outline MM millimetres around the drawing, last, "
                                      "with the fence outside it");
  command.add_option("--cut-shape", page.cutShape, "the cut outline: rect (default), round (rounded corners) or oval");
  command.add_flag("--mirror", page.mirror, "mirror the drawing left to right in its place, as stamps are engraved");
  command.add_flag("--fit", page.fit, "shrink a drawing larger than the piece to fit it (never enlarges)");
  command.add_flag("--center", page.center, "centre the drawing on the piece (else the page's top-left corner is the piece's)");
  command.add_option("--piece", r.piece, "the piece for this job: WIDTHxLENGTH in millimetres (e.g. 60x30), or auto: the drawing plus its fence");
  command.add_option("--page", page.page, "the page of a PDF to print (from 1; 1 unless given)")->check(CLI::Range(1, 1000000000));
  command.add_option("--cuts", page.cuts,
                     "which strokes of EMF, WMF and SVG pages are cut: hairlines (default), all, none or #RRGGBB");
  command.add_option("--image", page.image, "how grey images are engraved: threshold (default, 50 %), threshold=N or dither");
  command.add_flag("--invert", page.invert, "engrave the negative: the page's ground black, its drawing left standing");
  command.add_option("--font-dir", page.fontDirs, "a folder of font files for this job (repeatable)");
  command.add_option("--threads", r.threads, "threads that turn bands into rows (0, the default: one per core less one for the drawing and one for each of the check's workers, at least 2 where there are two cores; 1: one)")->check(CLI::Range(0, 1024));
}

void TakePrintOptions(PrintOptionArgs& args) {
  pages::PageOptions& page = args.request.pageOptions;
  if (args.fenceOption != nullptr && args.fenceOption->count() > 0) page.fenceMm = args.fence;
  if (args.cutOption != nullptr && args.cutOption->count() > 0) page.cutMm = args.cut;
}

}  // namespace stamp::app
