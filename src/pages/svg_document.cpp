// The SVG document: parsing, the refusal of entity declarations, the page's size and the root's
// viewport, and the reader's entry points.
//
// pugixml expands only the predefined entities and character references; a reference to an
// entity a DOCTYPE declares is left in the text as it stands, and external entities are never
// fetched. A document that declares entities is refused outright: such a declaration has no use
// in a drawing, and "billion laughs" documents are made of nothing else.
//
// Page size: the root's width and height in physical units (no unit and px count 1/96 inch);
// when they are missing or relative, the viewBox's width and height in px. The viewBox maps onto
// that page by preserveAspectRatio (xMidYMid meet unless it says otherwise).
#include <cmath>
#include <cstring>

#include "pages/svg_internal.h"
#include "pages/svg_reader.h"

namespace stamp::pages {
namespace svg {
namespace {

constexpr double kMmPerPx = 25.4 / 96;

bool ViewBox(const pugi::xml_node& node, double v[4]) {
  const std::vector<double> n = NumberList(node.attribute("viewBox").as_string());
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return false;
  for (int i = 0; i < 4; ++i) v[i] = n[size_t(i)];
  return true;
}

std::string LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

}  // namespace

pugi::xml_node NextInDocument(pugi::xml_node node, const pugi::xml_node& root) {
  if (node.first_child()) return node.first_child();
  while (node && node != root && !node.next_sibling()) node = node.parent();
  if (!node || node == root) return pugi::xml_node();
  return node.next_sibling();
}

XFORM ViewBoxTransform(const pugi::xml_node& node, double w, double h) {
  double vb[4];
  if (!ViewBox(node, vb)) return XFORM{};
  std::string par = node.attribute("preserveAspectRatio").as_string("xMidYMid meet");
  if (par.rfind("defer", 0) == 0) par = par.substr(5);
  const bool none = par.find("none") != std::string::npos;
  const bool slice = par.find("slice") != std::string::npos;
  double sx = w / vb[2], sy = h / vb[3];
  double tx = 0, ty = 0;
  if (!none) {
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
    const double fx = par.find("xMin") != std::string::npos ? 0 : par.find("xMax") != std::string::npos ? 1 : 0.5;
    const double fy = par.find("YMin") != std::string::npos ? 0 : par.find("YMax") != std::string::npos ? 1 : 0.5;
    tx = (w - vb[2] * s) * fx;
    ty = (h - vb[3] * s) * fy;
  }
  return XFORM{sx, 0, 0, sy, tx - vb[0] * sx, ty - vb[1] * sy};
}

bool LoadDocument(const std::vector<uint8_t>& bytes, Document& doc, std::string& error) {
  const pugi::xml_parse_result parsed = doc.xml.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (!parsed) {
    error = std::string("the SVG is not well-formed XML (") + parsed.description() + " at byte " +
            std::to_string(parsed.offset) + ")";
    return false;
  }
  for (const pugi::xml_node& node : doc.xml.children()) {
    if (node.type() != pugi::node_doctype) continue;
    const std::string_view text = node.value();
    if (text.find("<!ENTITY") != std::string_view::npos || text.find("<!entity") != std::string_view::npos) {
      error = "the SVG declares entities in its DOCTYPE, which are not read";
      return false;
    }
  }
  doc.root = doc.xml.document_element();
  if (!doc.root || LocalName(doc.root) != "svg") {
    error = "the document's root element is not <svg>";
    return false;
  }
  double vb[4];
  const bool hasViewBox = ViewBox(doc.root, vb);
  auto size = [&](const char* name, double fromViewBox) -> std::optional<double> {
    if (const auto l = ParseLength(doc.root.attribute(name).as_string()))
      if (const auto mm = ToMm(*l); mm && *mm > 0) return mm;
    if (hasViewBox) return fromViewBox * kMmPerPx;
    return std::nullopt;
  };
  const std::optional<double> w = size("width", hasViewBox ? vb[2] : 0);
  const std::optional<double> h = size("height", hasViewBox ? vb[3] : 0);
  if (!w || !h) {
    error = "the SVG names no page size (no width and height, no viewBox)";
    return false;
  }
  doc.frame = PageFrame{*w, *h};
  doc.userToPage = hasViewBox ? ViewBoxTransform(doc.root, *w, *h) : XFORM{kMmPerPx, 0, 0, kMmPerPx, 0, 0};
  return CheckImageBudget(doc.root, error);
}

}  // namespace svg

bool ReadSvgFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error) {
  svg::Document doc;
  if (!svg::LoadDocument(bytes, doc, error)) return false;
  frame = doc.frame;
  return true;
}

bool CheckSvgDocument(const std::vector<uint8_t>& bytes, std::string& error) {
  svg::Document doc;
  return svg::LoadDocument(bytes, doc, error);
}

bool DrawSvgPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error) {
  svg::Document doc;
  if (!svg::LoadDocument(bytes, doc, error)) return false;
  result.frame = doc.frame;
  if (!CheckPageFits(dc, doc.frame, options.fit, error)) return false;
  if (!dc.SetBaseTransform(PageToDevice(dc, base))) {
    error = "the SVG page cannot be placed on the piece";
    return false;
  }
  Canvas canvas(dc, options.cuts);
  canvas.SetImageRule(options.images);
  SkippedRecords skipped("part");
  svg::Renderer renderer(canvas, skipped);
  {
    KeepDcState keep(dc);
    renderer.DrawRoot(doc.root, doc.userToPage);
  }
  result.counts = canvas.counts();
  ReportSkipped(skipped, options, result);
  return true;
}

}  // namespace stamp::pages
