// One page file through the driver into one engraver job: the print path that `stamp print` and
// every other maker of jobs (the printer application, previews of a page, test grids) share, so
// that a page gives the same bytes whichever way it is printed.
#pragma once
#include <string>
#include <vector>

#include "app/app.h"
#include "pages/pages.h"
#include "settings/device_settings.h"

namespace stamp::app {

struct PrintRequest {
  std::string page;                 // page file
  std::string output;               // the FILE: port's file ("-" standard output); empty with a port
  std::string preset;               // print with this preset's settings
  std::vector<std::string> sets;    // "Key=Value" changes for this job
  bool setup = false;               // edit the settings in the setup dialog first
  pages::PageOptions pageOptions;
  std::string documentName;         // the job header's name; empty: from the page's file name
  int threads = 0;                  // threads of the band consumer; 0: the hardware's concurrency
};

// The record a request prints with: the device and port's settings, the preset read into it, the
// --set changes (refused when a command could not carry them), then the setup dialog's edits.
DeviceSettings BuildPrintSettings(const CommonOptions& options, const PrintRequest& request);

// Prints the page through the driver to options.port (request.output for "FILE:"). Throws
// CommandError; a job that fails once started is deleted, so no partial job is left.
void PrintPage(const CommonOptions& options, const PrintRequest& request);

// The document name, as the job header carries it after "NAME=": the page's file name without
// its extension, in plain printable characters, so no name can end the header line or add one.
std::string DocumentName(const std::string& page);

}  // namespace stamp::app
