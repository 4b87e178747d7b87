// stamp inspect JOB [--json] [--rows]: the listing of a job file, read back by the job reader, and
// its time estimate under the device and port's estimate settings.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "app/estimate_settings.h"
#include "jobs/jobs.h"

namespace stamp::app {
namespace {

struct InspectArgs {
  std::string job;
  bool json = false;
  bool rows = false;
};

[[noreturn]] void ThrowReadError(const std::string& job, const jobs::ReadError& error) {
  throw CommandError{job + ": " + error.Text(), 1};
}

void RunInspect(const CommonOptions& options, const InspectArgs& args) {
  jobs::ReadError error;
  jobs::ListingOptions listing{args.rows};
  const jobs::EstimateModel model = ReadEstimateModel(options);
  if (!args.json) {
    // The text streams out as it is read: a faulty job is listed up to its fault.
    jobs::TextListing text(std::cout, listing);
    text.AddEstimate(model);
    bool ok = jobs::ReadJobFile(args.job, text, error);
    std::cout.flush();
    if (!ok) ThrowReadError(args.job, error);
    return;
  }
  // A JSON reader gets one whole document or nothing: without rows the document is small and
  // kept until the job has been read; with rows the job is read twice, first only to check it.
  if (!args.rows) {
    std::ostringstream document;
    jobs::JsonListing json(document, listing);
    json.AddEstimate(model);
    if (!jobs::ReadJobFile(args.job, json, error)) ThrowReadError(args.job, error);
    std::cout << document.str();
    return;
  }
  jobs::JobVisitor check;
  if (!jobs::ReadJobFile(args.job, check, error)) ThrowReadError(args.job, error);
  jobs::JsonListing json(std::cout, listing);
  json.AddEstimate(model);
  bool ok = jobs::ReadJobFile(args.job, json, error);
  std::cout.flush();
  if (!ok) ThrowReadError(args.job, error);
}

}  // namespace

void AddInspectCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<InspectArgs>();
  CLI::App* command = app.add_subcommand(
      "inspect", "list a job: header, raster set-up and summary, vector set-up, figures, time estimate");
  command->add_option("JOB", args->job, "job file")->required();
  command->add_flag("--json", args->json, "print one JSON document");
  command->add_flag("--rows", args->rows, "one line (JSON entry) per raster row with its spans");
  command->callback([&options, args] { RunInspect(options, *args); });
}

}  // namespace stamp::app
