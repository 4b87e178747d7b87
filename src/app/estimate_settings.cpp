/*
 * Reads the engraver's estimate settings from the profile into a model, then estimates a job file
 * under it. One table drives the reading: each row ties a key to a model field and its accepted
 * range. The model starts at its defaults, and a key replaces its field only after passing every
 * check.
 */
#include "app/estimate_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/kernel.h"
#include "settings/settings.h"

namespace stamp::app {

using jobs::EstimateModel;

const EstimateKey kEstimateKeys[8] = {
    {"Estimate.RasterSpeed", &EstimateModel::rasterSpeedAt100, 1, 10000, "mm/s at raster speed 100"},
    {"Estimate.Turnaround", &EstimateModel::turnaround, 0, 10, "s per written row"},
    {"Estimate.VectorSpeed", &EstimateModel::vectorSpeedAt100, 0.1, 10000, "mm/s at vector speed 100"},
    {"Estimate.TravelSpeed", &EstimateModel::travelSpeed, 1, 10000, "mm/s pen up"},
    {"Estimate.PulseRate", &EstimateModel::pulseRate, 0, 1e6, "pulses/s, 0 for no limit"},
    {"Estimate.Focus", &EstimateModel::focus, 0, 3600, "s"},
    {"Estimate.StartUp", &EstimateModel::startUp, 0, 3600, "s"},
    {"Estimate.Correction", &EstimateModel::correction, 0.05, 20, "factor of the motion times"},
};

std::string EstimateSection(const CommonOptions& options) {
  const std::string device = ResolveDeviceName(options.device.c_str());
  return MakeSectionName(device.c_str(), "", options.port.c_str());
}

EstimateModel ReadEstimateModel(const CommonOptions& options) {
  UseProfile(options);
  const std::string section = EstimateSection(options);
  EstimateModel model;
  for (const EstimateKey& k : kEstimateKeys) {
    char text[64] = "";
    host::ProfileReadString(section.c_str(), k.key, "", text, sizeof text);
    // A missing key and an empty value both end here, keeping the default without a warning.
    if (text[0] == '\0') continue;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text after the number fails too, so "12mm" is rejected. NaN compares false with both bounds,
    // so only isfinite stops it.
    if (end == text || *end != '\0' || !std::isfinite(value) || value < k.lo || value > k.hi) {
      std::fprintf(stderr, "stamp: warning: %s=%s in [%s] is no number from %g to %g; %g is used\n", k.key,
                   text, section.c_str(), k.lo, k.hi, model.*k.field);
      continue;
    }
    model.*k.field = value;
  }
  ThrowIfProfileError();
  return model;
}

jobs::Estimate EstimateJobFile(const std::string& job, const EstimateModel& model) {
  jobs::JobMotion motion;
  jobs::MotionCounter counter(motion);
  jobs::ReadError error;
  // Reading the job fills motion through the counter, so the estimate has to come after it.
  if (!jobs::ReadJobFile(job, counter, error)) throw CommandError{job + ": " + error.Text()};
  return jobs::EstimateJob(motion, model);
}

}  // namespace stamp::app
