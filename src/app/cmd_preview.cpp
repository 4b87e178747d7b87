// stamp preview JOB|PAGE -o PNG [--scale N] [--as-print] [--plain] [--whole-piece]: draws a job
// file as a picture that explains itself (title with the settings and the estimate, millimetre
// scales, legend); a small stamp on a large piece is drawn alone, larger, unless --whole-piece. A
// page file is first printed with the options of `stamp print` into a private temporary job, so
// the picture shows exactly what `print` would make; the temporary job is removed afterwards.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app.h"
#include "app/estimate_settings.h"
#include "app/fine_features.h"
#include "app/print_job.h"
#include "app/print_options.h"
#include "jobs/jobs.h"

namespace stamp::app {
namespace {

struct PreviewArgs {
  PrintOptionArgs print;  // print.request.page is the job or page file
  std::string output;
  std::string scale;
  CLI::Option* scaleOption = nullptr;
  bool asPrint = false;
  bool plain = false;
  bool wholePiece = false;
};

// A job starts with the universal exit of the job language; anything else is taken as a page.
bool IsJobFile(const std::string& path) {
  if (path == "-") return false;
  std::ifstream in(path, std::ios::binary);
  char head[9] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string(head, sizeof head) == "\033%-12345X";
}

// Parsed here rather than by the command line, so that any text gets the same one-line error.
int32_t ParseScale(const std::string& text) {
  int32_t value = text.empty() ? -1 : 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > jobs::kMaxPreviewScale) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > jobs::kMaxPreviewScale)
    throw CommandError{"--scale takes a whole number from 1 to " + std::to_string(jobs::kMaxPreviewScale)};
  return value;
}

// A folder of our own for the temporary job, removed with what is in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stamp-preview-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw CommandError{"cannot make a temporary folder for the job"};
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The job file is opened here first so that a missing one is named as every command names it.
void DrawJob(const std::string& job, const std::string& png, const jobs::PreviewOptions& options) {
  {
    jobs::FileSource source(job);
    if (!source.IsOpen()) throw CommandError{job + ": " + source.Error(), 1};
  }
  jobs::ReadError error;
  bool pictureFault = false;
  if (!jobs::WritePreviewFile(job, png, options, error, pictureFault)) {
    // Errors of the picture name the PNG file themselves.
    throw CommandError{pictureFault ? error.Text() : job + ": " + error.Text(), 1};
  }
}

void RunPreview(const CommonOptions& options, PreviewArgs& args) {
  jobs::PreviewOptions preview;
  preview.scale = args.scaleOption->count() > 0 ? ParseScale(args.scale) : 0;
  preview.explain = !args.plain;
  preview.asPrint = args.asPrint;
  preview.wholePiece = args.wholePiece;
  preview.estimate = ReadEstimateModel(options);
  const std::string& input = args.print.request.page;
  if (IsJobFile(input)) {
    DrawJob(input, args.output, preview);
    return;
  }
  TakePrintOptions(args.print);
  PrivateFolder folder;
  CommonOptions fileOptions;
  const PrintRequest request = PrivateFileRequest(options, args.print.request, folder.File("job.prn"), fileOptions);
  FineFeatureCheck check;
  PrintPage(fileOptions, request, check.Watch());
  // The settings a job does not carry, for the title.
  const DeviceSettings settings = BuildPrintSettings(fileOptions, request);
  preview.settingsNote = "shoulders " + std::to_string(settings.StampShoulders) + " mils, widening " +
                         std::to_string(settings.StampBits) + " px";
  preview.name = DocumentName(input);
  const FineFeatureReport report = check.Report();
  PrintFineFeatureWarnings(report, stderr);
  for (const FineFeature& f : report.features) preview.marks.push_back({f.x, f.y, f.halfWidth, f.halfHeight});
  DrawJob(request.output, args.output, preview);
}

}  // namespace

void AddPreviewCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<PreviewArgs>();
  CLI::App* command = app.add_subcommand(
      "preview", "draw a job, or the job a page makes: power as grey, cuts in red numbered, legend, scale, estimate");
  AddPrintOptions(*command, args->print);
  command->get_option("PAGE")->description("job file, or a page file printed as `stamp print` would print it");
  command->add_option("-o,--output", args->output, "PNG file to write")->required();
  args->scaleOption = command->add_option("--scale", args->scale,
                      "draw 1/N of the pixels (default: the smallest N that fits 2000 pixels)");
  command->add_flag("--as-print", args->asPrint, "draw what the stamp prints on paper (mirrored back to reading)");
  command->add_flag("--plain", args->plain, "the piece alone, pixel for pixel: no title, scale or legend");
  command->add_flag("--whole-piece", args->wholePiece,
                    "draw the whole piece even when the stamp takes a small part of it");
  command->callback([&options, args] { RunPreview(options, *args); });
}

}  // namespace stamp::app
