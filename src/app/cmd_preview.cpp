// stamp preview JOB -o PNG [--scale N]: draws a job file as a picture.
#include <CLI/CLI.hpp>
#include <memory>

#include "app/app.h"
#include "jobs/jobs.h"

namespace stamp::app {
namespace {

struct PreviewArgs {
  std::string job;
  std::string output;
  int scale = 0;
};

void RunPreview(const PreviewArgs& args) {
  jobs::FileSource source(args.job);
  if (!source.IsOpen()) throw CommandError{args.job + ": " + source.Error(), 1};
  jobs::PreviewOptions options;
  options.scale = args.scale;
  jobs::ReadError error;
  bool pictureFault = false;
  if (!jobs::WritePreview(source, args.output, options, error, pictureFault)) {
    // Errors of the picture name the PNG file themselves.
    throw CommandError{pictureFault ? error.Text() : args.job + ": " + error.Text(), 1};
  }
}

}  // namespace

void AddPreviewCommand(CLI::App& app, CommonOptions& /*options*/) {
  auto args = std::make_shared<PreviewArgs>();
  CLI::App* command = app.add_subcommand(
      "preview", "draw a job: raster power as grey, unwritten pixels tinted, cuts in red numbered");
  command->add_option("JOB", args->job, "job file")->required();
  command->add_option("-o,--output", args->output, "PNG file to write")->required();
  command->add_option("--scale", args->scale,
                      "draw 1/N of the pixels (default: the smallest N that fits 2000 pixels)")
      ->check(CLI::PositiveNumber);
  command->callback([args] { RunPreview(*args); });
}

}  // namespace stamp::app
