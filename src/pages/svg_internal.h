// The SVG reader's parts: numbers, lengths, colours, transforms and path data (svg_parse_*.cpp),
// the cascade of presentation attributes and style declarations (svg_style.cpp), and the renderer
// that walks the tree and draws on a canvas (svg_render.cpp, svg_shapes.cpp, svg_text.cpp,
// svg_image.cpp).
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
  bool visible = true;            // visibility
  bool display = true;            // display: none is not inherited but stops the subtree
  double opacity = 1;             // this element's opacity: 0 draws nothing (not inherited)
  double fillOpacity = 1;         // 0 draws no fill; other values are drawn opaque
  double strokeOpacity = 1;
};

// The style of `node` given its parent's: presentation attributes, then the style attribute's
// declarations, which win. Features read and not kept (gradients, clip paths, masks, filters)
// are noted in `ignored`.
Style ComputeStyle(const pugi::xml_node& node, const Style& parent,
                   const std::unordered_map<std::string, pugi::xml_node>& ids,
                   std::vector<std::string>& ignored);
COLORREF PaintColour(const Paint& paint, const Style& style);

// ---- Rendering (svg_render.cpp and friends) ----

constexpr int kMaxDepth = 256;          // nested elements
constexpr int kMaxUseDepth = 32;        // use within use
constexpr long kMaxElements = 200000;   // elements drawn, use copies included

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
  // svg_text.cpp
  void Text(const pugi::xml_node& node, const Style& style, const XFORM& ctm);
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
  std::vector<pugi::xml_node> useStack_;   // use elements being drawn, for cycles
  long elements_ = 0;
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

}  // namespace stamp::pages::svg
