// Paths: figures gathered between BeginPath and EndPath in device pixels (unrounded), then stroked
// as polylines, filled as one polygon of all figures, or both. Bounds come from the points.
//
// Stroking keeps each figure a line (a closed figure ends on its first point), so the driver takes
// it as a figure to cut where it takes lines; filling and stroke-and-fill make one polygon record
// whose outline is drawn with the pen, never as lines.
#include <algorithm>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {

bool DeviceContext::BeginPath() {
  Impl& d = *impl_;
  d.path.clear();
  d.inPath = true;
  d.pathReady = false;
  return true;
}

bool DeviceContext::EndPath() {
  Impl& d = *impl_;
  if (!d.inPath) return false;
  d.inPath = false;
  d.pathReady = true;
  return true;
}

bool DeviceContext::CloseFigure() {
  Impl& d = *impl_;
  if (!d.inPath || d.path.empty() || d.path.back().closed) return false;
  d.path.back().closed = true;
  return true;
}

bool DeviceContext::AbortPath() {
  Impl& d = *impl_;
  d.path.clear();
  d.inPath = false;
  d.pathReady = false;
  return true;
}

std::optional<Box> DeviceContext::PathBounds() const {
  const Impl& d = *impl_;
  if (!d.pathReady) return std::nullopt;
  std::vector<IPoint> all;
  for (const PathFigure& f : d.path)
    for (PointD p : f.points) all.push_back(RoundPoint(p));
  if (all.empty()) return std::nullopt;
  return PointsBox(all);
}

namespace {

// Takes the finished path; false when there is none.
bool TakePath(DeviceContext::Impl& d, std::vector<PathFigure>& out) {
  if (!d.pathReady || d.inPath) return false;
  out = std::move(d.path);
  d.path.clear();
  d.pathReady = false;
  return true;
}

}  // namespace

bool DeviceContext::StrokePath() {
  Impl& d = *impl_;
  std::vector<PathFigure> figures;
  if (!TakePath(d, figures)) return false;
  for (PathFigure& f : figures) {
    if (f.points.empty()) continue;
    if (f.closed) f.points.push_back(f.points.front());
    if (f.points.size() == 1) f.points.push_back(f.points.front());
    d.AddLines(std::move(f.points));
  }
  return true;
}

namespace {

bool FillFigures(DeviceContext::Impl& d, bool stroke) {
  std::vector<PathFigure> figures;
  if (!TakePath(d, figures)) return false;
  std::vector<std::vector<PointD>> contours;
  for (PathFigure& f : figures)
    if (f.points.size() >= 2) contours.push_back(std::move(f.points));
  if (!contours.empty()) d.AddPolygons(contours, d.state.fillMode == WINDING, true, stroke);
  return true;
}

}  // namespace

bool DeviceContext::FillPath() { return FillFigures(*impl_, false); }
bool DeviceContext::StrokeAndFillPath() { return FillFigures(*impl_, true); }

}  // namespace host::dc
