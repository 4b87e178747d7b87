// SVG shapes: rect, circle, ellipse, line, polyline, polygon and path as figures in user units,
// then filled and stroked.
//
// What becomes of a shape: a fill (fill not none) is engraved; a stroke (stroke not none, width
// above 0) goes through the canvas's decision, a cut or a filled outline; both draw both, the
// fill first. A rectangle without rounded corners keeps its kind, so that a cut of it reaches
// the driver as a rectangle.
#include <cmath>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

constexpr double kPi = 3.14159265358979323846;

Figure Ellipse(double cx, double cy, double rx, double ry, double tolerance) {
  Figure f{{}, true};
  FlattenArc(PointD{cx, cy}, PointD{rx, 0}, PointD{0, ry}, 0, 2 * kPi, tolerance, f.points, true);
  f.points.pop_back();   // the last point repeats the first
  return f;
}

}  // namespace

bool Renderer::ShapeFigures(const pugi::xml_node& node, const Style& style, Figures& out,
                            std::optional<RectD>& plainRect) const {
  const std::string name = node.name();
  const std::string local = name.rfind("svg:", 0) == 0 ? name.substr(4) : name;
  const double fs = style.fontSize;
  const double tol = canvas_.Tolerance();
  const double diagonal = std::sqrt((viewportW_ * viewportW_ + viewportH_ * viewportH_) / 2);
  if (local == "rect") {
    const double x = Attr(node, "x", viewportW_, fs), y = Attr(node, "y", viewportH_, fs);
    const double w = Attr(node, "width", viewportW_, fs), h = Attr(node, "height", viewportH_, fs);
    if (!(w > 0) || !(h > 0)) return false;
    double rx = Attr(node, "rx", viewportW_, fs, -1), ry = Attr(node, "ry", viewportH_, fs, -1);
    if (rx < 0) rx = ry;
    if (ry < 0) ry = rx;
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    if (rx <= 0 || ry <= 0) {
      plainRect = RectD{x, y, x + w, y + h};
      out.push_back(Figure{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
      return true;
    }
    Figure f{{}, true};
    // Corners clockwise on the page from the top right: each a quarter of an ellipse.
    FlattenArc(PointD{x + w - rx, y + ry}, PointD{rx, 0}, PointD{0, ry}, -kPi / 2, kPi / 2, tol, f.points, true);
    FlattenArc(PointD{x + w - rx, y + h - ry}, PointD{rx, 0}, PointD{0, ry}, 0, kPi / 2, tol, f.points, true);
    FlattenArc(PointD{x + rx, y + h - ry}, PointD{rx, 0}, PointD{0, ry}, kPi / 2, kPi / 2, tol, f.points, true);
    FlattenArc(PointD{x + rx, y + ry}, PointD{rx, 0}, PointD{0, ry}, kPi, kPi / 2, tol, f.points, true);
    out.push_back(std::move(f));
    return true;
  }
  if (local == "circle" || local == "ellipse") {
    const double cx = Attr(node, "cx", viewportW_, fs), cy = Attr(node, "cy", viewportH_, fs);
    const double rx = local == "circle" ? Attr(node, "r", diagonal, fs) : Attr(node, "rx", viewportW_, fs);
    const double ry = local == "circle" ? rx : Attr(node, "ry", viewportH_, fs);
    if (!(rx > 0) || !(ry > 0)) return false;
    out.push_back(Ellipse(cx, cy, rx, ry, tol));
    return true;
  }
  if (local == "line") {
    out.push_back(Figure{{{Attr(node, "x1", viewportW_, fs), Attr(node, "y1", viewportH_, fs)},
                          {Attr(node, "x2", viewportW_, fs), Attr(node, "y2", viewportH_, fs)}},
                         false});
    return true;
  }
  if (local == "polyline" || local == "polygon") {
    const std::vector<double> n = NumberList(node.attribute("points").as_string());
    Figure f{{}, local == "polygon"};
    for (size_t i = 0; i + 1 < n.size(); i += 2) f.points.push_back(PointD{n[i], n[i + 1]});
    if (f.points.empty()) return false;
    out.push_back(std::move(f));
    return true;
  }
  if (local == "path") {
    out = ParsePathData(node.attribute("d").as_string(), tol);
    return !out.empty();
  }
  return false;
}

void Renderer::Shape(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  if (!style.visible || !SetTransform(ctm)) return;
  Figures figures;
  std::optional<RectD> plainRect;
  if (!ShapeFigures(node, style, figures, plainRect) || !AllFinite(figures)) return;
  PaintShape(figures, plainRect, style);
}

void Renderer::PaintShape(const Figures& figures, const std::optional<RectD>& plainRect, const Style& style) {
  if (style.fill.kind != Paint::Kind::None && style.fillOpacity > 0) {
    const host::dc::Brush brush = host::dc::CreateSolidBrush(PaintColour(style.fill, style));
    if (plainRect)
      canvas_.FillWith(brush, [&] { canvas_.dc().Rectangle(*plainRect); });
    else
      canvas_.Fill(figures, brush, !style.evenOdd);
  }
  if (style.stroke.kind == Paint::Kind::None || style.strokeOpacity <= 0 || !(style.strokeWidth > 0)) return;
  Stroke stroke;
  stroke.colour = PaintColour(style.stroke, style);
  stroke.shape = StrokeShape{style.strokeWidth, style.cap, style.join, style.miterLimit};
  stroke.dashes = style.dashes;
  stroke.dashOffset = style.dashOffset;
  if (plainRect && stroke.dashes.empty())
    canvas_.StrokeRectangle(*plainRect, stroke);
  else
    canvas_.StrokeFigures(figures, stroke);
}

}  // namespace stamp::pages::svg
