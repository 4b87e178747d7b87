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
#include "raster/raster.h"
#include "vector/vector.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_keys.h"
#include "app/setup_server.h"
#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "pages/emf_canvas.h"
#include "platform/gdi/dc/dc.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/user/dialog_runner.h"
#include "settings/settings.h"

namespace stamp::app {
namespace {


// Whole names, in the sections the driver keeps (the device name cut as the driver cuts it).
bool PresetListed(const CommonOptions& options, const std::string& name) {
  const std::vector<std::string> names = PresetNames(options);
  return std::find(names.begin(), names.end(), name) != names.end();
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

bool PieceAssignments(const std::string& piece, std::vector<std::string>& sets, std::string& error) {
  const size_t x = piece.find_first_of("xX");
  double mm[2] = {0, 0};
  bool ok = x != std::string::npos && x > 0 && x + 1 < piece.size();
  for (int i = 0; ok && i < 2; ++i) {
    const std::string part = i == 0 ? piece.substr(0, x) : piece.substr(x + 1);
    std::string digits = part;
    if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, "mm") == 0) digits.resize(digits.size() - 2);
    char* end = nullptr;
    mm[i] = std::strtod(digits.c_str(), &end);
    ok = !digits.empty() && end == digits.c_str() + digits.size() && std::isfinite(mm[i]) && mm[i] >= 0.1 &&
         mm[i] <= 3276.7 && digits.find_first_not_of("0123456789.") == std::string::npos;
  }
  if (!ok) {
    error = "--piece " + piece + ": expected WIDTHxLENGTH in millimetres from 0.1 to 3276.7 (e.g. 60x30), or auto";
    return false;
  }
  sets.push_back("PaperType=0");
  sets.push_back("PieceWidth=" + std::to_string(std::lround(mm[0] * 10)));
  sets.push_back("PieceLength=" + std::to_string(std::lround(mm[1] * 10)));
  return true;
}

std::string DocumentName(const std::string& page) {
  if (page == "-") return "stdin";
  std::string base = page.substr(page.rfind('/') == std::string::npos ? 0 : page.rfind('/') + 1);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (unsigned char c : base) {
    if (name.size() >= 64) break;
    name += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? char(c) : '_';
  }
  return name.empty() ? "stamp" : name;
}

namespace {

// The reach of the shoulders and widening in device pixels: a fence nearer the drawing would cut
// its shoulders off.
int32_t ShoulderReach(const DeviceSettings& settings, int resolution) {
  const int32_t shoulders = int32_t(std::lround(settings.StampShoulders * 0.001 * resolution));
  return std::max(0, shoulders) + std::max<int32_t>(0, settings.StampBits);
}

std::unique_ptr<host::dc::DeviceContext> OpenContext(const CommonOptions& options, const DeviceSettings& settings) {
  std::string error;
  std::unique_ptr<host::dc::DeviceContext> dc =
      host::dc::DeviceContext::Open(options.device, options.port, &settings, error);
  ThrowIfProfileError();
  if (!dc) throw CommandError{error};
  return dc;
}

}  // namespace

bool PortOnDefaults(const CommonOptions& options) {
  if (options.port == "FILE:") return false;
  const std::string device = ResolveDeviceName(options.device.c_str());
  const std::string section = MakeSectionName(device.c_str(), nullptr, options.port.c_str());
  std::vector<char> keys(8192, '\0');
  return host::ProfileListKeys(section.c_str(), keys.data(), int(keys.size())) == 0;
}

void PrintPortDefaultsNote(const CommonOptions& options) {
  PrintError("note: port " + options.port + " has no settings of its own yet: the defaults are used (stamp --port " +
             options.port + " settings set KEY=VALUE keeps some)");
}

void CheckDestination(const CommonOptions& options, const PrintRequest& request) {
  const bool toFile = !request.output.empty();
  if (toFile && options.port != "FILE:") throw CommandError{"give -o JOB or --port PORT, not both"};
  if (!toFile && options.port == "FILE:")
    throw CommandError{"no destination: give -o JOB (\"-o -\" for standard output) or --port PORT"};
}

namespace {

// The watch's row observer on the job's device record, for as long as the job is made.
class RowWatch {
 public:
  RowWatch(const host::dc::DeviceContext& dc, const PrintWatch* watch) {
    if (watch == nullptr || watch->rows == nullptr) return;
    device_ = static_cast<const DeviceRecord*>(dc.Device());
    if (!SetRowObserver(device_, watch->rows, watch->rowsContext, watch->rowsWantStanding))
      throw CommandError{"too many jobs are watched at once to check this one"};
  }
  ~RowWatch() { Release(); }
  RowWatch(const RowWatch&) = delete;
  RowWatch& operator=(const RowWatch&) = delete;
  void Release() {
    if (device_ != nullptr) SetRowObserver(device_, nullptr, nullptr);
    device_ = nullptr;
  }

 private:
  const DeviceRecord* device_ = nullptr;
};

}  // namespace

void PrintPage(const CommonOptions& options, const PrintRequest& args, const PrintWatch* watch) {
  CheckDestination(options, args);
  const bool toFile = !args.output.empty();
  pages::PageOptions pageOptions = args.pageOptions;
  for (auto [given, name] : {std::pair{pageOptions.fenceMm, "--fence"}, std::pair{pageOptions.cutMm, "--cut"}})
    if (given && !(std::isfinite(*given) && *given >= 0 && *given <= 1000))
      throw CommandError{std::string(name) + " takes millimetres from 0 to 1000"};

  pages::CutRule cutRule;
  std::string cutError;
  if (!pages::ParseCutRule(pageOptions.cuts, cutRule, cutError)) throw CommandError{cutError};
  if (!pages::ParseCutShape(pageOptions.cutShape, cutError)) throw CommandError{cutError};
  PrintRequest request = args;
  const bool pieceAuto = args.piece == "auto";
  if (!args.piece.empty() && !pieceAuto) {
    std::vector<std::string> pieceSets;
    if (!PieceAssignments(args.piece, pieceSets, cutError)) throw CommandError{cutError};
    request.sets.insert(request.sets.begin(), pieceSets.begin(), pieceSets.end());
  }

  UseProfile(options);
  SetConsumerThreads(args.threads);
  host::TakeSpoolError();
  {
    std::string portError;
    if (!host::CheckPort(options.port, toFile ? args.output : "", portError)) throw CommandError{portError};
    ThrowIfProfileError();
  }
  // Before the driver first reads the port's settings, which makes its section.
  const bool portDefaults = PortOnDefaults(options);
  CommonOptions settingsOptions = options;
  if (!args.settingsPort.empty()) settingsOptions.port = args.settingsPort;
  DeviceSettings settings = BuildPrintSettings(settingsOptions, request);
  const bool fenced = host::ProfileReadInt("Rubber", "Fenced", 1) != 0;
  ThrowIfProfileError();
  if (fenced && settings.JobType == 0 && !pageOptions.noFence)
    throw CommandError{
        "the job would engrave nothing: job type 0 (raster only) cuts no line, so no fence can be drawn, and "
        "the \"Fenced\" switch ([Rubber] Fenced=1 in the profile) engraves only inside a fence; print with "
        "--set JobType=2, or set Fenced=0 in the profile's [Rubber] section"};
  pageOptions.autoFence = fenced && settings.JobType != 1;
  const std::string pageName = args.page == "-" ? "standard input" : args.page;

  std::unique_ptr<host::dc::DeviceContext> dc = OpenContext(options, settings);
  pageOptions.minFenceMarginPx = ShoulderReach(settings, dc->Resolution());
  pageOptions.strict = args.strict;
  auto pieceSize = [&pageOptions](DeviceSettings record) {
    const PageGeometry g = ComputePageGeometry(record);
    pageOptions.pieceWidthMm = g.pageWidth / 10.0;
    pageOptions.pieceLengthMm = g.pageLength / 10.0;
  };
  pieceSize(settings);
  std::string error;
  pages::PageReport report;
  if (pieceAuto) {
    // Measured on the piece of the settings, then printed on a piece of the drawing's size.
    if (args.page == "-") throw CommandError{"--piece auto needs a page file, not standard input"};
    pageOptions.pieceAuto = true;
    if (!pages::DrawPageFile(*dc, args.page, pageOptions, error, &report)) throw CommandError{error};
    const int res = dc->Resolution();
    auto tenths = [res](int32_t px) { return std::to_string(std::max<long>(1, std::lround(std::ceil(px * 254.0 / res)))); };
    request.sets.push_back("PaperType=0");
    request.sets.push_back("PieceWidth=" + tenths(report.outer.right));
    request.sets.push_back("PieceLength=" + tenths(report.outer.bottom));
    dc.reset();
    settings = BuildPrintSettings(settingsOptions, request);
    dc = OpenContext(options, settings);
    pieceSize(settings);
  }
  if (!pages::DrawPageFile(*dc, args.page, pageOptions, error, &report)) throw CommandError{error};
  // More figures than the host's 16-bit handles can hold is refused before the driver sees any.
  const host::dc::FigureDemand demand = dc->PageFigureDemand();
  if (const std::string why = FigureHandleError(demand.figures, demand.points, demand.verticals); !why.empty())
    throw CommandError{pageName + ": " + why};
  for (const std::string& note : report.notes) PrintError(note);
  if (pieceAuto)
    PrintError("--piece auto: the piece is " + std::to_string(settings.dmPaperWidth / 10) + "." +
               std::to_string(settings.dmPaperWidth % 10) + " x " + std::to_string(settings.dmPaperLength / 10) + "." +
               std::to_string(settings.dmPaperLength % 10) + " mm");

  // A job that engraves nothing and cuts nothing is no stamp.
  const bool fenceThere = report.fenceAdded || report.pageFence;
  const bool engraves = settings.JobType != 1 && report.raster && (!fenced || fenceThere);
  const int cuts = settings.JobType == 0 ? 0 : report.cutFigures - (report.pageFence && !report.fenceAdded ? 1 : 0);
  if (!engraves && cuts <= 0) {
    if (settings.JobType == 1)
      throw CommandError{pageName + ": the job would cut nothing: the job type is 1 (vector only) and the page has "
                                    "no line to cut beside its fence; print with --set JobType=2 to engrave it"};
    if (fenced && !fenceThere)
      throw CommandError{pageName + ": the job would engrave nothing and cut nothing: the page has no closed "
                                    "figure to fence the engraving with and --no-fence adds none; drop --no-fence, "
                                    "or set Fenced=0 in the profile's [Rubber] section"};
    throw CommandError{pageName + ": the job would engrave nothing and cut nothing: the page draws only its fence"};
  }
  if (!engraves && settings.JobType != 1 && report.raster)
    PrintError("warning: the job engraves nothing: the \"Fenced\" switch is on ([Rubber] of the profile) and "
               "the page has no closed figure to fence the raster with");
  if (portDefaults) PrintPortDefaultsNote(options);
  ThrowIfProfileError();
  SetThreadsBesideConsumer(watch != nullptr && watch->pageDrawn ? watch->pageDrawn(*dc, settings) : 0);
  RowWatch rowWatch(*dc, watch);
  if (toFile) host::SetFileOutput(args.output);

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
    throw CommandError{pageName + ": " + dc->Error()};
  }
  if (engraves && fenced && settings.JobType != 1 && dc->Summary().closedFiguresSent == 0)
    PrintError("warning: the job engraves nothing: no closed figure reached the driver to fence the raster with");
  if (!dc->EndDoc()) throw CommandError{dc->Error()};
  rowWatch.Release();
  dc.reset();
  const std::string spool = host::TakeSpoolError();
  if (!spool.empty()) throw CommandError{spool};
  ThrowIfProfileError();
}

}  // namespace stamp::app
