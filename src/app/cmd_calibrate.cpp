// stamp calibrate JOB SECONDS: one job measured on the engraver corrects the estimate. The
// correction scales the motion times (raster and vector) so that the job's estimate equals the
// measured time; the set-up times (start-up, focus) are kept, as they do not grow with the job.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "app/estimate_settings.h"
#include "host/kernel.h"

namespace stamp::app {
namespace {

struct CalibrateArgs {
  std::string job;
  std::string seconds;
};

void RunCalibrate(const CommonOptions& options, const CalibrateArgs& args) {
  char* end = nullptr;
  // strtod leaves end at the first character it could not use, so "754s" stops at the s and is
  // refused. Empty text needs its own test, as end then already points at the closing zero;
  // isfinite turns away "inf" and "nan", which strtod reads as numbers.
  const double measured = std::strtod(args.seconds.c_str(), &end);
  if (args.seconds.empty() || *end != '\0' || !std::isfinite(measured) || measured <= 0 || measured > 1e7)
    throw CommandError{"SECONDS takes the measured time of the job in seconds, e.g. 754 or 754.5"};
  jobs::EstimateModel model = ReadEstimateModel(options);
  // A correction stored by an earlier run is set aside, so the new factor replaces the old one
  // instead of being worked out on times already scaled by it.
  model.correction = 1.0;
  const jobs::Estimate plain = EstimateJobFile(args.job, model);
  const double motion = plain.rasterSeconds + plain.vectorSeconds;
  if (motion <= 0) throw CommandError{args.job + ": the job neither engraves nor cuts: nothing to calibrate with"};
  if (measured <= plain.setupSeconds)
    throw CommandError{"the measured " + jobs::DurationText(measured) + " is not longer than the start-up and focus (" +
                       jobs::DurationText(plain.setupSeconds) + "); check Estimate.StartUp and Estimate.Focus"};
  // With 754 s measured, 34 s of set-up and 600 s of motion this gives 720 / 600 = 1.2. The two
  // refusals above keep divisor and result above zero.
  const double correction = (measured - plain.setupSeconds) / motion;
  // Taken by position: the range checked and the key written both come from this entry, so
  // reordering the table needs a new index here.
  const EstimateKey& key = kEstimateKeys[7];
  if (correction < key.lo || correction > key.hi) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "a correction of %.3g is outside %g to %g: check the job and the measured time, or set "
                  "Estimate.RasterSpeed and Estimate.VectorSpeed first",
                  correction, key.lo, key.hi);
    throw CommandError{text};
  }
  char value[32];
  std::snprintf(value, sizeof value, "%.6g", correction);
  const std::string section = EstimateSection(options);
  if (!host::ProfileWriteString(section.c_str(), key.key, value)) ThrowIfProfileError();
  ThrowIfProfileError();
  // Read back from the rounded text, so the estimate shown is the one the stored digits give.
  model.correction = std::strtod(value, nullptr);
  const jobs::Estimate now = EstimateJobFile(args.job, model);
  std::printf("%s=%s in [%s]: the estimate of %s was %s, now %s\n", key.key, value, section.c_str(),
              args.job.c_str(), jobs::DurationText(plain.seconds).c_str(),
              jobs::DurationText(now.seconds).c_str());
}

}  // namespace

void AddCalibrateCommand(CLI::App& app, CommonOptions& options) {
  // Shared with the callback, which runs after this function has returned.
  auto args = std::make_shared<CalibrateArgs>();
  CLI::App* command = app.add_subcommand(
      "calibrate", "correct the time estimate from one job measured on the engraver");
  command->add_option("JOB", args->job, "job file that was engraved")->required();
  command->add_option("SECONDS", args->seconds, "how long the engraver took, in seconds")->required();
  command->callback([&options, args] { RunCalibrate(options, *args); });
}

}  // namespace stamp::app
