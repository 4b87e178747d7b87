// SVG text placed glyph by glyph: x, y, dx, dy and rotate lists, letter-spacing and word-spacing,
// text on a path (textPath), and stroked text.
//
//   characters (white space collapsed) ── lists of text, tspan, textPath (inner ones win)
//        │ advances from the face the text prints in (unhinted, in ems)
//        ▼
//   pen positions ── chunks (from each absolute x or y, and each textPath) ── text-anchor
//        │ on a path: the glyph's middle at its distance along the path, turned to the tangent
//        ▼
//   glyphs: origin and angle ──► fill: one ExtTextOut each, in a frame turned by the angle
//                             └► stroke: the glyph's outline stroked as figures
//
// A textPath refers to a path (or another shape) of the document; its transform applies. side
// "right" runs the path backwards; startOffset is a length or a percentage of the path's length;
// method and spacing do not move the glyphs' origins, so stretch and auto place as align and exact
// do. A glyph whose middle falls off either end of the path is not drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages/pages.h"
#include "pages/svg_internal.h"
#include "platform/gdi/dib/dib_engine.h"

namespace stamp::pages::svg {
namespace {

constexpr double kFontUnits = 1000;
constexpr double kPi = 3.14159265358979323846;

std::string Local(const pugi::xml_node& node) {
  const std::string name = node.name();
  return name.rfind("svg:", 0) == 0 ? name.substr(4) : name;
}

const char* Href(const pugi::xml_node& node) {
  if (const pugi::xml_attribute a = node.attribute("href")) return a.value();
  return node.attribute("xlink:href").as_string();
}

// One character of the text as written.
struct Char {
  uint32_t cp = 0;
  char byte = '?';        // Windows-1252, as the context draws it
  int style = 0;          // into Layout::styles
  int path = -1;          // into Layout::paths; -1 off any path
  std::optional<double> x, y, rotate;
  double dx = 0, dy = 0;
  bool kept = true;       // false when white-space collapse drops it
};

struct PathRun {
  std::vector<PointD> points;     // one polyline, in the text's user units
  std::vector<double> distance;   // along it, at each point
  std::vector<double> angle;      // the tangent at each point: between its two segments' angles
  double startOffset = 0;
  double Length() const { return distance.empty() ? 0 : distance.back(); }
  // The tangents at the points. A flattened curve turns at its points only; turning the tangent
  // evenly along each segment from one point's tangent to the next follows the curve itself.
  void Tangents() {
    const size_t n = points.size();
    std::vector<double> segment(n, 0);   // segment i from point i - 1 to i
    for (size_t i = 1; i < n; ++i)
      segment[i] = std::atan2(points[i].y - points[i - 1].y, points[i].x - points[i - 1].x);
    angle.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const double in = i > 0 ? segment[i] : segment[std::min<size_t>(1, n - 1)];
      const double out = i + 1 < n ? segment[i + 1] : in;
      const bool smooth = i > 0 && i + 1 < n && distance[i] > distance[i - 1] && distance[i + 1] > distance[i];
      double turn = std::remainder(out - in, 2 * kPi);
      // A corner (sharper than a flattened curve turns) keeps each segment's own direction.
      angle[i] = smooth && std::fabs(turn) < kPi / 6 ? in + turn / 2 : std::nan("");
    }
  }
  // The point and tangent angle at distance d (0 <= d <= length).
  void At(double d, PointD& p, double& a) const {
    const size_t i = size_t(std::upper_bound(distance.begin(), distance.end(), d) - distance.begin());
    const size_t b = std::clamp<size_t>(i, 1, points.size() - 1);
    const PointD p0 = points[b - 1], p1 = points[b];
    const double span = distance[b] - distance[b - 1];
    const double t = span > 0 ? std::clamp((d - distance[b - 1]) / span, 0.0, 1.0) : 0;
    p = PointD{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t};
    const double own = std::atan2(p1.y - p0.y, p1.x - p0.x);
    double a0 = angle.empty() || std::isnan(angle[b - 1]) ? own : angle[b - 1];
    double a1 = angle.empty() || std::isnan(angle[b]) ? own : angle[b];
    a0 = own + std::remainder(a0 - own, 2 * kPi);
    a1 = own + std::remainder(a1 - own, 2 * kPi);
    a = a0 + (a1 - a0) * t;
  }
};

struct TextElement {
  pugi::xml_node node;
  size_t begin = 0, end = 0;   // raw character indices
};

struct Layout {
  std::vector<Char> chars;
  std::vector<Style> styles;
  std::vector<PathRun> paths;
  std::vector<TextElement> elements;   // in document order, outer before inner
  bool needsGlyphs = false;
};

// A glyph as placed: origin on the baseline, angle of the baseline (radians, y down).
struct Placed {
  size_t ch = 0;
  double x = 0, y = 0, angle = 0;
  double advance = 0;   // of the glyph alone, user units
  bool drawn = true;
};

void Collapse(std::vector<Char>& chars) {
  bool space = true;   // leading white space is dropped
  for (Char& c : chars) {
    if (c.cp == '\n' || c.cp == '\r') {
      c.kept = false;
      continue;
    }
    if (c.cp == '\t') c.cp = c.byte = ' ';
    if (c.cp == ' ') {
      c.kept = !space;
      space = true;
    } else {
      space = false;
    }
  }
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (!it->kept) continue;
    if (it->cp != ' ') break;
    it->kept = false;
  }
}

bool MoreThanOne(const pugi::xml_node& node, const char* name) {
  return NumberList(node.attribute(name).as_string()).size() > 1;
}

}  // namespace

Figures Renderer::TextPathFigures(const pugi::xml_node& textPath, const Style& style) {
  Figures figures;
  std::optional<RectD> plainRect;
  if (const pugi::xml_attribute d = textPath.attribute("path")) {
    figures = ParsePathData(d.value(), canvas_.Tolerance());
    return figures;
  }
  std::string href = Href(textPath);
  if (href.empty() || href[0] != '#') return figures;
  const auto it = ids_.find(href.substr(1));
  if (it == ids_.end()) return figures;
  const pugi::xml_node target = it->second;
  const std::string name = Local(target);
  if (name != "path" && name != "rect" && name != "circle" && name != "ellipse" && name != "line" &&
      name != "polyline" && name != "polygon")
    return figures;
  if (!ShapeFigures(target, style, figures, plainRect)) return Figures{};
  if (const pugi::xml_attribute t = target.attribute("transform")) {
    const XFORM m = ParseTransform(t.value());
    for (Figure& f : figures)
      for (PointD& p : f.points) p = Transform(m, p);
  }
  return figures;
}

bool Renderer::GlyphText(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  if (!SetTransform(ctm)) return true;
  Layout layout;
  layout.styles.push_back(style);
  auto usesGlyphs = [&](const pugi::xml_node& n, const Style& s) {
    return MoreThanOne(n, "x") || MoreThanOne(n, "y") || MoreThanOne(n, "dx") || MoreThanOne(n, "dy") ||
           n.attribute("rotate") || s.letterSpacing != 0 || s.wordSpacing != 0 ||
           (s.stroke.kind != Paint::Kind::None && s.strokeWidth > 0 && s.strokeOpacity > 0);
  };
  layout.needsGlyphs = usesGlyphs(node, style);

  // The characters, depth first, bounded like the tree.
  std::function<void(const pugi::xml_node&, int, int, int)> gather = [&](const pugi::xml_node& parent,
                                                                          int styleIndex, int path,
                                                                          int depth) {
    for (const pugi::xml_node& child : parent.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        const std::string text = child.value();
        for (size_t i = 0; i < text.size();) {
          uint32_t cp = 0;
          size_t len = DecodeUtf8(text, i, cp);
          if (len == 0) {
            cp = '?';
            len = 1;
          }
          i += len;
          int b = Windows1252Byte(cp);
          if (b < 0) {
            b = '?';
            cp = '?';
          }
          Char c;
          c.cp = cp;
          c.byte = char(b);
          c.style = styleIndex;
          c.path = path;
          layout.chars.push_back(c);
        }
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const std::string name = Local(child);
      const bool isPath = name == "textPath";
      if (name != "tspan" && !isPath) continue;
      if (isPath && path >= 0) continue;   // a path inside a path is not placed
      if (depth >= kMaxDepth) {
        Skip("elements nested deeper than " + std::to_string(kMaxDepth));
        continue;
      }
      std::vector<std::string> ignored;
      const Style s = ComputeStyle(child, layout.styles[size_t(styleIndex)], ids_, ignored, &sheet_);
      for (const std::string& what : ignored) Skip(what);
      if (!s.display) continue;
      layout.needsGlyphs = layout.needsGlyphs || isPath || usesGlyphs(child, s);
      int childPath = path;
      if (isPath) {
        const Figures figures = TextPathFigures(child, s);
        PathRun run;
        size_t points = 0;
        for (const Figure& f : figures) points += f.points.size() + 1;
        if (points > kMaxTextPathPoints) {
          Skip("textPath on a path of more than " + std::to_string(kMaxTextPathPoints) + " points");
          continue;
        }
        // The figures as one polyline: a closed figure returns to its start, and the gap to the
        // next figure is no part of the path's length.
        double total = 0;
        for (const Figure& f : figures) {
          for (size_t i = 0; i <= f.points.size(); ++i) {
            if (i == f.points.size() && (!f.closed || f.points.size() < 2)) break;
            const PointD p = f.points[i % f.points.size()];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            if (!run.points.empty() && i > 0) total += std::hypot(p.x - run.points.back().x, p.y - run.points.back().y);
            run.points.push_back(p);
            run.distance.push_back(total);
          }
        }
        if (run.points.size() < 2 || !(total > 0)) {
          Skip("textPath without a path");
          continue;
        }
        if (std::string(child.attribute("side").as_string()) == "right") {
          std::reverse(run.points.begin(), run.points.end());
          for (double& d : run.distance) d = total - d;
          std::reverse(run.distance.begin(), run.distance.end());
        }
        run.Tangents();
        if (const auto l = ParseLength(child.attribute("startOffset").as_string()))
          run.startOffset = l->unit == Unit::Percent ? l->value / 100 * total : ToUser(*l, 0, s.fontSize);
        layout.paths.push_back(std::move(run));
        childPath = int(layout.paths.size() - 1);
      }
      layout.styles.push_back(s);
      const size_t element = layout.elements.size();
      layout.elements.push_back(TextElement{child, layout.chars.size(), 0});
      gather(child, int(layout.styles.size() - 1), childPath, depth + 1);
      layout.elements[element].end = layout.chars.size();
    }
  };
  layout.elements.push_back(TextElement{node, 0, 0});
  gather(node, 0, -1, 1);
  layout.elements[0].end = layout.chars.size();
  if (!layout.needsGlyphs) return false;

  Collapse(layout.chars);
  // The lists of each element over its kept characters; inner elements come later and win.
  for (const TextElement& e : layout.elements) {
    std::vector<size_t> kept;
    for (size_t i = e.begin; i < e.end; ++i)
      if (layout.chars[i].kept) kept.push_back(i);
    const Style& s = layout.styles[size_t(layout.chars.empty() || e.begin >= e.end ? 0 : layout.chars[e.begin].style)];
    auto lengths = [&](const char* name, bool horizontal) {
      std::vector<double> out;
      const std::string_view v = e.node.attribute(name).as_string();
      size_t pos = 0;
      while (pos < v.size()) {
        const size_t end = std::min(v.find_first_of(", \t\r\n", pos), v.size());
        if (end > pos) {
          const auto l = ParseLength(v.substr(pos, end - pos));
          if (!l) break;
          out.push_back(ToUser(*l, horizontal ? viewportW_ : viewportH_, s.fontSize));
        }
        pos = end + 1;
      }
      return out;
    };
    const std::vector<double> xs = lengths("x", true), ys = lengths("y", false);
    const std::vector<double> dxs = lengths("dx", true), dys = lengths("dy", false);
    const std::vector<double> rotates = NumberList(e.node.attribute("rotate").as_string());
    for (size_t k = 0; k < kept.size(); ++k) {
      Char& c = layout.chars[kept[k]];
      if (k < xs.size()) c.x = xs[k];
      if (k < ys.size()) c.y = ys[k];
      if (k < dxs.size()) c.dx = dxs[k];
      if (k < dys.size()) c.dy = dys[k];
      if (!rotates.empty()) c.rotate = rotates[std::min(k, rotates.size() - 1)];
    }
  }

  // Advances, one face at a time.
  std::vector<double> advances(layout.chars.size(), 0);
  for (size_t si = 0; si < layout.styles.size(); ++si) {
    const Style& s = layout.styles[si];
    std::vector<uint32_t> cps;
    std::vector<size_t> at;
    for (size_t i = 0; i < layout.chars.size(); ++i)
      if (layout.chars[i].kept && layout.chars[i].style == int(si)) {
        cps.push_back(layout.chars[i].cp);
        at.push_back(i);
      }
    if (cps.empty()) continue;
    std::vector<double> ems;
    if (!host::dib::GlyphAdvances(s.fontFamily, s.fontWeight, s.italic, cps, ems)) ems.assign(cps.size(), 0.6);
    for (size_t k = 0; k < at.size(); ++k) advances[at[k]] = ems[k] * s.fontSize;
  }

  // Pen positions: along the line, or along the path of the characters on one.
  std::vector<Placed> placed;
  struct Chunk {
    size_t first = 0, last = 0;   // into placed, half-open
    double start = 0, end = 0;
    Style::Anchor anchor = Style::Anchor::Start;
    int path = -1;
  };
  std::vector<Chunk> chunks;
  double cx = 0, cy = 0, pd = 0, normal = 0;
  int currentPath = -1;
  for (size_t i = 0; i < layout.chars.size(); ++i) {
    const Char& c = layout.chars[i];
    if (!c.kept) continue;
    const Style& s = layout.styles[size_t(c.style)];
    bool startChunk = chunks.empty();
    if (c.path != currentPath) {
      if (currentPath >= 0) {
        // After a path, text goes on from where the path's text ended.
        const PathRun& run = layout.paths[size_t(currentPath)];
        PointD p;
        double a;
        run.At(std::clamp(pd, 0.0, run.Length()), p, a);
        cx = p.x;
        cy = p.y;
      }
      currentPath = c.path;
      if (c.path >= 0) {
        pd = layout.paths[size_t(c.path)].startOffset;
        normal = 0;
      }
      startChunk = true;
    }
    if (c.path >= 0) {
      if (c.x) {
        pd = *c.x;
        startChunk = true;
      }
      pd += c.dx;
      normal += c.dy;
    } else {
      if (c.x || c.y) startChunk = true;
      if (c.x) cx = *c.x;
      if (c.y) cy = *c.y;
      cx += c.dx;
      cy += c.dy;
    }
    if (startChunk) {
      if (!chunks.empty()) chunks.back().last = placed.size();
      chunks.push_back(Chunk{placed.size(), 0, c.path >= 0 ? pd : cx, 0, s.anchor, c.path});
    }
    Placed g;
    g.ch = i;
    g.advance = advances[i];
    g.angle = (c.rotate ? *c.rotate : 0) * kPi / 180;
    const double step = advances[i] + s.letterSpacing + (c.cp == ' ' ? s.wordSpacing : 0);
    if (c.path >= 0) {
      g.x = pd;         // along the path until placed
      g.y = normal;     // off it
      pd += step;
      chunks.back().end = pd;
    } else {
      g.x = cx;
      g.y = cy;
      cx += step;
      chunks.back().end = cx;
    }
    placed.push_back(g);
  }
  if (!chunks.empty()) chunks.back().last = placed.size();

  for (const Chunk& chunk : chunks) {
    const double width = chunk.end - chunk.start;
    const double shift = chunk.anchor == Style::Anchor::Middle ? -width / 2
                         : chunk.anchor == Style::Anchor::End  ? -width
                                                               : 0;
    for (size_t k = chunk.first; k < chunk.last; ++k) {
      Placed& g = placed[k];
      g.x += shift;
      if (chunk.path < 0) continue;
      const PathRun& run = layout.paths[size_t(chunk.path)];
      const double mid = g.x + g.advance / 2;
      if (mid < 0 || mid > run.Length()) {
        g.drawn = false;
        continue;
      }
      PointD p;
      double tangent;
      run.At(mid, p, tangent);
      const double off = g.y, ct = std::cos(tangent), st = std::sin(tangent);
      g.x = p.x - g.advance / 2 * ct - off * st;
      g.y = p.y - g.advance / 2 * st + off * ct;
      g.angle += tangent;
    }
  }

  // Drawing, glyph by glyph.
  host::dc::DeviceContext& dc = canvas_.dc();
  for (const Placed& g : placed) {
    const Char& c = layout.chars[g.ch];
    const Style& s = layout.styles[size_t(c.style)];
    if (!g.drawn || !s.visible || c.cp == ' ') continue;
    if (++glyphs_ > kMaxGlyphs) {
      if (glyphs_ == kMaxGlyphs + 1) Skip("glyphs beyond " + std::to_string(kMaxGlyphs));
      return true;
    }
    const double k = s.fontSize / kFontUnits;
    if (!(k > 0) || !std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.angle)) continue;
    const double ca = std::cos(g.angle), sa = std::sin(g.angle);
    const XFORM frame = Multiply(XFORM{k * ca, k * sa, -k * sa, k * ca, g.x, g.y}, ctm);
    if (!SetTransform(frame)) continue;
    if (s.fill.kind != Paint::Kind::None && s.fillOpacity > 0) {
      dc.SelectFont(host::dc::CreateFont(kFontUnits, s.fontFamily, s.fontWeight, s.italic));
      dc.SetTextColor(PaintColour(s.fill, s));
      dc.SetBkMode(host::TRANSPARENT);
      dc.SetTextAlign(host::dc::TA_BASELINE);
      dc.ExtTextOut(0, 0, 0, nullptr, std::string(1, c.byte));
    }
    if (s.stroke.kind != Paint::Kind::None && s.strokeOpacity > 0 && s.strokeWidth > 0) {
      std::vector<std::vector<host::dib::OutlinePoint>> contours;
      const double tolerance = canvas_.Tolerance() / kFontUnits;
      if (!host::dib::GlyphOutline(s.fontFamily, s.fontWeight, s.italic, c.cp, tolerance, contours)) continue;
      Figures figures;
      for (const auto& contour : contours) {
        Figure f{{}, true};
        for (const host::dib::OutlinePoint& p : contour) f.points.push_back(PointD{p.x * kFontUnits, -p.y * kFontUnits});
        if (f.points.size() >= 2) figures.push_back(std::move(f));
      }
      if (figures.empty()) continue;
      Stroke stroke;
      stroke.colour = PaintColour(s.stroke, s);
      stroke.shape = StrokeShape{s.strokeWidth / k, s.cap, s.join, s.miterLimit};
      for (double d : s.dashes) stroke.dashes.push_back(d / k);
      stroke.dashOffset = s.dashOffset / k;
      canvas_.StrokeFigures(figures, stroke);
    }
  }
  return true;
}

}  // namespace stamp::pages::svg
