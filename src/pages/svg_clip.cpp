// SVG clip paths: the shapes of a clipPath element set on the context as clip shapes, so that
// everything the element draws (fills, strokes, text, images, and the lines that are cut) keeps
// to the clip's own outline.
//
// The clip path's children are in the user space of the element that refers to it (or, with
// clipPathUnits="objectBoundingBox", in units of that element's bounding box), under the clip
// path's transform and their own; their union clips, each child by its clip-rule. A clip path
// may be clipped itself (clip-path on the clipPath element): each such level clips what the one
// before left. Children are shapes, and uses of shapes; text in a clip path is not read.
//
// Bounds: a clip path of more than kMaxClipPoints points is not applied (and noted); a clip path
// clipped by itself, directly or through others, is skipped and noted;
// levels beyond kMaxClipDepth likewise. A reference to nothing or to something other than a
// clipPath draws the element unclipped, as browsers do, and is noted.
#include <algorithm>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

std::string Local(const pugi::xml_node& node) {
  const std::string name = node.name();
  return name.rfind("svg:", 0) == 0 ? name.substr(4) : name;
}

bool IsShape(const std::string& name) {
  return name == "rect" || name == "circle" || name == "ellipse" || name == "line" || name == "polyline" ||
         name == "polygon" || name == "path";
}

bool EvenOdd(const pugi::xml_node& node) {
  for (const Declaration& d : ParseDeclarations(node.attribute("style").as_string()))
    if (d.name == "clip-rule") return d.value == "evenodd";
  return std::string(node.attribute("clip-rule").as_string()) == "evenodd";
}

}  // namespace

bool Renderer::ClipAreas(const pugi::xml_node& clipPath, const pugi::xml_node& element, const Style& style,
                         const XFORM& ctm, std::vector<host::dc::DeviceContext::ClipArea>& out) {
  XFORM units{};
  if (std::string(clipPath.attribute("clipPathUnits").as_string()) == "objectBoundingBox") {
    Figures figures;
    std::optional<RectD> plain;
    if (!IsShape(Local(element)) || !ShapeFigures(element, style, figures, plain)) {
      Skip("clip path in bounding-box units on an element without a shape");
      return false;
    }
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Figure& f : figures)
      for (PointD p : f.points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
    if (!(x1 > x0) || !(y1 > y0)) return false;
    units = XFORM{x1 - x0, 0, 0, y1 - y0, x0, y0};
  }
  XFORM own = units;
  if (const pugi::xml_attribute t = clipPath.attribute("transform")) own = Multiply(ParseTransform(t.value()), units);
  for (const pugi::xml_node& child : clipPath.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = Local(child);
    pugi::xml_node shape = child;
    XFORM m = own;
    if (const pugi::xml_attribute t = child.attribute("transform")) m = Multiply(ParseTransform(t.value()), own);
    if (name == "use") {
      std::string href = child.attribute("href") ? child.attribute("href").value() : child.attribute("xlink:href").as_string();
      const auto it = href.size() > 1 && href[0] == '#' ? ids_.find(href.substr(1)) : ids_.end();
      if (it == ids_.end() || !IsShape(Local(it->second))) {
        Skip("use in a clip path of something other than a shape");
        continue;
      }
      shape = it->second;
      name = Local(shape);
      XFORM placed = XFORM{1, 0, 0, 1, Attr(child, "x", viewportW_, style.fontSize), Attr(child, "y", viewportH_, style.fontSize)};
      if (const pugi::xml_attribute t = shape.attribute("transform")) placed = Multiply(ParseTransform(t.value()), placed);
      m = Multiply(placed, m);
    }
    if (!IsShape(name)) {
      if (name == "text") Skip("text in a clip path");
      continue;
    }
    std::vector<std::string> ignored;
    const Style s = ComputeStyle(shape, style, ids_, ignored, &sheet_);
    if (!s.display || !s.visible) continue;
    Figures figures;
    std::optional<RectD> plain;
    // Flattened in the child's own frame, so curves keep to a quarter pixel however it is scaled.
    if (!SetTransform(Multiply(m, ctm)) || !ShapeFigures(shape, s, figures, plain)) continue;
    host::dc::DeviceContext::ClipArea area;
    area.winding = !EvenOdd(shape) && !EvenOdd(child);
    for (const Figure& f : figures) {
      std::vector<PointD> contour;
      for (PointD p : f.points) contour.push_back(Transform(m, p));
      area.contours.push_back(std::move(contour));
    }
    out.push_back(std::move(area));
  }
  return true;
}

bool Renderer::ApplyClipPath(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth) {
  (void)depth;
  if (!SetTransform(ctm)) return false;
  std::vector<pugi::xml_node> seen;
  std::string ref = style.clipPath;
  Style levelStyle = style;
  for (int level = 0; !ref.empty(); ++level) {
    if (ref[0] != '#') {
      Skip("clip-path of an outside reference");
      return true;
    }
    const auto it = ids_.find(ref.substr(1));
    if (it == ids_.end() || Local(it->second) != "clipPath") {
      Skip("clip-path of a missing clip path");
      return true;
    }
    const pugi::xml_node clip = it->second;
    if (std::find(seen.begin(), seen.end(), clip) != seen.end()) {
      Skip("clip path clipped by itself");
      return true;
    }
    if (level >= kMaxClipDepth) {
      Skip("clip paths nested deeper than " + std::to_string(kMaxClipDepth));
      return true;
    }
    seen.push_back(clip);
    std::vector<host::dc::DeviceContext::ClipArea> areas;
    if (!ClipAreas(clip, node, levelStyle, ctm, areas)) return true;
    size_t points = 0;
    for (const auto& area : areas)
      for (const auto& contour : area.contours) points += contour.size();
    if (points > kMaxClipPoints) {
      Skip("clip path of more than " + std::to_string(kMaxClipPoints) + " points");
      return true;
    }
    if (!SetTransform(ctm) || !canvas_.dc().IntersectClipPath(areas)) return false;
    std::vector<std::string> ignored;
    levelStyle = ComputeStyle(clip, levelStyle, ids_, ignored, &sheet_);
    ref = levelStyle.clipPath;
  }
  return true;
}

}  // namespace stamp::pages::svg
