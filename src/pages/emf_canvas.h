// The drawing layer under the EMF, WMF and SVG readers: figures in logical coordinates, the
// stroke decision, and the calls on the device context that carry them to the driver.
//
//   reader (records, elements) ──► Figures + Stroke / Brush ──► Canvas ──► DeviceContext
//                                                                 │
//         stroke a cut? ── yes ─► Polyline / Rectangle with a cosmetic pen (OUTPUT captures lines)
//                         └ no ─► dashes, outline of the stroke (WidenFigures), filled with a
//                                 solid brush of the pen's colour and the null pen (raster)
//
// Every line that reaches the driver as a line is cut, so the readers never hand a shape's
// outline to the context with a pen they do not mean to cut: fills go with the null pen,
// strokes that stay standing go as filled outlines. A cut is drawn with a pen of width 0, which
// the driver always takes, whatever the stroke's width in the file.
//
// The metafile model (pens with caps, joins and dashes; brushes; paths of figures) is the common
// ground: WMF records and SVG elements are played as the same kind of drawing.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "platform/gdi/dc/dc.h"
#include "pages/pages.h"

namespace stamp::pages {

using host::COLORREF;
using host::dc::PointD;
using host::dc::RectD;
using host::dc::XFORM;

// ---- What becomes a cut ----

// --cuts hairlines|all|none|#RRGGBB
struct CutRule {
  enum class Kind : uint8_t { Hairlines, All, None, Colour };
  Kind kind = Kind::Hairlines;
  COLORREF colour = 0;   // Colour: 0x00BBGGRR
};
// A stroke no wider than this on the piece is a hairline.
constexpr double kHairlineMm = 0.1;
bool ParseCutRule(const std::string& text, CutRule& out, std::string& error);

// ---- Geometry (emf_geometry.cpp) ----

struct Figure {
  std::vector<PointD> points;
  bool closed = false;
};
using Figures = std::vector<Figure>;

// Appends the points after p0 of a cubic Bezier curve, within `tolerance` of it.
void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, double tolerance,
                  std::vector<PointD>& out);
void FlattenQuadratic(PointD p0, PointD p1, PointD p2, double tolerance, std::vector<PointD>& out);
// The points c + ux cos t + uy sin t for t from t0 over `sweep` (radians, either sign), within
// `tolerance`; the point at t0 only when includeFirst.
void FlattenArc(PointD centre, PointD ux, PointD uy, double t0, double sweep, double tolerance,
                std::vector<PointD>& out, bool includeFirst);
// Arcs of a metafile: the ellipse inscribed in `box`, angles counter-clockwise as the page shows
// them with y growing downward (t = 0 points right, t = pi/2 points up).
double RadialAngle(const RectD& box, PointD radial);
void BoxArc(const RectD& box, double t0, double sweep, double tolerance, std::vector<PointD>& out,
            bool includeFirst);

// A 2 x 3 transform's inverse; false when it has none.
bool InvertTransform(const XFORM& m, XFORM& out);
PointD Transform(const XFORM& m, PointD p);
bool AllFinite(const Figures& figures);

// ---- Strokes (emf_stroke.cpp, emf_dash.cpp) ----

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

struct StrokeShape {
  double width = 0;          // logical units
  LineCap cap = LineCap::Round;
  LineJoin join = LineJoin::Round;
  double miterLimit = 10;    // miter length over width
};

// The figures cut into dashes: `pattern` alternates on and off lengths (an odd count is taken
// twice), starting `offset` into it. A pattern with no positive length leaves the figures whole.
// Dashes are open figures; a dash of no length is a figure of one point (it draws as its caps).
// Patterns that would cut more than kMaxDashes pieces leave the figures whole.
constexpr size_t kMaxDashes = 20000;
Figures ApplyDashes(const Figures& figures, const std::vector<double>& pattern, double offset);

// The outline of a wide stroke: one contour per segment, join and cap, all turning the same way,
// so that their union under the winding rule is the stroked area. Curves of round joins and caps
// stay within `tolerance`.
Figures WidenFigures(const Figures& figures, const StrokeShape& shape, double tolerance);

// ---- The canvas (emf_canvas.cpp) ----

struct Stroke {
  COLORREF colour = 0;
  StrokeShape shape;
  // A cosmetic pen is one device pixel wide whatever the transform (width 0 in a metafile).
  bool cosmetic = false;
  // Dashes in logical units (geometric pens, SVG); empty for a solid stroke.
  std::vector<double> dashes;
  double dashOffset = 0;
  // The style a cut keeps for the driver: PS_SOLID, or a cosmetic pen's PS_DASH ... PS_DASHDOTDOT.
  uint16_t cutStyle = host::PS_SOLID;
};

// What a canvas handed on, for the readers' own checks and the tests.
struct CanvasCounts {
  int cutFigures = 0;      // polylines and rectangles drawn as cuts
  int widenedStrokes = 0;  // strokes drawn as filled outlines
  int fills = 0;           // fills of shapes and figures
  int droppedCuts = 0;     // cuts beyond kMaxCutFigures, not drawn
};

// A page cuts at most this many figures: the driver orders figures in time that grows with the
// square of their count, and a stamp has a few hundred. Cuts that lie wholly off the piece are
// not drawn at all (they could not be cut), so they do not count.
constexpr int kMaxCutFigures = 20000;

class Canvas {
 public:
  Canvas(host::dc::DeviceContext& dc, const CutRule& cuts);

  host::dc::DeviceContext& dc() { return dc_; }
  const CanvasCounts& counts() const { return counts_; }

  // Device pixels per logical unit at the current transform (the square root of the
  // determinant), and the logical length of a quarter device pixel: how finely curves are
  // flattened.
  double DeviceScale() const;
  double Tolerance() const;
  // The stroke's width on the piece in device pixels (at least one for a cosmetic pen).
  double DeviceWidth(const Stroke& stroke) const;
  bool Cuts(const Stroke& stroke) const;

  // The interior of the figures (open ones closed), with the null pen.
  void Fill(const Figures& figures, const host::dc::Brush& brush, bool winding);
  // A shape call of the context (Ellipse, Rectangle, Pie ...) made with the brush and the null
  // pen, so that the driver keeps it the shape it is.
  void FillWith(const host::dc::Brush& brush, const std::function<void()>& call);
  // The figures as a stroke: cut lines, or their filled outline.
  void StrokeFigures(const Figures& figures, const Stroke& stroke);
  // A rectangle's outline: a cut goes to the driver as a rectangle while the transform keeps
  // the axes; otherwise as StrokeFigures of its four corners.
  void StrokeRectangle(const RectD& rect, const Stroke& stroke);
  // Selects the brush (and the null pen) for a call that paints with it (PatBlt).
  void SelectBrush(const host::dc::Brush& brush);
  // Bitmaps as the image rule engraves them (each converted once).
  void SetImageRule(const ImageRule& rule) { images_ = rule; }
  host::dc::Dib Picture(const host::dc::Dib& dib);

 private:
  void Cut(const Figures& figures, const Stroke& stroke);
  void Widen(const Figures& figures, const Stroke& stroke);

  host::dc::DeviceContext& dc_;
  CutRule cuts_;
  CanvasCounts counts_;
  ImageRule images_;
  std::vector<std::pair<host::dc::Dib, host::dc::Dib>> pictures_;   // converted, by source
};

// ---- Text (emf_charset.cpp) ----

// UTF-16 (little-endian code units) and UTF-8 to the Windows-1252 bytes of the context's text
// calls. A character the code page lacks becomes '?', so a text keeps its length and its
// advances; bytes that are no UTF-8 count as one such character each.
std::string Utf16ToWindows1252(const std::u16string& text);
std::string Utf8ToWindows1252(const std::string& text);

// ---- Placing a page on the piece (emf_place.cpp) ----

// A vector page's own size, from its header (EMF frame, WMF placeable box) or its width and
// height (SVG).
struct PageFrame {
  double widthMm = 0, heightMm = 0;
};

// A page larger than the piece is an error that names both sizes, unless it is fitted to the
// piece. Errors have no prefix.
bool CheckPageFits(const host::dc::DeviceContext& dc, const PageFrame& frame, bool fit,
                   std::string& error);
// Page millimetres (origin at the page's top-left corner, y downward) to device pixels: the page
// at its physical size at the piece's top-left corner, then `base`, the host's transform of the
// whole page (fit, mirror).
XFORM PageToDevice(const host::dc::DeviceContext& dc, const XFORM& base);

// The options of a vector page reader.
struct VectorPageOptions {
  CutRule cuts;
  ImageRule images;                   // how bitmaps become black and white
  bool fit = false;                   // the host scales the page to the piece: no size check
  std::string name = "PAGE";          // how messages name the page
  std::ostream* warnings = nullptr;   // where the list of skipped records goes; null: stderr
};

// What a vector page reader drew.
struct VectorPageResult {
  PageFrame frame;
  CanvasCounts counts;
  int skipped = 0;           // records not played
  std::string skippedLine;   // the line written to the warnings, without "stamp: "
};

// ---- A vector page for the host (emf_vector_page.cpp) ----

enum class VectorKind : uint8_t { Emf, Wmf, Svg };

// An EMF, WMF or SVG page read and checked once, drawn as often as the host asks (--fit draws a
// page once to measure it, then again scaled).
class VectorPage {
 public:
  // Reads the page and checks its structure, and that it fits the piece unless options.fit;
  // null with the error (no prefix).
  static std::unique_ptr<VectorPage> Read(const host::dc::DeviceContext& dc, VectorKind kind,
                                          std::vector<uint8_t> bytes, const VectorPageOptions& options,
                                          std::string& error);
  // Draws the page placed by PageToDevice(dc, base). What was skipped is listed on the first
  // drawing only. Read made the checks that could fail; should drawing still fail, the reason is
  // written to the warnings.
  void Draw(host::dc::DeviceContext& dc, const XFORM& base);
  const VectorPageResult& result() const { return result_; }
  const PageFrame& frame() const { return frame_; }

 private:
  VectorPage() = default;
  VectorKind kind_ = VectorKind::Emf;
  std::vector<uint8_t> bytes_;
  VectorPageOptions options_;
  PageFrame frame_;
  VectorPageResult result_;
  int drawings_ = 0;
};

// Records a reader could not play, counted by name and listed once:
// "stamp: PAGE: skipped 4 records: EMR_X (3), EMR_Y (1)".
class SkippedRecords {
 public:
  // `noun` names what was skipped, singular ("record"; an SVG reader skips "part"s).
  explicit SkippedRecords(std::string noun = "record") : noun_(std::move(noun)) {}
  void Add(const std::string& name, int count = 1);
  bool empty() const { return names_.empty(); }
  int total() const;
  // The line without "stamp: " and without a newline; empty when nothing was skipped.
  std::string Line(const std::string& page) const;

 private:
  std::string noun_;
  std::vector<std::pair<std::string, int>> names_;   // in order of first appearance
};

// Keeps the context's drawing state (SaveDC) while a page is played and restores it after, so the
// host draws its own frames in the state it left.
class KeepDcState {
 public:
  explicit KeepDcState(host::dc::DeviceContext& dc) : dc_(dc), level_(dc.SaveDC()) {}
  // To the level saved, also past saves a page left open.
  ~KeepDcState() { dc_.RestoreDC(level_); }
  KeepDcState(const KeepDcState&) = delete;
  KeepDcState& operator=(const KeepDcState&) = delete;

 private:
  host::dc::DeviceContext& dc_;
  int level_;
};

// Writes the skipped records' line (once, when there are any) and notes it in the result.
void ReportSkipped(const SkippedRecords& skipped, const VectorPageOptions& options,
                   VectorPageResult& result);

}  // namespace stamp::pages
