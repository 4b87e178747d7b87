// What will not stand: the features of a page finer than its settings can keep, found before
// the job goes out, reported with their places in millimetres (from the piece's top-left corner).
//
//   lines and dots: standing (level 0, widening included) narrower than kMinStandingMm
//   gaps:           ground between standing parts too narrow for the shoulders to reach a third
//                   of the full power in its middle
//   text:           characters smaller than kMinTextPoints
#pragma once
#include <cstdio>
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

// Finds the fine features of a request's page in `job`, the job it printed, and in its text.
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

// `stamp print` with the check: a job for the engraver (a port, standard output) or one that
// --strict may refuse is printed into a private temporary job first and looked at before it goes
// out; with --strict anything found is an error and nothing is printed. A job kept in a file
// without --strict is looked at once written. The warnings go to standard error.
void PrintWithFineFeatureCheck(const CommonOptions& options, const PrintRequest& request);

}  // namespace stamp::app
