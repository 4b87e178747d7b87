// The print path: settings for the job, the page drawn into a device context on the driver, the
// job through the driver's entry points to its destination.
//
//   settings: the device and port's record (EXTDEVICEMODE, DM_COPY), a preset's section read
//             into it, --set fields changed with their dmFields bits, --setup's dialog
//        │    (handed to ENABLE as the application's record, merged there with DM_MODIFY)
//        ▼
//   device context (ENABLE twice) ─► page drawn into its page list ─► STARTDOC ─► bands ─►
//   ENDDOC ─► DISABLE
//
// Success only when the whole job reached its destination (the spooler reports no error). Every
// error before the job starts leaves no job; after it starts, the job is deleted (ABORTDOC), and
// file jobs are written under a temporary name until they are complete, so no job file is left
// behind by a failed run.
#include "app/print_job.h"

#include "raster/fast_consume.h"
#include "vector/vector.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_keys.h"
#include "app/setup_server.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "pages/emf_canvas.h"
#include "platform/gdi/dc/dc.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/user/dialog_runner.h"
#include "settings/settings.h"

namespace stamp::app {
namespace {


bool PresetListed(const CommonOptions& options, const std::string& name) {
  const std::string device = ResolveDeviceName(options.device.c_str());
  const std::string list = ReadPresetList(device.c_str(), options.port.c_str());
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (list.compare(start, comma - start, name) == 0 && comma - start == name.size()) return true;
    start = comma + 1;
  }
  return false;
}

// Values given with --set that the job's commands cannot carry are refused. The driver takes a
// caller's record without checking it (a merged record is not validated), and some values it takes
// on purpose: a paper number, a resolution code outside its table, a speed of 0 (announced as 25).
// What is refused would make a command say something else than asked, or break the raster
// encoding (levels above 100 set the bit that marks a ramp).
struct Range {
  const char* key;
  int lo, hi;
};
constexpr Range kPrintRanges[] = {
    {"PaperType", 0, 41},      {"PieceLength", 1, 32767}, {"PieceWidth", 1, 32767},
    {"PrintQuality", -4, 32767}, {"RasterPower", 0, 100}, {"RasterSpeed", 0, 100},
    {"VectorPower", 0, 100},   {"VectorSpeed", 0, 100},   {"VectorRate", 1, 100},
    {"JobType", 0, 2},         {"Stamp.Bits", 0, 6},      {"Stamp.Shoulders", 0, 50},
    {"AutoRate", 0, 1},        {"AutoFocus", 0, 1},
};

void CheckRange(const DeviceSettings& record, const std::string& assignment) {
  const SettingKey* key = FindSettingKey(assignment.substr(0, assignment.find('=')));
  if (key == nullptr) return;
  const int16_t v = ReadSetting(record, *key);
  for (const Range& r : kPrintRanges) {
    if (std::strcmp(r.key, key->key) != 0) continue;
    if (v < r.lo || v > r.hi || (r.key == std::string("PrintQuality") && v == 0))
      throw CommandError{std::string(key->key) + "=" + std::to_string(v) + " cannot be printed (" +
                         std::to_string(r.lo) + " to " + std::to_string(r.hi) + ")"};
  }
}

}  // namespace

DeviceSettings BuildPrintSettings(const CommonOptions& options, const PrintRequest& args) {
  DeviceSettings record = CurrentSettings(options);
  uint32_t changed = 0;
  if (!args.preset.empty()) {
    if (!PresetListed(options, args.preset)) {
      ThrowIfProfileError();
      throw CommandError{"no preset named \"" + args.preset + "\""};
    }
    std::memset(record.PresetName, 0, sizeof record.PresetName);
    std::strncpy(record.PresetName, args.preset.c_str(), sizeof record.PresetName - 1);
    ReadSettings(&record, options.port.c_str(), false);
    ThrowIfProfileError();
    // The preset's paper and quality are taken, not only its private fields.
    changed |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_COPIES;
  }
  for (const std::string& assignment : args.sets) {
    std::string error;
    if (!ApplySettingAssignment(record, changed, assignment, error)) throw CommandError{error};
    CheckRange(record, assignment);
  }
  record.dmFields |= changed;

  if (args.setup) {
    SetupFrontEndOptions frontEnd;
    frontEnd.urlOut = stderr;   // standard output may be the job
    DeviceSettings edited;
    std::memset(&edited, 0, sizeof edited);
    int16_t result;
    {
      host::ScopedDialogRunner runner(MakeWebDialogRunner(frontEnd));
      result = EXTDEVICEMODE(0, 0, &edited, options.device.c_str(), options.port.c_str(), &record, nullptr,
                             DM_PROMPT | DM_COPY | DM_MODIFY);
    }
    ThrowIfProfileError();
    if (result == 2) throw CommandError{"printing cancelled in the setup dialog", 2};
    if (result != 1) throw CommandError{"the setup dialog could not be shown (result " + std::to_string(result) + ")"};
    record = edited;
    record.dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_COPIES;
  }
  return record;
}

std::string DocumentName(const std::string& page) {
  std::string base = page.substr(page.rfind('/') == std::string::npos ? 0 : page.rfind('/') + 1);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (unsigned char c : base) {
    if (name.size() >= 64) break;
    name += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? char(c) : '_';
  }
  return name.empty() ? "stamp" : name;
}

void PrintPage(const CommonOptions& options, const PrintRequest& args) {
  const bool toFile = !args.output.empty();
  if (toFile && options.port != "FILE:") throw CommandError{"give -o JOB or --port PORT, not both"};
  if (!toFile && options.port == "FILE:")
    throw CommandError{"no destination: give -o JOB (\"-o -\" for standard output) or --port PORT"};
  const pages::PageOptions& pageOptions = args.pageOptions;
  for (auto [given, name] : {std::pair{pageOptions.fenceMm, "--fence"}, std::pair{pageOptions.cutMm, "--cut"}})
    if (given && !(std::isfinite(*given) && *given >= 0 && *given <= 1000))
      throw CommandError{std::string(name) + " takes millimetres from 0 to 1000"};

  pages::CutRule cutRule;
  std::string cutError;
  if (!pages::ParseCutRule(pageOptions.cuts, cutRule, cutError)) throw CommandError{cutError};

  UseProfile(options);
  SetConsumerThreads(args.threads);
  host::TakeSpoolError();
  const DeviceSettings settings = BuildPrintSettings(options, args);
  if (toFile) host::SetFileOutput(args.output);

  std::string error;
  std::unique_ptr<host::dc::DeviceContext> dc =
      host::dc::DeviceContext::Open(options.device, options.port, &settings, error);
  ThrowIfProfileError();
  if (!dc) throw CommandError{error};

  if (!pages::DrawPageFile(*dc, args.page, pageOptions, error)) throw CommandError{error};
  const host::dc::FigureDemand cuts = dc->PageFigureDemand();
  if (const std::string why = FigureHandleError(cuts.figures, cuts.points, cuts.verticals); !why.empty())
    throw CommandError{args.page + ": " + why};

  if (!dc->StartDoc(args.documentName.empty() ? DocumentName(args.page) : args.documentName)) throw CommandError{dc->Error()};
  const bool terminal = isatty(STDERR_FILENO) != 0;
  host::dc::DeviceContext::Progress progress;
  if (terminal)
    progress = [](int done, int total) {
      std::fprintf(stderr, "\rstamp: band %d of %d", done, total);
      std::fflush(stderr);
    };
  const bool drawn = dc->EndPage(progress);
  if (terminal) std::fprintf(stderr, "\n");
  if (!drawn) {
    dc->AbortDoc();
    throw CommandError{args.page + ": " + dc->Error()};
  }
  const bool fenced = host::ProfileReadInt("Rubber", "Fenced", 1) != 0;
  if (fenced && settings.JobType != 1 && dc->Summary().closedFiguresSent == 0)
    std::fprintf(stderr,
                 "stamp: warning: the job engraves nothing: the \"Fenced\" switch is on ([Rubber] of the "
                 "profile) and the page has no closed figure to fence the raster with\n");
  if (!dc->EndDoc()) throw CommandError{dc->Error()};
  dc.reset();
  const std::string spool = host::TakeSpoolError();
  if (!spool.empty()) throw CommandError{spool};
  ThrowIfProfileError();
}

}  // namespace stamp::app
