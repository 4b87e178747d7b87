// Interiors as spans, row by row, with the graphics layer's rule: a pixel is inside when its
// centre (x + 0.5, y + 0.5) is; vertices lie on pixel corners. Polygons (several contours scanned
// as one, so holes fall out of the fill rule) and ellipses are scanned by the DIB engine itself.
#include <algorithm>

#include "platform/gdi/dc/dc_internal.h"
#include "platform/gdi/dib/dib_engine.h"

namespace host::dc {
namespace {

dib::Box ToDib(const Box& b) { return dib::Box{b.left, b.top, b.right, b.bottom}; }

void Append(const dib::SpanList& spans, std::vector<Span>& out) {
  for (const dib::Span& s : spans) out.push_back(Span{s.y, s.x0, s.x1});
}

}  // namespace

// The interiors come from the DIB engine's own scan conversion, so scanlines sent for a fill cover
// exactly the pixels the engine would fill for the same shape.
void ContourSpans(const std::vector<std::vector<IPoint>>& contours, bool winding, const Box& box,
                  std::vector<Span>& out) {
  std::vector<std::vector<dib::PathPoint>> points;
  points.reserve(contours.size());
  for (const auto& c : contours) {
    auto& p = points.emplace_back();
    p.reserve(c.size());
    for (const IPoint& q : c) p.push_back(dib::PathPoint{q.x, q.y});
  }
  dib::SpanList spans;
  dib::ContourSpans(points, winding ? dib::FillRule::kWinding : dib::FillRule::kAlternate, ToDib(box),
                    spans);
  Append(spans, out);
}

void EllipseSpans(const Box& e, const Box& box, std::vector<Span>& out) {
  if (e.Empty()) return;
  dib::SpanList spans;
  dib::EllipseSpans(dib::EllipseBox{e.left, e.top, e.right, e.bottom}, ToDib(box), spans);
  Append(spans, out);
}

void BoxSpans(const Box& rect, const Box& box, std::vector<Span>& out) {
  const Box r = Intersect(rect, box);
  for (int32_t y = r.top; y < r.bottom; ++y) out.push_back(Span{y, r.left, r.right});
}

}  // namespace host::dc
