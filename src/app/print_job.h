// One page file through the driver into one engraver job: the print path that `stamp print` and
// every other maker of jobs (the printer application, previews of a page, test grids) share, so
// that a page gives the same bytes whichever way it is printed.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "pages/pages.h"
#include "settings/device_settings.h"

namespace host::dc {
class DeviceContext;
}
namespace stamp {
struct ObservedRow;
}

namespace stamp::app {

struct PrintRequest {
  std::string page;                 // page file
  std::string output;               // the FILE: port's file ("-" standard output); empty with a port
  std::string preset;               // print with this preset's settings
  std::vector<std::string> sets;    // "Key=Value" changes for this job
  bool setup = false;               // edit the settings in the setup dialog first
  bool strict = false;              // warnings (features too fine to stand) are errors
  pages::PageOptions pageOptions;
  std::string documentName;         // the job header's name; empty: from the page's file name
  std::string piece;                // "WxH" in millimetres (e.g. "60x30"), or "auto": the drawing
                                    // plus its fence; empty: the piece of the settings
  // With output: the port whose profile section (settings, presets) the job is made with, while
  // the job still goes to output through FILE:. The printer application prints each engraver's
  // documents this way. Empty: options.port's own settings.
  std::string settingsPort;
  int threads = 0;                  // threads of the band consumer; 0: the hardware's concurrency
};

// "WxH" in millimetres as the --set changes of a custom piece (PaperType=0, PieceWidth and
// PieceLength in tenths of a millimetre); false with the reason.
bool PieceAssignments(const std::string& piece, std::vector<std::string>& sets, std::string& error);

// The record a request prints with: the device and port's settings, the preset read into it, the
// --set changes (refused when a command could not carry them), then the setup dialog's edits.
DeviceSettings BuildPrintSettings(const CommonOptions& options, const PrintRequest& request);

// What a caller of PrintPage sees of the job while it is made (each part may be left empty).
struct PrintWatch {
  // The page as drawn into the print's device context, and the settings it prints with: once,
  // after the last drawing and before the job starts. Returns the threads the watch keeps busy
  // while the job is made, which the band consumer's default leaves their cores.
  std::function<int32_t(const host::dc::DeviceContext& dc, const DeviceSettings& settings)> pageDrawn;
  // Every raster row the job writes, as it goes to the row encoder (see SetRowObserver in
  // raster/raster.h): rows(rowsContext, row), from the start of the job to its end.
  void (*rows)(void* context, const ObservedRow& row) = nullptr;
  void* rowsContext = nullptr;
  // The rows come with their standing bits wherever the band consumer can make them beside the
  // levels (ObservedRow::standing).
  bool rowsWantStanding = false;
};

// Prints the page through the driver to options.port (request.output for "FILE:"). Throws
// CommandError; a job that fails once started is deleted, so no partial job is left.
void PrintPage(const CommonOptions& options, const PrintRequest& request, const PrintWatch* watch = nullptr);

// True when options.port is a named port whose section the profile does not hold yet: it prints
// on the defaults (the driver makes the section the first time it reads the port's settings).
bool PortOnDefaults(const CommonOptions& options);
// Exactly one destination: -o (the FILE: port) or a named port; throws CommandError otherwise.
void CheckDestination(const CommonOptions& options, const PrintRequest& request);
// The one-line note that a port prints on the defaults.
void PrintPortDefaultsNote(const CommonOptions& options);

// The document name, as the job header carries it after "NAME=": the page's file name without
// its extension, in plain printable characters, so no name can end the header line or add one
// ("stdin" for a page read from standard input, "-").
std::string DocumentName(const std::string& page);

}  // namespace stamp::app
