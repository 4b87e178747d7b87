// Clip shapes: clip paths, regions and excluded rectangles, as the page list keeps them.
//
//   IntersectClipPath / ExcludeClipRect ──► ClipShape (device pixels) added to the state
//        │ all shapes' pixel spans (centres inside) ANDed, within the clip box
//        ▼
//   ClipMask: disjoint boxes ──► each record drawn once per box it meets (replay.cpp), the box
//                                as its clip: the driver sees plain rectangular clips
//
// Lines that are cut are not masked at replay: the readers clip them to the shapes before they
// draw them (ClipPolyline), so the cutter follows the clip's edge exactly.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;   // [x0, x1) of one row

// Rows times edges a clip's scan may take.
constexpr double kMaxClipWork = 2e7;
// Segments times clip edges the clipping of one polyline may take; beyond it, the polyline is
// clipped to the clip box alone.
constexpr double kMaxPolylineWork = 5e7;

// A shape's edges for a scan from the top down: each edge enters the active list at its top row
// and leaves after its bottom one.
struct Edge {
  double y0, y1, x0, dxdy;
  int dir;
};
struct PartScan {
  const ClipPart* part = nullptr;
  std::vector<Edge> edges;   // by y0
  size_t next = 0;
  std::vector<Edge> active;
};
struct ShapeScan {
  const ClipShape* shape = nullptr;
  std::vector<PartScan> parts;
};

PartScan MakePartScan(const ClipPart& part) {
  PartScan scan;
  scan.part = &part;
  for (const auto& c : part.contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const PointD a = c[i], b = c[(i + 1) % c.size()];
      if (a.y == b.y) continue;
      const bool down = a.y < b.y;
      const PointD top = down ? a : b, bottom = down ? b : a;
      scan.edges.push_back(Edge{top.y, bottom.y, top.x, (bottom.x - top.x) / (bottom.y - top.y), down ? 1 : -1});
    }
  std::sort(scan.edges.begin(), scan.edges.end(), [](const Edge& p, const Edge& q) { return p.y0 < q.y0; });
  return scan;
}

ShapeScan MakeScan(const ClipShape& shape) {
  ShapeScan scan;
  scan.shape = &shape;
  for (const ClipPart& part : shape.parts) scan.parts.push_back(MakePartScan(part));
  return scan;
}

Spans UniteSpans(Spans a, const Spans& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  Spans out;
  for (const auto& s : a) {
    if (!out.empty() && s.first <= out.back().second) out.back().second = std::max(out.back().second, s.second);
    else out.push_back(s);
  }
  return out;
}

// The row's spans of pixels whose centres are inside the part; rows are asked for from the top
// down.
Spans PartSpans(PartScan& scan, double yc, const Box& area) {
  while (scan.next < scan.edges.size() && scan.edges[scan.next].y0 <= yc) scan.active.push_back(scan.edges[scan.next++]);
  scan.active.erase(std::remove_if(scan.active.begin(), scan.active.end(), [&](const Edge& e) { return e.y1 <= yc; }),
                    scan.active.end());
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (const Edge& e : scan.active)
    if (e.y0 <= yc && yc < e.y1) xs.push_back(Cross{e.x0 + (yc - e.y0) * e.dxdy, e.dir});
  std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
  const ClipPart& part = *scan.part;
  Spans inside;
  int wind = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    wind += part.winding ? xs[i].dir : 1;
    const bool in = part.winding ? wind != 0 : (wind & 1) != 0;
    if (!in) continue;
    // Pixels x whose centre x + 0.5 lies in [xs[i], xs[i + 1]).
    const int32_t x0 = int32_t(std::max<double>(area.left, std::ceil(xs[i].x - 0.5)));
    const int32_t x1 = int32_t(std::min<double>(area.right, std::ceil(xs[i + 1].x - 0.5)));
    if (x1 > x0) {
      if (!inside.empty() && inside.back().second >= x0) inside.back().second = std::max(inside.back().second, x1);
      else inside.emplace_back(x0, x1);
    }
  }
  return inside;
}

// The row's spans of pixels whose centres are inside the shape (or outside, excluding).
void RowSpans(ShapeScan& scan, double yc, const Box& area, Spans& out) {
  Spans inside;
  for (PartScan& part : scan.parts) inside = UniteSpans(std::move(inside), PartSpans(part, yc, area));
  if (!scan.shape->exclude) {
    out = std::move(inside);
    return;
  }
  out.clear();
  int32_t x = area.left;
  for (const auto& [a, b] : inside) {
    if (a > x) out.emplace_back(x, a);
    x = std::max(x, b);
  }
  if (x < area.right) out.emplace_back(x, area.right);
}

Spans IntersectSpans(const Spans& a, const Spans& b) {
  Spans out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int32_t x0 = std::max(a[i].first, b[j].first), x1 = std::min(a[i].second, b[j].second);
    if (x1 > x0) out.emplace_back(x0, x1);
    (a[i].second < b[j].second) ? ++i : ++j;
  }
  return out;
}

bool InsidePart(const ClipPart& part, PointD p) {
  int wind = 0, crossings = 0;
  for (const auto& c : part.contours) {
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const PointD a = c[i], b = c[(i + 1) % n];
      if ((a.y <= p.y) == (b.y <= p.y)) continue;
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > p.x) {
        ++crossings;
        wind += a.y < b.y ? 1 : -1;
      }
    }
  }
  return part.winding ? wind != 0 : (crossings & 1) != 0;
}

bool Inside(const ClipShape& shape, PointD p) {
  bool in = false;
  for (const ClipPart& part : shape.parts) in = in || InsidePart(part, p);
  return in != shape.exclude;
}

}  // namespace

void DeviceContext::Impl::UpdateClipMask(size_t fresh) {
  DcState& s = state;
  if (s.shapes.empty()) {
    s.mask.reset();
    return;
  }
  const Box area = s.clipped ? s.clip : Box{0, 0, info.dpHorzRes, info.dpVertRes};
  // The shapes before `fresh` are already in the mask: only the new ones are scanned, over the
  // rows the mask has (nested clips cost each level its own shape, not all of them again).
  std::vector<Spans> kept;
  const bool incremental = s.mask != nullptr && fresh > 0 && !area.Empty();
  if (incremental) {
    kept.resize(size_t(area.bottom - area.top));
    for (const Box& b : s.mask->boxes)
      for (int32_t y = std::max(b.top, area.top); y < std::min(b.bottom, area.bottom); ++y) {
        const int32_t x0 = std::max(b.left, area.left), x1 = std::min(b.right, area.right);
        if (x1 > x0) kept[size_t(y - area.top)].emplace_back(x0, x1);
      }
    for (Spans& row : kept) std::sort(row.begin(), row.end());
  } else {
    fresh = 0;
  }
  auto mask = std::make_shared<ClipMask>();
  Spans previous;
  int32_t previousTop = 0;
  std::vector<size_t> open;   // boxes of the previous rows still growing, one per span
  Box bounds{};
  bool any = false;
  // The scan's work grows with the rows each edge spans; a clip that would take too long is kept
  // as its box.
  std::vector<ShapeScan> scans;
  double work = 0;
  for (size_t i = fresh; i < s.shapes.size(); ++i) {
    const ClipShapeRef& shape = s.shapes[i];
    scans.push_back(MakeScan(*shape));
    for (const PartScan& part : scans.back().parts)
      for (const Edge& e : part.edges)
        work += std::max(0.0, std::min<double>(e.y1, area.bottom) - std::max<double>(e.y0, area.top));
  }
  if (work > kMaxClipWork) {
    s.mask.reset();
    return;
  }
  for (int32_t y = area.top; y < area.bottom; ++y) {
    Spans row = incremental ? std::move(kept[size_t(y - area.top)]) : Spans{{area.left, area.right}};
    Spans one;
    for (ShapeScan& scan : scans) {
      RowSpans(scan, y + 0.5, area, one);
      row = IntersectSpans(row, one);
    }
    // A row like the one before it grows the same boxes, up to kMaxBoxHeight rows.
    if (row == previous && !open.empty() && y - previousTop < kMaxBoxHeight) {
      for (size_t k : open) mask->boxes[k].bottom = y + 1;
    } else {
      open.clear();
      previousTop = y;
      for (const auto& [x0, x1] : row) {
        open.push_back(mask->boxes.size());
        mask->boxes.push_back(Box{x0, y, x1, y + 1});
      }
    }
    previous = std::move(row);
    if (mask->boxes.size() > kMaxClipBoxes) {
      mask.reset();   // kept as its bounds: the clip box alone
      s.mask.reset();
      return;
    }
  }
  for (const Box& b : mask->boxes) {
    bounds = any ? Union(bounds, b) : b;
    any = true;
  }
  s.clipped = true;
  s.clip = any ? bounds : Box{};
  s.mask = std::move(mask);
}

bool DeviceContext::IntersectClipPath(const std::vector<ClipArea>& areas) {
  Impl& d = *impl_;
  auto shape = std::make_shared<ClipShape>();
  for (const ClipArea& area : areas) {
    ClipPart part;
    part.winding = area.winding;
    for (const auto& c : area.contours) {
      std::vector<PointD> device;
      for (PointD p : c) {
        const PointD q = d.Dev(p);
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return d.Fail("a clip path with a point that is not finite");
        device.push_back(q);
      }
      if (device.size() >= 3) part.contours.push_back(std::move(device));
    }
    shape->parts.push_back(std::move(part));
  }
  d.state.shapes.push_back(std::move(shape));
  d.UpdateClipMask(d.state.shapes.size() - 1);
  return !(d.state.clipped && d.state.clip.Empty());
}

bool DeviceContext::ExcludeClipRect(const RectD& rect) {
  Impl& d = *impl_;
  auto shape = std::make_shared<ClipShape>();
  shape->exclude = true;
  std::vector<PointD> device;
  for (PointD p : {PointD{rect.left, rect.top}, PointD{rect.right, rect.top}, PointD{rect.right, rect.bottom},
                   PointD{rect.left, rect.bottom}})
    device.push_back(d.Dev(p));
  for (const PointD& p : device)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return d.Fail("a clip rectangle that is not finite");
  shape->parts.push_back(ClipPart{{std::move(device)}, false});
  d.state.shapes.push_back(std::move(shape));
  d.UpdateClipMask(d.state.shapes.size() - 1);
  return !(d.state.clipped && d.state.clip.Empty());
}

bool DeviceContext::HasClipShapes() const { return !impl_->state.shapes.empty(); }

std::vector<std::vector<PointD>> DeviceContext::ClipPolyline(const std::vector<PointD>& points, bool closed) const {
  const Impl& d = *impl_;
  std::vector<std::vector<PointD>> out;
  XFORM back;
  if (points.size() < 2 || !Invert(d.toDevice, back)) return out;
  std::vector<PointD> dev;
  for (PointD p : points) dev.push_back(d.Dev(p));
  if (closed) dev.push_back(dev.front());
  const Box box = d.state.clipped ? d.state.clip : Box{-1000000, -1000000, 1000000, 1000000};
  double edges = 0;
  for (const ClipShapeRef& s : d.state.shapes)
    for (const ClipPart& part : s->parts)
      for (const auto& c : part.contours) edges += double(c.size());
  const bool shapesToo = edges * double(dev.size()) <= kMaxPolylineWork;
  auto inside = [&](PointD p) {
    if (p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) return false;
    if (!shapesToo) return true;
    for (const ClipShapeRef& s : d.state.shapes)
      if (!Inside(*s, p)) return false;
    return true;
  };
  std::vector<PointD> piece;
  auto flush = [&] {
    if (piece.size() >= 2) {
      for (PointD& p : piece) p = Apply(back, p);
      out.push_back(std::move(piece));
    }
    piece.clear();
  };
  for (size_t i = 0; i + 1 < dev.size(); ++i) {
    const PointD a = dev[i], b = dev[i + 1];
    // Where the segment crosses an edge of a shape or of the box.
    std::vector<double> ts{0.0, 1.0};
    auto crossEdge = [&](PointD c, PointD e) {
      const double den = (b.x - a.x) * (e.y - c.y) - (b.y - a.y) * (e.x - c.x);
      if (den == 0) return;
      const double t = ((c.x - a.x) * (e.y - c.y) - (c.y - a.y) * (e.x - c.x)) / den;
      const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
      if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
    };
    if (shapesToo)
      for (const ClipShapeRef& s : d.state.shapes)
        for (const ClipPart& part : s->parts)
          for (const auto& c : part.contours)
            for (size_t k = 0; k < c.size(); ++k) crossEdge(c[k], c[(k + 1) % c.size()]);
    const PointD corners[4] = {{double(box.left), double(box.top)}, {double(box.right), double(box.top)},
                               {double(box.right), double(box.bottom)}, {double(box.left), double(box.bottom)}};
    for (int k = 0; k < 4; ++k) crossEdge(corners[k], corners[(k + 1) % 4]);
    std::sort(ts.begin(), ts.end());
    auto at = [&](double t) { return PointD{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      if (ts[k + 1] - ts[k] <= 0) continue;
      if (inside(at((ts[k] + ts[k + 1]) / 2))) {
        if (piece.empty()) piece.push_back(at(ts[k]));
        piece.push_back(at(ts[k + 1]));
      } else {
        flush();
      }
    }
  }
  flush();
  return out;
}

}  // namespace host::dc
