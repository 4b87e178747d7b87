// The SVG cascade: presentation attributes, then the declarations of the style attribute, over
// what the parent element passes on.
//
// Paint servers become one colour, since a one-bit page has no shades to spread: a gradient the
// mean of its stops' colours, a pattern the fallback colour it names or a middle grey. Opacity
// other than 0 is drawn opaque. Masks and filters are noted as not drawn. Rules of the
// document's style sheets (svg_stylesheet.cpp) come between the presentation attributes and the
// style attribute.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "pages/svg_internal.h"
#include "platform/gdi/dib/dib_engine.h"

namespace stamp::pages::svg {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

constexpr COLORREF kMiddleGrey = 0x00808080;

// The colour a paint server stands for.
std::optional<COLORREF> ServerColour(const pugi::xml_node& server) {
  const std::string name = server.name();
  if (name == "linearGradient" || name == "radialGradient") {
    double r = 0, g = 0, b = 0;
    int n = 0;
    // The mean counts each readable stop once, whatever its offset. A black and a white stop give
    // 255 / 2 = 127.5 per channel, which lround takes to 128, so the gradient becomes 0x808080.
    for (const pugi::xml_node& stop : server.children("stop")) {
      std::optional<COLORREF> c = ParseColour(stop.attribute("stop-color").as_string("black"));
      const std::string_view style = stop.attribute("style").as_string();
      const size_t at = style.find("stop-color");
      if (at != std::string_view::npos) {
        const size_t colon = style.find(':', at), end = style.find(';', at);
        // For "stop-color:red;" the colon is at 10 and the semicolon at 14, so 14 - 10 - 1 = 3
        // characters are taken. Without a semicolon npos serves as the length and takes the rest.
        // The result replaces the attribute's colour, as a style declaration outranks a
        // presentation attribute.
        if (colon != std::string_view::npos)
          c = ParseColour(style.substr(colon + 1, end == std::string_view::npos ? end : end - colon - 1));
      }
      if (!c) continue;
      r += *c & 0xFF;
      g += (*c >> 8) & 0xFF;
      b += (*c >> 16) & 0xFF;
      ++n;
    }
    // With no readable stop there is no mean to take. Returning here keeps n = 0 out of the
    // divisions below, and ParsePaint then paints nothing.
    if (n == 0) return std::nullopt;
    return COLORREF(std::lround(r / n)) | COLORREF(std::lround(g / n)) << 8 | COLORREF(std::lround(b / n)) << 16;
  }
  if (name == "pattern") return kMiddleGrey;
  return std::nullopt;
}

// Returns false for a value it can't read and leaves out untouched, so the caller keeps the paint
// it already had, inherited or set by an earlier declaration. value must come trimmed: offsets
// found in the trimmed, lower-cased v are used to cut value itself.
bool ParsePaint(std::string_view value, const Paint& inherited, Paint& out,
                const std::unordered_map<std::string, pugi::xml_node>& ids) {
  const std::string v = Lower(Trim(value));
  if (v == "none") {
    out = Paint{Paint::Kind::None, 0};
  } else if (v == "currentcolor") {
    // Kept as a kind rather than looked up now, because the element's color may still be set by a
    // later declaration. PaintColour resolves it at drawing time.
    out = Paint{Paint::Kind::Current, 0};
  } else if (v == "inherit") {
    out = inherited;
  } else if (v.rfind("url(", 0) == 0) {
    const size_t close = v.find(')');
    if (close == std::string::npos) return false;
    // A fallback after the reference wins over our stand-in colour.
    const std::string_view rest = Trim(std::string_view(value).substr(close + 1));
    if (!rest.empty()) return ParsePaint(rest, inherited, out, ids);
    // Cut from value, not v, since ids are case-sensitive. In "url(#Grad1)" the bracket closes at
    // 10, so 10 - 4 = 6 characters give "#Grad1"; the hash then goes, as ids is keyed by the bare
    // id.
    std::string id(Trim(std::string_view(value).substr(4, close - 4)));
    if (!id.empty() && (id.front() == '"' || id.front() == '\'')) id = id.substr(1, id.size() - 2);
    if (!id.empty() && id.front() == '#') id.erase(0, 1);
    const auto it = ids.find(id);
    std::optional<COLORREF> c = it != ids.end() ? ServerColour(it->second) : std::nullopt;
    // A reference to an unknown id, or to an element that is no paint server, ends as no paint
    // rather than as the inherited one.
    out = c ? Paint{Paint::Kind::Colour, *c} : Paint{Paint::Kind::None, 0};
  } else if (const std::optional<COLORREF> c = ParseColour(v)) {
    out = Paint{Paint::Kind::Colour, *c};
  } else {
    return false;
  }
  return true;
}

// Returns -1 for anything but a keyword, which tells Apply to try the value as a length. The
// relative keywords work from the parent's size: with a parent of 10, "larger" gives 12.
double FontSizeKeyword(const std::string& v, double parent) {
  if (v == "xx-small") return 9;
  if (v == "x-small") return 10;
  if (v == "small") return 13;
  if (v == "medium") return 16;
  if (v == "large") return 18;
  if (v == "x-large") return 24;
  if (v == "xx-large") return 32;
  if (v == "smaller") return parent / 1.2;
  if (v == "larger") return parent * 1.2;
  return -1;
}

// The family of a font-family list that prints: the first one installed (or with a substitute)
// or generic (as DejaVu's); the first of the list when none is (it prints in DejaVu Sans and is
// reported so).
std::string FirstFamily(std::string_view v) {
  std::string first;
  size_t pos = 0;
  // After the last name pos becomes v.size() + 1, which ends the loop; a pos equal to v.size() is
  // still read, as the empty name after a trailing comma. At most 16 entries are tried, which
  // bounds the font lookups for one value.
  for (int n = 0; pos <= v.size() && n < 16; ++n) {
    size_t comma = v.find(',', pos);
    if (comma == std::string_view::npos) comma = v.size();
    std::string_view name = Trim(v.substr(pos, comma - pos));
    pos = comma + 1;
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"')) name = name.substr(1, name.size() - 2);
    if (name.empty()) continue;
    const std::string lower = Lower(name);
    // Generic names end the search at once, so the names after them are not considered.
    if (lower == "sans-serif" || lower == "sans") return "DejaVu Sans";
    if (lower == "serif") return "DejaVu Serif";
    if (lower == "monospace") return "DejaVu Sans Mono";
    host::dib::ResolvedFont found;
    if (host::dib::ResolveFont(std::string(name), 400, false, found, false) &&
        found.kind != host::dib::ResolvedFont::Kind::Missing)
      return std::string(name);
    if (first.empty()) first = std::string(name);
  }
  return first;
}

// Sets one property on s, which already holds the parent's values and whatever weaker declarations
// have set. Names it doesn't know fall through without effect, which is why ComputeStyle can hand
// it geometry attributes such as x or d as well. Most branches leave s alone when the value can't
// be read.
void Apply(const std::string& name, std::string_view raw, const Style& parent, Style& s,
           const std::unordered_map<std::string, pugi::xml_node>& ids,
           std::vector<std::string>& ignored) {
  std::string_view value = Trim(raw);
  const size_t important = value.find("!important");
  if (important != std::string_view::npos) value = Trim(value.substr(0, important));
  // v is for comparing keywords and reading numbers; value keeps its case for ids and font family
  // names.
  const std::string v = Lower(value);
  if (v == "inherit" && name != "fill" && name != "stroke") return;   // already the parent's
  if (name == "fill") {
    ParsePaint(value, parent.fill, s.fill, ids);
  } else if (name == "stroke") {
    ParsePaint(value, parent.stroke, s.stroke, ids);
  } else if (name == "color") {
    if (const auto c = ParseColour(v)) s.color = *c;
  } else if (name == "fill-rule") {
    if (v == "evenodd") s.evenOdd = true;
    if (v == "nonzero") s.evenOdd = false;
  } else if (name == "stroke-width") {
    if (const auto l = ParseLength(v); l && l->value >= 0) s.strokeWidth = ToUser(*l, 0, s.fontSize);
  } else if (name == "stroke-linecap") {
    if (v == "butt") s.cap = LineCap::Butt;
    if (v == "round") s.cap = LineCap::Round;
    if (v == "square") s.cap = LineCap::Square;
  } else if (name == "stroke-linejoin") {
    // The two newer join styles are drawn as a plain miter.
    if (v == "miter" || v == "miter-clip" || v == "arcs") s.join = LineJoin::Miter;
    if (v == "round") s.join = LineJoin::Round;
    if (v == "bevel") s.join = LineJoin::Bevel;
  } else if (name == "stroke-miterlimit") {
    size_t pos = 0;
    double m;
    if (ReadNumber(v, pos, m) && m >= 1) s.miterLimit = m;
  } else if (name == "stroke-dasharray") {
    // The inherited pattern is dropped before reading, so a value with an unreadable or negative
    // entry gives a solid line instead of the parent's dashes.
    s.dashes.clear();
    if (v == "none") return;
    size_t pos = 0;
    std::string_view rest = v;
    bool positive = false;
    while (pos < rest.size()) {
      size_t end = rest.find_first_of(", \t\n\r", pos);
      if (end == std::string_view::npos) end = rest.size();
      // Separators in a row leave empty pieces, skipped here: in "5, 3" the comma ends the 5, the
      // space ends an empty piece, and then 3 is read.
      if (end > pos) {
        const auto l = ParseLength(rest.substr(pos, end - pos));
        if (!l || l->value < 0) {
          s.dashes.clear();
          return;
        }
        s.dashes.push_back(ToUser(*l, 0, s.fontSize));
        positive = positive || s.dashes.back() > 0;
      }
      pos = end + 1;
    }
    // A pattern of zeros has no length to advance along the line by, so it counts as solid.
    if (!positive) s.dashes.clear();
  } else if (name == "stroke-dashoffset") {
    if (const auto l = ParseLength(v)) s.dashOffset = ToUser(*l, 0, s.fontSize);
  } else if (name == "font-family") {
    if (!value.empty()) s.fontFamily = FirstFamily(value);
  } else if (name == "font-size") {
    // Relative sizes are measured from the parent, never from s. With a parent of 10, an attribute
    // of 2em followed by a style of 2em gives 20 both times, not 40.
    const double k = FontSizeKeyword(v, parent.fontSize);
    if (k > 0) {
      s.fontSize = k;
    } else if (const auto l = ParseLength(v); l && l->value > 0) {
      s.fontSize = ToUser(*l, parent.fontSize, parent.fontSize);
    }
  } else if (name == "font-weight") {
    // The relative weights step 300 from the parent's and stay within 100 to 900: 400 becomes 700
    // for bolder, and 700 becomes 900. A number must lie in 1 to 1000, which fits int16_t, and
    // loses any fraction.
    if (v == "normal") s.fontWeight = 400;
    else if (v == "bold") s.fontWeight = 700;
    else if (v == "bolder") s.fontWeight = int16_t(std::min(900, parent.fontWeight + 300));
    else if (v == "lighter") s.fontWeight = int16_t(std::max(100, parent.fontWeight - 300));
    else if (const auto n = NumberList(v); n.size() == 1 && n[0] >= 1 && n[0] <= 1000)
      s.fontWeight = int16_t(n[0]);
  } else if (name == "font-style") {
    s.italic = v == "italic" || v == "oblique";
  } else if (name == "text-anchor") {
    if (v == "start") s.anchor = Style::Anchor::Start;
    if (v == "middle") s.anchor = Style::Anchor::Middle;
    if (v == "end") s.anchor = Style::Anchor::End;
  } else if (name == "letter-spacing" || name == "word-spacing") {
    double& spacing = name == "letter-spacing" ? s.letterSpacing : s.wordSpacing;
    if (v == "normal") spacing = 0;
    else if (const auto l = ParseLength(v); l && std::isfinite(l->value))
      spacing = ToUser(*l, 0, s.fontSize);
  } else if (name == "visibility") {
    // Anything but "visible" hides. The value is inherited, yet a child can set itself visible
    // again, so a hidden element's children still have to be visited.
    s.visible = v == "visible";
  } else if (name == "display") {
    s.display = v != "none";
  } else if (name == "opacity" || name == "fill-opacity" || name == "stroke-opacity") {
    size_t pos = 0;
    double o;
    if (!ReadNumber(v, pos, o)) return;
    // ReadNumber leaves pos just after the number, so "50%" stops at the sign and becomes 0.5.
    if (pos < v.size() && v[pos] == '%') o /= 100;
    o = std::clamp(o, 0.0, 1.0);
    if (name == "opacity") s.opacity = o;
    if (name == "fill-opacity") s.fillOpacity = o;
    if (name == "stroke-opacity") s.strokeOpacity = o;
  } else if (name == "clip-path") {
    s.clipPath.clear();
    if (v.rfind("url(", 0) == 0) {
      const size_t close = v.find(')');
      std::string id(Trim(std::string_view(value).substr(4, close == std::string::npos ? std::string::npos : close - 4)));
      if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'')) id = id.substr(1, id.size() - 2);
      // Unlike the paint ids, this one keeps its hash: "url(#Clip)" is stored as "#Clip". An empty
      // reference is stored as "#", to stay distinct from the empty string that means no clip
      // path.
      s.clipPath = id.empty() ? "#" : id;
    } else if (v != "none") {
      ignored.push_back(name);
    }
  } else if (name == "mask" || name == "filter") {
    if (v != "none") ignored.push_back(name);
  }
}

}  // namespace

// Each Apply overwrites what came before, so the order of the calls is the order of precedence,
// weakest first. Moving one of the stages changes which declaration wins.
Style ComputeStyle(const pugi::xml_node& node, const Style& parent,
                   const std::unordered_map<std::string, pugi::xml_node>& ids,
                   std::vector<std::string>& ignored, const StyleSheet* sheet) {
  // Copying the parent is what makes properties inherit. The ones reset next don't inherit: a
  // group's opacity or clip path belongs to the group and must not be applied again by each child.
  Style s = parent;
  s.display = true;
  s.opacity = 1;
  s.clipPath.clear();
  // font-size first: lengths in em depend on it.
  if (const pugi::xml_attribute a = node.attribute("font-size")) Apply("font-size", a.value(), parent, s, ids, ignored);
  for (const pugi::xml_attribute& a : node.attributes()) {
    const std::string name = a.name();
    if (name != "style" && name != "font-size") Apply(name, a.value(), parent, s, ids, ignored);
  }
  const std::vector<const StyleSheet::Rule*> rules =
      sheet != nullptr ? sheet->MatchingRules(node) : std::vector<const StyleSheet::Rule*>{};
  // Rules arrive weakest first, so a later one overwrites an earlier one. Each is read twice,
  // font-size first, so that an em length in the same block is measured by the block's own size
  // wherever it is written.
  auto fromSheet = [&](bool important) {
    for (const StyleSheet::Rule* rule : rules) {
      for (const Declaration& d : *rule->declarations)
        if (d.important == important && d.name == "font-size") Apply(d.name, d.value, parent, s, ids, ignored);
      for (const Declaration& d : *rule->declarations)
        if (d.important == important && d.name != "font-size") Apply(d.name, d.value, parent, s, ids, ignored);
    }
  };
  fromSheet(false);
  for (const Declaration& d : ParseDeclarations(node.attribute("style").as_string()))
    Apply(d.name, d.value, parent, s, ids, ignored);
  // Important sheet declarations come after the style attribute and so beat it: "stroke: red
  // !important" in a sheet wins over style="stroke: blue".
  fromSheet(true);
  return s;
}

// For a paint of kind None this still returns a colour, so callers test the kind before drawing.
COLORREF PaintColour(const Paint& paint, const Style& style) {
  return paint.kind == Paint::Kind::Current ? style.color : paint.colour;
}

}  // namespace stamp::pages::svg
