// The part of the piece an explained preview draws. A stamp of a few centimetres on a piece of
// half a metre would be a patch of a few pixels in a picture of the whole piece, so a small work
// is drawn alone, at the scale that fits it, with a margin that ends on a tick of the scale.
#include <algorithm>
#include <cmath>

#include "jobs/jobs.h"
#include "jobs/preview_frame.h"

namespace stamp::jobs {
namespace {

class WorkFinder : public JobVisitor {
 public:
  explicit WorkFinder(WorkBox& work) : work_(work) {}
  void OnRow(const RasterRow& row) override { preview::AddToWork(work_, row); }
  void OnFigure(const Figure& figure) override { preview::AddToWork(work_, figure); }

 private:
  WorkBox& work_;
};

struct Range {
  int32_t start = 0, end = 0;
};

// [start, end) widened by the margin, snapped outwards to whole ticks and kept on [0, side).
Range SnappedRange(int32_t start, int32_t end, int32_t side, double unitsPerMm, double tickMm) {
  const double from = std::floor((start / unitsPerMm - kShownMarginMm) / tickMm) * tickMm;
  const double to = std::ceil((end / unitsPerMm + kShownMarginMm) / tickMm) * tickMm;
  Range r;
  r.start = static_cast<int32_t>(std::clamp<double>(std::lround(from * unitsPerMm), 0, side));
  r.end = static_cast<int32_t>(std::clamp<double>(std::lround(to * unitsPerMm), 0, side));
  return r;
}

}  // namespace

void WorkBox::Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x1 <= x0 || y1 <= y0) return;
  if (Empty()) {
    *this = WorkBox{x0, y0, x1, y1};
    return;
  }
  left = std::min(left, x0);
  top = std::min(top, y0);
  right = std::max(right, x1);
  bottom = std::max(bottom, y1);
}

namespace preview {

void AddToWork(WorkBox& work, const RasterRow& row) {
  for (const RasterSpan& span : row.spans)
    if (!span.levels.empty()) work.Add(span.column, row.row, span.End(), row.row + 1);
}

void AddToWork(WorkBox& work, const Figure& figure) {
  for (const Point& p : figure.points) work.Add(p.x, p.y, p.x + 1, p.y + 1);
}

void AddToWork(WorkBox& work, const PreviewMark& m) {
  const auto at = [](double v) { return static_cast<int32_t>(std::clamp(v, -2e9, 2e9)); };
  work.Add(at(std::floor(m.x - m.halfWidth)), at(std::floor(m.y - m.halfHeight)), at(std::floor(m.x + m.halfWidth)) + 1,
           at(std::floor(m.y + m.halfHeight)) + 1);
}

}  // namespace preview

bool FindWork(ByteSource& source, WorkBox& work, ReadError& error) {
  work = WorkBox{};
  WorkFinder finder(work);
  return ReadJob(source, finder, error);
}

ShownArea ChooseShownArea(const WorkBox& work, int32_t pageWidth, int32_t pageHeight, int32_t unitsPerInch,
                          int32_t scale, int32_t fitPixels) {
  ShownArea whole;
  whole.width = pageWidth;
  whole.height = pageHeight;
  whole.scale = scale > 0 ? scale : FitScale(pageWidth, pageHeight, fitPixels);
  if (work.Empty() || pageWidth <= 0 || pageHeight <= 0 || unitsPerInch <= 0) return whole;
  const double unitsPerMm = unitsPerInch / 25.4;
  // The tick depends on the scale and the scale on the area: the area is snapped to the tick of
  // the scale that fits it until both agree (a snap widens the area by two ticks at most).
  ShownArea area = whole;
  area.wholePiece = false;
  double tick = 1;
  for (int round = 0; round < 4; ++round) {
    const Range x = SnappedRange(work.left, work.right, pageWidth, unitsPerMm, tick);
    const Range y = SnappedRange(work.top, work.bottom, pageHeight, unitsPerMm, tick);
    area.left = x.start;
    area.top = y.start;
    area.width = x.end - x.start;
    area.height = y.end - y.start;
    if (area.width <= 0 || area.height <= 0) return whole;  // a work entirely off the piece
    area.scale = scale > 0 ? scale : FitScale(area.width, area.height, fitPixels);
    area.zoom = 1;
    if (scale <= 0 && area.scale == 1)
      area.zoom = std::clamp<int32_t>(std::max(fitPixels, 1) / std::max(area.width, area.height), 1, kMaxShownZoom);
    const double next = preview::TickStep(unitsPerMm * area.zoom / area.scale);
    if (next == tick) break;
    tick = next;
  }
  if (2 * int64_t{area.width} >= pageWidth && 2 * int64_t{area.height} >= pageHeight) return whole;
  return area;
}

}  // namespace stamp::jobs
