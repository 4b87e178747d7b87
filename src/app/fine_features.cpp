#include "app/fine_features.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/settings_keys.h"
#include "driver/driver.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "jobs/jobs.h"
#include "platform/gdi/dc/dc.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/temp_file.h"
#include "raster/raster.h"

namespace stamp::app {
namespace {

constexpr double kMmPerInch = 25.4;
// Fine pixels are gathered in cells of this size; a spot needs at least minStanding (or minGap)
// fine pixels, so that a lone stair-step pixel of a curve is not reported.
constexpr double kCellMm = 1.0;

// The check from a job file draws the page once more than the print itself; what the page reader
// reports is said once, by the print, so standard error is quiet meanwhile.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The resolution code (page pixels per inch) a record prints at.
int32_t PixelsPerInch(const DeviceSettings& record) {
  int16_t horizontal = 0, vertical = 0;
  NormalizeResolution(record.dmPrintQuality, &horizontal, &vertical);
  return horizontal > 0 ? horizontal : 161;
}

// The narrowest gap whose middle is engraved at a third of the full power or more: the shoulder
// rises from a fifth of the power next to the standing edge to the full power S pixels out, so a
// third is reached 1 + (1/3 - 1/5) / (4/5) (S - 1) = 1 + (S - 1) / 6 pixels from each side.
int32_t MinGapPixels(int32_t shoulderPixels) {
  if (shoulderPixels < 1) return 1;
  const double third = 1.0 + (shoulderPixels - 1) / 6.0;
  return std::max<int32_t>(2, static_cast<int32_t>(std::ceil(2 * third - 1)));
}

// The limits of a print's settings, in its pixels; report carries them for the warnings.
jobs::FineLimits LimitsFor(const DeviceSettings& settings, FineFeatureReport& report) {
  const int32_t ppi = PixelsPerInch(settings);
  report.pixelsPerInch = ppi;
  const int32_t shoulderPixels = static_cast<int32_t>((int64_t{settings.StampShoulders} * ppi + 500) / 1000);
  report.minStandingPixels = static_cast<int32_t>(std::ceil(kMinStandingMm * ppi / kMmPerInch));
  report.minGapPixels = MinGapPixels(shoulderPixels);
  jobs::FineLimits limits;
  limits.minStanding = report.minStandingPixels;
  limits.minGap = report.minGapPixels;
  limits.cellPixels = std::max<int32_t>({4, limits.minStanding, limits.minGap,
                                         static_cast<int32_t>(kCellMm * ppi / kMmPerInch)});
  return limits;
}

// The lines and gaps among the finder's spots.
void AddRasterFeatures(const jobs::FineFeatureFinder& finder, const jobs::FineLimits& limits,
                       FineFeatureReport& report) {
  const double toMm = kMmPerInch / report.pixelsPerInch;
  for (const jobs::FineSpot& spot : finder.Spots(static_cast<uint64_t>(std::min(limits.minStanding, limits.minGap)))) {
    const bool line = spot.kind == jobs::FineSpot::Kind::Standing;
    const uint64_t least = static_cast<uint64_t>(line ? limits.minStanding : limits.minGap);
    if (spot.pixels < least) continue;
    const double w = spot.right - spot.left + 1.0, h = spot.bottom - spot.top + 1.0;
    // The tip of every notch is narrower than any limit: a gap counts when it runs on for
    // twice the limit, as a channel between two standing parts does.
    if (!line && std::max(w, h) < 2.0 * limits.minGap) continue;
    FineFeature f;
    f.kind = line ? FineFeature::Kind::Line : FineFeature::Kind::Gap;
    f.x = spot.x;
    f.y = spot.y;
    f.halfWidth = w / 2;
    f.halfHeight = h / 2;
    // A thin line's width: its fine pixels over its length; a gap's length.
    f.sizeMm = (line ? static_cast<double>(spot.pixels) / std::max(w, h) : std::max(w, h)) * toMm;
    f.xMm = f.x * toMm;
    f.yMm = f.y * toMm;
    report.features.push_back(f);
  }
}

// The text of the page list too small to stand.
std::vector<FineFeature> TextFeatures(const host::dc::DeviceContext& dc, double ppi) {
  std::vector<FineFeature> features;
  const double resolution = dc.Resolution() > 0 ? dc.Resolution() : ppi;
  for (const host::dc::DeviceContext::TextRun& run : dc.TextRuns()) {
    const double points = run.height * 72.0 / resolution;
    if (points >= kMinTextPoints || run.bounds.Empty()) continue;
    FineFeature f;
    f.kind = FineFeature::Kind::Text;
    f.x = (run.bounds.left + run.bounds.right) / 2.0;
    f.y = (run.bounds.top + run.bounds.bottom) / 2.0;
    f.halfWidth = (run.bounds.right - run.bounds.left) / 2.0;
    f.halfHeight = (run.bounds.bottom - run.bounds.top) / 2.0;
    f.xMm = f.x * kMmPerInch / resolution;
    f.yMm = f.y * kMmPerInch / resolution;
    f.sizeMm = points;
    features.push_back(f);
  }
  return features;
}

}  // namespace

// ---- The check while printing ----

struct FineFeatureCheck::State {
  bool drawn = false;
  FineFeatureReport report;          // the limits; the features once reported
  jobs::FineLimits limits;
  std::unique_ptr<jobs::FineFeatureFinder> finder;   // none for a job that engraves nothing
  std::vector<FineFeature> text;

  // The finder's workers are busy while the job is made.
  int32_t PageDrawn(const host::dc::DeviceContext& dc, const DeviceSettings& settings) {
    drawn = true;
    report = FineFeatureReport{};
    limits = LimitsFor(settings, report);
    finder.reset();
    if (settings.JobType != 1) finder = std::make_unique<jobs::FineFeatureFinder>(limits);
    text = TextFeatures(dc, report.pixelsPerInch);
    return finder ? jobs::FineFinderWorkers(limits, dc.PageWidth()) : 0;
  }

  // A row as the job carries it: its spans' levels, as the job reader would hand them over.
  static void Row(void* context, const ObservedRow& row) {
    State& s = *static_cast<State*>(context);
    if (!s.finder) return;
    s.finder->StartRaster(row.width, row.height);
    s.finder->BeginRow(row.y);
    for (int32_t i = 0; i < row.spanCount; ++i) {
      const RowSpan& span = row.spans[i];
      if (span.x1 > span.x0) s.finder->AddSpan(span.x0, row.levels + span.x0, span.x1 - span.x0, row.standing);
    }
    s.finder->EndRow();
  }
};

FineFeatureCheck::FineFeatureCheck() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  watch_.pageDrawn = [s](const host::dc::DeviceContext& dc, const DeviceSettings& settings) {
    return s->PageDrawn(dc, settings);
  };
  watch_.rows = &State::Row;
  watch_.rowsContext = s;
  watch_.rowsWantStanding = true;
}

FineFeatureCheck::~FineFeatureCheck() = default;

FineFeatureReport FineFeatureCheck::Report() {
  State& s = *state_;
  if (!s.drawn) return {};
  FineFeatureReport report = s.report;
  if (s.finder) {
    s.finder->EndRaster();
    AddRasterFeatures(*s.finder, s.limits, report);
  }
  report.features.insert(report.features.end(), s.text.begin(), s.text.end());
  return report;
}

// ---- The same from a job file ----

FineFeatureReport FindFineFeatures(const CommonOptions& options, const PrintRequest& request,
                                   const std::string& job) {
  UseProfile(options);
  const DeviceSettings settings = BuildPrintSettings(options, request);
  FineFeatureReport report;
  const jobs::FineLimits limits = LimitsFor(settings, report);
  if (settings.JobType != 1) {
    jobs::FineFeatureFinder finder(limits);
    jobs::ReadError error;
    if (!jobs::ReadJobFile(job, finder, error)) throw CommandError{job + ": " + error.Text()};
    AddRasterFeatures(finder, limits, report);
  }

  // Text: the page drawn once more into a context that is never printed.
  std::string error;
  QuietStandardError quiet;
  std::unique_ptr<host::dc::DeviceContext> dc =
      host::dc::DeviceContext::Open(options.device, options.port, &settings, error);
  ThrowIfProfileError();
  if (dc && pages::DrawPageFile(*dc, request.page, request.pageOptions, error)) {
    const std::vector<FineFeature> text = TextFeatures(*dc, report.pixelsPerInch);
    report.features.insert(report.features.end(), text.begin(), text.end());
    dc->DiscardPage();
  }
  return report;
}

std::string FineFeatureText(const FineFeature& f, const FineFeatureReport& report) {
  char text[256];
  const double toMm = report.pixelsPerInch > 0 ? kMmPerInch / report.pixelsPerInch : 0;
  switch (f.kind) {
    case FineFeature::Kind::Line:
      std::snprintf(text, sizeof text,
                    "at %.1f, %.1f mm: a standing line or dot about %.2f mm wide will not stand (at least %.2f mm, "
                    "widening included)",
                    f.xMm, f.yMm, f.sizeMm, report.minStandingPixels * toMm);
      break;
    case FineFeature::Kind::Gap:
      std::snprintf(text, sizeof text,
                    "at %.1f, %.1f mm: a gap narrower than %.2f mm over %.1f mm: the shoulders cannot open it to "
                    "a third of the depth",
                    f.xMm, f.yMm, report.minGapPixels * toMm, f.sizeMm);
      break;
    case FineFeature::Kind::Text:
      std::snprintf(text, sizeof text, "at %.1f, %.1f mm: text of %.1f pt is too small to stand (at least %.0f pt)",
                    f.xMm, f.yMm, f.sizeMm, kMinTextPoints);
      break;
  }
  return text;
}

void PrintFineFeatureWarnings(const FineFeatureReport& report, FILE* out) {
  const size_t listed = std::min(report.features.size(), kListedFineFeatures);
  for (size_t i = 0; i < listed; ++i)
    std::fprintf(out, "stamp: warning: %s\n", FineFeatureText(report.features[i], report).c_str());
  if (report.features.size() > listed)
    std::fprintf(out, "stamp: warning: and %zu more features too fine to stand\n", report.features.size() - listed);
}

namespace {

// The bytes of a finished job file to options.port (output for "FILE:") through the spooler, as
// the print would have written them: a failed or partial send is an error and leaves no job.
void SendJobFile(const CommonOptions& options, const std::string& output, const std::string& jobFile,
                 const std::string& title) {
  host::TakeSpoolError();
  if (options.port == "FILE:") host::SetFileOutput(output);
  const int fd = ::open(jobFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CommandError{"cannot read the job made in " + jobFile + ": " + std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const int16_t job = host::OpenJob(options.port.c_str(), title.c_str(), 0);
  if (job < 0) {
    const std::string spool = host::TakeSpoolError();
    throw CommandError{spool.empty() ? "cannot open the port " + options.port : spool};
  }
  std::vector<uint8_t> chunk(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && host::WriteSpool(job, chunk.data(), uint32_t(n)) != int32_t(n))) {
      const int why = errno;
      host::DeleteJob(job, 0);
      const std::string spool = host::TakeSpoolError();
      throw CommandError{!spool.empty() ? spool : "cannot read the job made in " + jobFile + ": " + std::strerror(why)};
    }
    if (n == 0) break;
  }
  host::CloseJob(job);
  const std::string spool = host::TakeSpoolError();
  if (!spool.empty()) throw CommandError{spool};
}

}  // namespace

void PrintWithFineFeatureCheck(const CommonOptions& options, const PrintRequest& request) {
  // A job for a file or for standard output goes straight there, checked as it is made; the
  // warnings follow it. The page is read once and the setup dialog shown once, whichever way.
  if (!request.strict && options.port == "FILE:") {
    FineFeatureCheck check;
    PrintPage(options, request, check.Watch());
    PrintFineFeatureWarnings(check.Report(), stderr);
    return;
  }
  // A job for the engraver, or one that --strict may refuse, is made once, into a private file,
  // and checked as it is made; its bytes then go to their destination as they are, so the page
  // is drawn and banded once whichever way the job goes.
  CheckDestination(options, request);
  UseProfile(options);
  if (options.port != "FILE:") {
    std::string portError;
    if (!host::CheckPort(options.port, "", portError)) throw CommandError{portError};
  }
  const bool portDefaults = PortOnDefaults(options);   // before the private print makes its section
  // The private job: a file of its own in the temporary folder, removed when this ends, and by
  // SIGINT, SIGTERM or SIGHUP (while it is written, the spooler's own temporary is removed so too).
  std::string pattern = (std::filesystem::temp_directory_path() / "stamp-job-XXXXXX.prn").string();
  const int made = ::mkstemps(pattern.data(), 4);
  if (made < 0)
    throw CommandError{"cannot make a private file for the job in " + std::filesystem::temp_directory_path().string() +
                       ": " + std::strerror(errno)};
  ::close(made);
  struct PrivateJob {
    std::string path;
    int slot;
    ~PrivateJob() {
      ::unlink(path.c_str());
      host::tempfile::ReleaseOnSignal(slot);
    }
  } privateJob{pattern, host::tempfile::RemoveOnSignal(pattern)};
  CommonOptions fileOptions;
  const PrintRequest privateRequest = PrivateFileRequest(options, request, privateJob.path, fileOptions);
  FineFeatureCheck check;
  PrintPage(fileOptions, privateRequest, check.Watch());
  const FineFeatureReport report = check.Report();
  PrintFineFeatureWarnings(report, stderr);
  if (request.strict && !report.features.empty())
    throw CommandError{std::to_string(report.features.size()) +
                       " features too fine to stand (--strict makes them errors); nothing was printed"};
  if (portDefaults) PrintPortDefaultsNote(options);
  SendJobFile(options, request.output, privateRequest.output, DocumentName(request.page));
}

PrintRequest PrivateFileRequest(const CommonOptions& options, const PrintRequest& request,
                                const std::string& file, CommonOptions& fileOptions) {
  fileOptions = options;
  PrintRequest out = request;
  out.output = file;
  if (options.port == "FILE:" && !request.setup) return out;
  // Another port's settings, carried over key by key, since a job to a file takes the FILE:
  // port's record as its start; the setup dialog's edits alike, so that it is shown once.
  UseProfile(options);
  const DeviceSettings record = BuildPrintSettings(options, request);
  fileOptions.port = "FILE:";
  out.preset.clear();
  out.sets.clear();
  out.setup = false;
  for (const SettingKey& key : kSettingKeys)
    out.sets.push_back(std::string(key.key) + "=" + std::to_string(ReadSetting(record, key)));
  return out;
}

}  // namespace stamp::app
