// The SVG reader's parts: numbers, lengths, colours, transforms and path data (svg_parse_*.cpp),
// the cascade of presentation attributes, style sheets and style declarations (svg_style.cpp,
// svg_stylesheet.cpp), and the renderer that walks the tree and draws on a canvas (svg_render.cpp,
// svg_shapes.cpp, svg_text.cpp and svg_text_layout.cpp for text on paths and glyph by glyph,
// svg_clip.cpp for clip paths, svg_image.cpp).
//
//   XML (pugixml, no entity declarations) ──► <svg> viewport: width, height, viewBox
//        │                                       │ user units to page millimetres
//        ▼                                       ▼
//   elements ── Style (inherited) ── CTM ──► Figures ──► Canvas (fill, stroke decision) ──► DC
//
// Every element is drawn under the context's world transform set to its CTM (user units to page
// millimetres); the base transform takes page millimetres to the piece.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "pages/emf_canvas.h"

namespace stamp::pages {
struct Image;
}

namespace stamp::pages::svg {

// ---- Numbers and lengths (svg_parse_values.cpp) ----

// Reads a number at `pos` (skipping white space and one comma before it); false when none is
// there. Numbers follow the path grammar: sign, digits, fraction, exponent.
bool ReadNumber(std::string_view s, size_t& pos, double& out);
void SkipSeparators(std::string_view s, size_t& pos);   // white space and at most one comma
std::vector<double> NumberList(std::string_view s);      // as many numbers as parse

enum class Unit : uint8_t { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };
struct Length {
  double value = 0;
  Unit unit = Unit::None;
};
std::optional<Length> ParseLength(std::string_view s);
// In user units (1/96 inch per px); `percentOf` is what 100% stands for, `fontSize` what 1em is.
double ToUser(const Length& l, double percentOf, double fontSize);
// In millimetres, for the root's width and height; none for percentages and em.
std::optional<double> ToMm(const Length& l);

// ---- Colours (svg_parse_colour.cpp) ----

// #rgb, #rrggbb, rgb(r, g, b) (numbers or percentages) and the CSS colour names; as COLORREF.
std::optional<COLORREF> ParseColour(std::string_view s);

// ---- Transforms (svg_parse_transform.cpp) ----

// A transform list: matrix, translate, scale, rotate (with a centre), skewX, skewY. Parsing stops
// at the first error, keeping what came before (as the list's grammar asks).
XFORM ParseTransform(std::string_view s);
XFORM Multiply(const XFORM& first, const XFORM& then);   // apply first, then `then`

// ---- Path data (svg_parse_path.cpp) ----

// The figures of path data in user units, curves and arcs flattened within `tolerance`. Data
// after an error is left out, as renderers do.
Figures ParsePathData(std::string_view d, double tolerance);
// The SVG elliptical arc from `from` to `to`, appended to `out` without its first point.
void AppendArc(PointD from, double rx, double ry, double xAxisRotationDeg, bool largeArc,
               bool sweep, PointD to, double tolerance, std::vector<PointD>& out);

// ---- Style (svg_style.cpp) ----

struct Paint {
  enum class Kind : uint8_t { None, Colour, Current };
  Kind kind = Kind::None;
  COLORREF colour = 0;
};

struct Style {
  Paint fill{Paint::Kind::Colour, 0};
  Paint stroke;
  COLORREF color = 0;             // the color property (currentColor)
  bool evenOdd = false;
  double strokeWidth = 1;         // user units
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 4;
  std::vector<double> dashes;     // user units; empty for none
  double dashOffset = 0;
  std::string fontFamily = "DejaVu Sans";
  double fontSize = 16;           // user units
  int16_t fontWeight = 400;
  bool italic = false;
  enum class Anchor : uint8_t { Start, Middle, End } anchor = Anchor::Start;
  double letterSpacing = 0;       // user units added after every character
  double wordSpacing = 0;         // and after every space
  bool visible = true;            // visibility
  bool display = true;            // display: none is not inherited but stops the subtree
  double opacity = 1;             // this element's opacity: 0 draws nothing (not inherited)
  std::string clipPath;           // this element's clip-path reference, "#id" (not inherited)
  double fillOpacity = 1;         // 0 draws no fill; other values are drawn opaque
  double strokeOpacity = 1;
};

// ---- Style sheets (svg_stylesheet.cpp) ----

struct Declaration {
  std::string name;    // lower case
  std::string value;   // without !important
  bool important = false;
};
// "name: value; ..." as a style attribute or a rule's block holds them.
std::vector<Declaration> ParseDeclarations(std::string_view text);

struct AttributeTest {
  std::string name, value;
  char op = '?';   // ? present, = equal, ~ word, | prefix-, ^ starts, $ ends, * contains
};
struct Compound {
  std::string type;   // empty for any
  std::vector<std::string> ids, classes;
  std::vector<AttributeTest> attributes;
  // How this compound relates to the one before it (to its left).
  enum class Combinator : uint8_t { None, Descendant, Child } combinator = Combinator::None;
};
struct Selector {
  using Combinator = Compound::Combinator;
  std::vector<Compound> compounds;   // left to right
  uint32_t specificity = 0;          // ids << 20 | (classes + attributes) << 10 | types
};

// The rules of a document's <style> elements (type text/css or none).
class StyleSheet {
 public:
  struct Rule {
    Selector selector;
    std::shared_ptr<const std::vector<Declaration>> declarations;
    size_t order = 0;
  };
  StyleSheet();
  void Collect(const pugi::xml_node& root);
  void Add(std::string_view css);
  // The rules that apply to the element, weakest first (specificity, then order).
  std::vector<const Rule*> MatchingRules(const pugi::xml_node& node) const;
  size_t size() const { return rules_.size(); }
  int unread() const { return unread_; }            // selectors not read
  bool exhausted() const { return exhausted_; }     // matching stopped at its budget

 private:
  bool CompoundMatches(const Compound& c, const pugi::xml_node& node) const;
  bool Matches(const Selector& s, size_t i, const pugi::xml_node& node) const;
  std::vector<Rule> rules_;
  std::unordered_map<std::string, std::vector<size_t>> byId_, byClass_, byType_;
  std::vector<size_t> universal_;
  int unread_ = 0;
  mutable long budget_;
  mutable bool exhausted_ = false;
};

// The style of `node` given its parent's: presentation attributes, then the rules of the style
// sheet that match (by specificity, then order), then the style attribute's declarations, then
// the sheet's !important declarations. Features read and not kept (gradients, clip paths, masks,
// filters) are noted in `ignored`.
Style ComputeStyle(const pugi::xml_node& node, const Style& parent,
                   const std::unordered_map<std::string, pugi::xml_node>& ids,
                   std::vector<std::string>& ignored, const StyleSheet* sheet = nullptr);
COLORREF PaintColour(const Paint& paint, const Style& style);

// ---- Embedded images (svg_image_types.cpp) ----

// A data: URI's media type (lower case, parameters after it) that the reader decodes: PNG, JPEG.
bool EmbeddedImageType(const std::string& header);

// ---- Rendering (svg_render.cpp and friends) ----

constexpr int kMaxDepth = 256;          // nested elements
constexpr int kMaxUseDepth = 32;        // use within use
constexpr int kMaxClipDepth = 16;       // clip paths clipped by clip paths
constexpr size_t kMaxClipPoints = 200000;   // points of one clip path's outline
constexpr long kMaxElements = 200000;   // elements drawn, use copies included
constexpr long kMaxGlyphs = 100000;     // glyphs placed one by one (text on a path, spacing)
constexpr size_t kMaxTextPathPoints = 4'000'000;   // points of a flattened text path

class Renderer {
 public:
  Renderer(Canvas& canvas, SkippedRecords& skipped);
  // The root element with the transform from its user units to page millimetres.
  void DrawRoot(const pugi::xml_node& root, const XFORM& userToPage);

 private:
  void Element(const pugi::xml_node& node, const Style& parent, const XFORM& ctm, int depth);
  void Children(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth);
  void Use(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth);
  void NestedSvg(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth);
  // svg_shapes.cpp
  void Shape(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
  bool ShapeFigures(const pugi::xml_node& node, const Style& style, Figures& out,
                    std::optional<RectD>& plainRect) const;
  void PaintShape(const Figures& figures, const std::optional<RectD>& plainRect, const Style& style);
  // svg_text.cpp, svg_text_layout.cpp
  void Text(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
  void PlainText(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
  // Text placed glyph by glyph: per-character positions and rotations, spacing, text on a path,
  // stroked text. False when the text needs none of that (PlainText draws it).
  bool GlyphText(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
  // The figures of a textPath's path in the text's user units; empty when there is none.
  Figures TextPathFigures(const pugi::xml_node& textPath, const Style& style);
  // svg_clip.cpp: the element's clip path set on the context (SaveDC first); false when the
  // clip leaves nothing to draw.
  bool ApplyClipPath(const pugi::xml_node& node, const Style& style, const XFORM& ctm, int depth);
  bool ClipAreas(const pugi::xml_node& clipPath, const pugi::xml_node& element, const Style& style,
                 const XFORM& ctm, std::vector<host::dc::DeviceContext::ClipArea>& out);
  // svg_image.cpp
  void Image(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
  std::map<std::string_view, std::shared_ptr<const pages::Image>> images_;   // by their data
  int64_t imagePixels_ = 0;

  bool SetTransform(const XFORM& ctm);
  double Attr(const pugi::xml_node& node, const char* name, double percentOf, double fontSize,
              double fallback = 0) const;
  void Skip(const std::string& what) { skipped_.Add(what); }

  Canvas& canvas_;
  SkippedRecords& skipped_;
  std::unordered_map<std::string, pugi::xml_node> ids_;
  StyleSheet sheet_;
  std::vector<pugi::xml_node> useStack_;   // use elements being drawn, for cycles
  long elements_ = 0;
  long glyphs_ = 0;                        // glyphs placed one by one, for the bound below
  double viewportW_ = 0, viewportH_ = 0;   // for percentages, of the nearest viewport
};

// The embedded pictures' pixels together (each distinct picture once) within the page's budget;
// false with the error (svg_image.cpp).
bool CheckImageBudget(const pugi::xml_node& root, std::string& error);

// ---- The document (svg_document.cpp) ----

struct Document {
  pugi::xml_document xml;
  pugi::xml_node root;
  PageFrame frame;
  XFORM userToPage;   // root user units to page millimetres
};
// Parses and checks the document and works out its page; false with the error.
bool LoadDocument(const std::vector<uint8_t>& bytes, Document& doc, std::string& error);
// The viewBox and preserveAspectRatio of an element mapped onto a viewport of w x h (in the
// parent's units): the transform from the element's user units to the viewport's.
XFORM ViewBoxTransform(const pugi::xml_node& node, double w, double h);
// The node after node in document order among root and its descendants; empty after the last.
// Walks without recursion (a document may nest without bound):
//   for (pugi::xml_node n = root; n; n = NextInDocument(n, root)) ...
pugi::xml_node NextInDocument(pugi::xml_node node, const pugi::xml_node& root);

}  // namespace stamp::pages::svg
