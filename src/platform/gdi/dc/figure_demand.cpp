// What the page's lines and rectangles will ask of the driver's memory once they are handed to
// OUTPUT as figures: counted from the page list before anything is drawn, as the band replay
// would send them (lines with a pen the driver takes as lines, outlined rectangles it takes as
// rectangles), clip or not, so the count is never below what the replay sends.
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {

FigureDemand DeviceContext::PageFigureDemand() const {
  const Impl& d = *impl_;
  const Caps caps{d.info.dpCurves, d.info.dpLines, d.info.dpPolygonals};
  FigureDemand demand;
  for (const Record& record : d.records) {
    if (const auto* lines = std::get_if<LinesData>(&record.data)) {
      if (lines->points.size() < 2 || !caps.Polyline(record.pen)) continue;
      ++demand.figures;
      demand.points += lines->points.size();
      if (lines->points.size() == 2 && lines->points[0].x == lines->points[1].x) ++demand.verticals;
    } else if (const auto* shape = std::get_if<ShapeData>(&record.data)) {
      if (shape->kind != ShapeKind::Rect || !shape->stroke || !caps.Rectangle(record.pen)) continue;
      ++demand.figures;
      demand.points += 5;   // a rectangle is kept as its closed outline
    }
  }
  return demand;
}

}  // namespace host::dc
