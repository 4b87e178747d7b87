// The SVG tree walk: groups, nested viewports, use, and the elements that draw.
//
// Bounds that keep a hostile document finite:
//   - elements nest at most kMaxDepth deep; deeper ones are listed and not drawn;
//   - a use is followed at most kMaxUseDepth deep, never into an element it is already drawing
//     (a use that refers to itself or to its own ancestor), and only to "#id" in the document:
//     no file or network reference is followed;
//   - at most kMaxElements elements are drawn in all, so that uses of uses cannot multiply the
//     work without end.
// Elements of other namespaces (an editor's own) and those that only define (defs, symbol,
// gradients, clip paths, markers, metadata) are passed over; other SVG elements that are not
// drawn here are listed.
#include <cstring>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

// The element's name without a namespace prefix; empty for elements of another namespace.
std::string SvgName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  if (colon == nullptr) return name;
  if (std::strncmp(name, "svg:", 4) == 0) return colon + 1;
  return "";
}

bool Defining(const std::string& name) {
  static const char* const kNames[] = {"defs", "symbol", "clipPath", "mask", "pattern",
                                       "linearGradient", "radialGradient", "marker", "style",
                                       "title", "desc", "metadata", "filter", "script", "font",
                                       "font-face", "cursor", "view", "animate", "set",
                                       "animateTransform", "animateMotion", "stop"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

const char* Href(const pugi::xml_node& node) {
  if (const pugi::xml_attribute a = node.attribute("href")) return a.value();
  return node.attribute("xlink:href").as_string();
}

}  // namespace

Renderer::Renderer(Canvas& canvas, SkippedRecords& skipped) : canvas_(canvas), skipped_(skipped) {}

void Renderer::DrawRoot(const pugi::xml_node& root, const XFORM& userToPage) {
  // Every id of the document, walked without recursion (a document may nest without bound).
  for (pugi::xml_node node = root; node; node = NextInDocument(node, root)) {
    if (const pugi::xml_attribute id = node.attribute("id")) ids_.emplace(id.value(), node);
  }
  sheet_.Collect(root);
  if (sheet_.unread() > 0) Skip("style rules with selectors that are not read");
  const std::vector<double> vb = NumberList(root.attribute("viewBox").as_string());
  if (vb.size() == 4) {
    viewportW_ = vb[2];
    viewportH_ = vb[3];
  } else {
    viewportW_ = Attr(root, "width", 0, 16, 300);
    viewportH_ = Attr(root, "height", 0, 16, 150);
  }
  std::vector<std::string> ignored;
  const Style style = ComputeStyle(root, Style{}, ids_, ignored, &sheet_);
  for (const std::string& what : ignored) Skip(what);
  if (!style.display) return;
  canvas_.dc().SetBkMode(host::TRANSPARENT);
  Children(root, style, userToPage, 1);
  if (sheet_.exhausted()) Skip("style rules beyond the matching budget");
}

double Renderer::Attr(const pugi::xml_node& node, const char* name, double percentOf, double fontSize,
                      double fallback) const {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  const std::optional<Length> l = ParseLength(a.value());
  return l ? ToUser(*l, percentOf, fontSize) : fallback;
}

bool Renderer::SetTransform(const XFORM& ctm) { return canvas_.dc().SetWorldTransform(ctm); }

void Renderer::Children(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth) {
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_element) Element(child, style, ctm, depth + 1);
}

void Renderer::Element(const pugi::xml_node& node, const Style& parent, const XFORM& ctm, int depth) {
  const std::string name = SvgName(node);
  if (name.empty() || Defining(name)) return;
  if (depth > kMaxDepth) {
    Skip("elements nested deeper than " + std::to_string(kMaxDepth));
    return;
  }
  if (++elements_ > kMaxElements) {
    if (elements_ == kMaxElements + 1) Skip("elements beyond " + std::to_string(kMaxElements));
    return;
  }
  std::vector<std::string> ignored;
  const Style style = ComputeStyle(node, parent, ids_, ignored, &sheet_);
  for (const std::string& what : ignored) Skip(what);
  if (!style.display || style.opacity <= 0) return;
  XFORM m = ctm;
  if (const pugi::xml_attribute t = node.attribute("transform")) m = Multiply(ParseTransform(t.value()), ctm);
  std::optional<KeepDcState> clipped;
  if (!style.clipPath.empty()) {
    clipped.emplace(canvas_.dc());
    if (!ApplyClipPath(node, style, m, depth)) return;
  }

  if (name == "g" || name == "a") {
    Children(node, style, m, depth);
  } else if (name == "switch") {
    // The first child whose conditions hold; none are tested here, so the first child.
    for (const pugi::xml_node& child : node.children())
      if (child.type() == pugi::node_element) {
        Element(child, style, m, depth + 1);
        break;
      }
  } else if (name == "svg") {
    NestedSvg(node, style, m, depth);
  } else if (name == "use") {
    Use(node, style, m, depth);
  } else if (name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
             name == "polyline" || name == "polygon" || name == "path") {
    Shape(node, style, m);
  } else if (name == "text") {
    Text(node, style, m);
  } else if (name == "image") {
    Image(node, style, m);
  } else {
    Skip(name);
  }
}

void Renderer::NestedSvg(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth) {
  const double x = Attr(node, "x", viewportW_, style.fontSize);
  const double y = Attr(node, "y", viewportH_, style.fontSize);
  const double w = Attr(node, "width", viewportW_, style.fontSize, viewportW_);
  const double h = Attr(node, "height", viewportH_, style.fontSize, viewportH_);
  if (!(w > 0) || !(h > 0)) return;
  const XFORM inner = Multiply(Multiply(ViewBoxTransform(node, w, h), XFORM{1, 0, 0, 1, x, y}), ctm);
  const double keepW = viewportW_, keepH = viewportH_;
  const std::vector<double> vb = NumberList(node.attribute("viewBox").as_string());
  viewportW_ = vb.size() == 4 ? vb[2] : w;
  viewportH_ = vb.size() == 4 ? vb[3] : h;
  Children(node, style, inner, depth);
  viewportW_ = keepW;
  viewportH_ = keepH;
}

void Renderer::Use(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth) {
  const std::string href = Href(node);
  if (href.empty() || href[0] != '#') {
    Skip("use of an outside reference");
    return;
  }
  const auto it = ids_.find(href.substr(1));
  if (it == ids_.end()) {
    Skip("use of a missing element");
    return;
  }
  const pugi::xml_node target = it->second;
  // A target that holds this use, or that is already being drawn, would draw itself for ever.
  for (pugi::xml_node up = node; up; up = up.parent())
    if (up == target) {
      Skip("use that refers to itself");
      return;
    }
  for (const pugi::xml_node& open : useStack_)
    if (open == target) {
      Skip("use that refers to itself");
      return;
    }
  if (useStack_.size() >= size_t(kMaxUseDepth)) {
    Skip("use nested deeper than " + std::to_string(kMaxUseDepth));
    return;
  }
  const double x = Attr(node, "x", viewportW_, style.fontSize);
  const double y = Attr(node, "y", viewportH_, style.fontSize);
  const XFORM placed = Multiply(XFORM{1, 0, 0, 1, x, y}, ctm);
  useStack_.push_back(target);
  const std::string name = SvgName(target);
  if (name == "symbol") {
    const double w = Attr(node, "width", viewportW_, style.fontSize, viewportW_);
    const double h = Attr(node, "height", viewportH_, style.fontSize, viewportH_);
    std::vector<std::string> ignored;
    const Style symbolStyle = ComputeStyle(target, style, ids_, ignored, &sheet_);
    for (const std::string& what : ignored) Skip(what);
    if (w > 0 && h > 0 && symbolStyle.display)
      Children(target, symbolStyle, Multiply(ViewBoxTransform(target, w, h), placed), depth);
  } else {
    Element(target, style, placed, depth + 1);
  }
  useStack_.pop_back();
}

}  // namespace stamp::pages::svg
