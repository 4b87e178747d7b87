// The figures a page will hand to the driver to cut, known before the page is printed: the lines
// and rectangle outlines that the capability block lets reach OUTPUT with a pen the driver takes.
// The host uses it to tell whether a page brings its own fence (a closed figure) before it adds one.
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

// As the band replay sends figures: only when the rows of their points meet the page and the clip
// leaves something of them.
bool Sent(const Record& r, const Box& page) {
  if (!RowsMeet(r.points, page)) return false;
  return !r.state.clipped || Meets(r.points, r.state.clip);
}

}  // namespace

std::vector<PlannedFigure> DeviceContext::PlannedFigures() const {
  const Impl& d = *impl_;
  std::vector<PlannedFigure> out;
  if (!d.enabled) return out;
  const Caps caps{d.info.dpCurves, d.info.dpLines, d.info.dpPolygonals};
  Realizer objects(d.device);   // the driver refuses the pens it cannot take
  const Box page{-32768, 0, 32767, d.info.dpVertRes};   // the rows of the page, any column
  auto penTaken = [&](const LOGPEN& pen) { return objects.Pen(pen) != nullptr; };
  for (size_t i = 0; i < d.records.size(); ++i) {
    const Record& r = d.records[i];
    if (!Sent(r, page)) continue;
    if (const auto* lines = std::get_if<LinesData>(&r.data)) {
      if (lines->points.empty() || !caps.Polyline(r.pen) || !penTaken(r.pen)) continue;
      out.push_back({r.points, lines->points.front() == lines->points.back(), i});
    } else if (const auto* shape = std::get_if<ShapeData>(&r.data)) {
      if (!shape->stroke) continue;
      if (shape->kind == ShapeKind::Rect && caps.Rectangle(r.pen) && penTaken(r.pen)) {
        out.push_back({r.points, true, i});
      } else if (shape->kind == ShapeKind::Arc && !caps.Ellipse(r.pen, false) && caps.Polyline(r.pen) &&
                 penTaken(r.pen)) {
        for (const auto& contour : shape->contours)
          if (!contour.empty()) out.push_back({PointsBox(contour), contour.front() == contour.back(), i});
      }
    }
  }
  objects.Release();
  return out;
}

}  // namespace host::dc
