// The estimate's settings: properties of the engraver, kept as keys of the device and port's
// section of the profile beside the driver's own keys ("Estimate.RasterSpeed" ...), read by the
// host only; the driver neither reads nor writes them.
#pragma once
#include <string>

#include "app/app.h"
#include "jobs/jobs.h"

namespace stamp::app {

struct EstimateKey {
  const char* key;
  double jobs::EstimateModel::*field;
  double lo, hi;      // accepted values; anything else reads the default with a warning
  const char* unit;
};
extern const EstimateKey kEstimateKeys[8];

// The section the keys live in: the device and port's base section.
std::string EstimateSection(const CommonOptions& options);
// The model of the device and port; a key that is no number in its range is reported on standard
// error and read as its default.
jobs::EstimateModel ReadEstimateModel(const CommonOptions& options);
// The estimate of a job file under the model; throws CommandError for a job that cannot be read.
jobs::Estimate EstimateJobFile(const std::string& job, const jobs::EstimateModel& model);

}  // namespace stamp::app
