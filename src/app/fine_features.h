// What will not stand: the features of a page finer than its settings can keep, found before
// the job goes out, reported with their places in millimetres (from the piece's top-left corner).
//
//   lines and dots: standing (level 0, widening included) narrower than kMinStandingMm
//   gaps:           ground between standing parts too narrow for the shoulders to reach a third
//                   of the full power in its middle
//   text:           characters smaller than kMinTextPoints
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/print_job.h"

namespace stamp::app {

constexpr double kMinStandingMm = 0.2;
constexpr double kMinTextPoints = 6.0;
constexpr size_t kListedFineFeatures = 20;  // warnings printed; the rest are counted

struct FineFeature {
  enum class Kind { Line, Gap, Text };
  Kind kind = Kind::Line;
  double x = 0, y = 0;              // centre, page pixels
  double halfWidth = 0, halfHeight = 0;
  double xMm = 0, yMm = 0;
  double sizeMm = 0;                // about how wide (line), how long (gap), how high (text, in points)
};

struct FineFeatureReport {
  std::vector<FineFeature> features;
  int32_t minStandingPixels = 0, minGapPixels = 0;
  double pixelsPerInch = 0;
};

// The check of one print, made while the print makes its job: PrintPage hands Watch() the page
// as it drew it (its text) and every raster row its job writes; Report() then tells what in them
// is too fine. The finder's covers run on workers of their own meanwhile.
class FineFeatureCheck {
 public:
  FineFeatureCheck();
  ~FineFeatureCheck();
  FineFeatureCheck(const FineFeatureCheck&) = delete;
  FineFeatureCheck& operator=(const FineFeatureCheck&) = delete;
  // For PrintPage; valid while this check is.
  const PrintWatch* Watch() const { return &watch_; }
  // The features of the print, once it is done (empty when PrintPage never drew the page).
  FineFeatureReport Report();

  struct State;

 private:
  std::unique_ptr<State> state_;
  PrintWatch watch_;
};

// The same report, the slow way, from `job`, the job file the request printed, read back, and
// from the page drawn once more for its text (the reference the check while printing must agree
// with).
FineFeatureReport FindFineFeatures(const CommonOptions& options, const PrintRequest& request,
                                   const std::string& job);
// One "stamp: warning: ..." line a feature (at most kListedFineFeatures, then how many more).
void PrintFineFeatureWarnings(const FineFeatureReport& report, FILE* out);
// The text of one warning, without the "stamp: warning: " prefix.
std::string FineFeatureText(const FineFeature& feature, const FineFeatureReport& report);

// The request printed to `file` instead of its port, with the port's settings (and the setup
// dialog's edits, the dialog shown here once): for the private jobs of a check or a preview.
// fileOptions receives the options to print it with.
PrintRequest PrivateFileRequest(const CommonOptions& options, const PrintRequest& request,
                                const std::string& file, CommonOptions& fileOptions);

// `stamp print` with the check, made while the job is made: a job for a file or for standard
// output goes straight there and its warnings follow it; a job for the engraver's port, or one
// that --strict may refuse, is made into a private temporary job first and goes out only once it
// is checked; with --strict anything found is an error and nothing is printed. The warnings go to
// standard error.
void PrintWithFineFeatureCheck(const CommonOptions& options, const PrintRequest& request);

}  // namespace stamp::app
