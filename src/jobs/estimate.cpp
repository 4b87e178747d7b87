// The time estimate of a job (the model is written out beside EstimateModel in jobs.h). The
// counter keeps a few sums while the job streams by, so that estimating a job costs one read of
// it and no memory that grows with it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "jobs/jobs.h"

namespace stamp::jobs {
namespace {

constexpr double kMmPerInch = 25.4;

double Distance(Point a, Point b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// A speed of 0 % is not a standstill: the engraver takes its slowest step.
double Percent(int32_t value) { return std::clamp(value, 1, 100) / 100.0; }

}  // namespace

void MotionCounter::OnHeader(const JobHeader& header) {
  motion_.unitsPerInch = header.unitsPerInch;
  motion_.autoFocus = header.autoFocus != 0;
  motion_.rasterSpeed = header.rasterSpeed;
}

void MotionCounter::OnRow(const RasterRow& row) {
  int64_t first = -1, last = -1;
  for (const RasterSpan& span : row.spans) {
    if (span.levels.empty()) continue;
    if (first < 0) first = span.column;
    last = span.End();
  }
  if (first < 0) return;
  ++motion_.sweptRows;
  motion_.sweptPixels += static_cast<uint64_t>(std::max<int64_t>(last - first, 0));
}

void MotionCounter::OnVectorSetup(const VectorSetup& setup) {
  motion_.cutSpeed = setup.cutsAnnounced ? setup.cutSpeed : setup.speed;
  motion_.rate = setup.rate;
}

void MotionCounter::OnFigure(const Figure& figure) {
  if (figure.points.empty()) return;
  ++motion_.figures;
  motion_.travelPixels += Distance(head_, figure.points.front());
  for (size_t i = 1; i < figure.points.size(); ++i)
    motion_.cutPixels += Distance(figure.points[i - 1], figure.points[i]);
  head_ = figure.points.back();
}

Estimate EstimateJob(const JobMotion& m, const EstimateModel& model) {
  Estimate e;
  const double mmPerPixel = m.unitsPerInch > 0 ? kMmPerInch / m.unitsPerInch : 0.0;
  if (m.sweptRows > 0 && model.rasterSpeedAt100 > 0) {
    const double speed = model.rasterSpeedAt100 * Percent(m.rasterSpeed);
    e.rasterSeconds = static_cast<double>(m.sweptPixels) * mmPerPixel / speed +
                      static_cast<double>(m.sweptRows) * model.turnaround;
  }
  if (m.figures > 0) {
    double cutSpeed = model.vectorSpeedAt100 * Percent(m.cutSpeed);
    if (m.rate != kAutomaticRate && m.rate > 0 && model.pulseRate > 0)
      cutSpeed = std::min(cutSpeed, model.pulseRate / m.rate);
    if (cutSpeed > 0) e.vectorSeconds += m.cutPixels * mmPerPixel / cutSpeed;
    if (model.travelSpeed > 0) e.vectorSeconds += m.travelPixels * mmPerPixel / model.travelSpeed;
  }
  e.rasterSeconds *= model.correction;
  e.vectorSeconds *= model.correction;
  e.setupSeconds = model.startUp + (m.autoFocus ? model.focus : 0.0);
  e.seconds = e.rasterSeconds + e.vectorSeconds + e.setupSeconds;
  return e;
}

std::string DurationText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "unknown";
  const long long s = std::llround(seconds);
  char text[64];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%lld s", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", s / 3600, (s % 3600) / 60);
  }
  return text;
}

}  // namespace stamp::jobs
