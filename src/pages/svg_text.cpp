// SVG text: runs of one font (family, size, weight, style) through the context's fonts. Text that
// needs more than runs (positions per character, spacing, a path, a stroke) is placed glyph by
// glyph (svg_text_layout.cpp).
//
// A text element is drawn as runs: it starts one at its x and y, every tspan with an x or y of
// its own starts another (in the tspan's font), and text between them is added to the run in
// force. White space is collapsed as xml:space="default" asks. Each run is drawn in a frame of
// its own, 1000 units to the font size, so that the font's height keeps its precision when the
// user unit is large. text-anchor becomes the alignment; the text is filled with its fill
// colour.
#include <cctype>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

constexpr double kFontUnits = 1000;

struct Run {
  double x = 0, y = 0;
  std::string text;   // UTF-8
  Style style;
};

std::string Collapse(const std::string& s) {
  std::string out;
  bool space = true;   // leading white space is dropped
  for (char c : s) {
    if (c == '\n' || c == '\r') continue;
    if (c == ' ' || c == '\t') {
      if (!space) out += ' ';
      space = true;
    } else {
      out += c;
      space = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

double First(const pugi::xml_node& node, const char* name, double fallback) {
  const std::vector<double> v = NumberList(node.attribute(name).as_string());
  return v.empty() ? fallback : v[0];
}

}  // namespace

void Renderer::Text(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  if (!GlyphText(node, style, ctm)) PlainText(node, style, ctm);
}

void Renderer::PlainText(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  std::vector<Run> runs;
  runs.push_back(Run{First(node, "x", 0) + First(node, "dx", 0), First(node, "y", 0) + First(node, "dy", 0), "", style});
  // Depth-first through the text's children, bounded like the tree itself.
  std::function<void(const pugi::xml_node&, const Style&, int)> gather =
      [&](const pugi::xml_node& parent, const Style& parentStyle, int depth) {
        for (const pugi::xml_node& child : parent.children()) {
          if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            runs.back().text += child.value();
            continue;
          }
          if (child.type() != pugi::node_element) continue;
          const std::string name = child.name();
          if (name != "tspan" && name != "svg:tspan") continue;
          if (depth >= kMaxDepth) {
            Skip("elements nested deeper than " + std::to_string(kMaxDepth));
            continue;
          }
          std::vector<std::string> ignored;
          const Style s = ComputeStyle(child, parentStyle, ids_, ignored, &sheet_);
          if (!s.display) continue;
          if (child.attribute("x") || child.attribute("y")) {
            runs.push_back(Run{First(child, "x", runs.back().x), First(child, "y", runs.back().y), "", s});
          }
          gather(child, s, depth + 1);
        }
      };
  gather(node, style, 1);

  host::dc::DeviceContext& dc = canvas_.dc();
  for (const Run& run : runs) {
    const std::string text = Utf8ToWindows1252(Collapse(run.text));
    const Style& s = run.style;
    if (text.empty() || !s.visible || s.fill.kind == Paint::Kind::None || s.fillOpacity <= 0) continue;
    const double k = s.fontSize / kFontUnits;
    if (!(k > 0) || !SetTransform(Multiply(XFORM{k, 0, 0, k, run.x, run.y}, ctm))) continue;
    dc.SelectFont(host::dc::CreateFont(kFontUnits, s.fontFamily, s.fontWeight, s.italic));
    dc.SetTextColor(PaintColour(s.fill, s));
    dc.SetBkMode(host::TRANSPARENT);
    uint16_t align = host::dc::TA_BASELINE;
    if (s.anchor == Style::Anchor::Middle) align |= host::dc::TA_CENTER;
    if (s.anchor == Style::Anchor::End) align |= host::dc::TA_RIGHT;
    dc.SetTextAlign(align);
    dc.ExtTextOut(0, 0, 0, nullptr, text);
  }
}

}  // namespace stamp::pages::svg
