// The metafile player: the graphics state of a recorded page (EMF or WMF) and the drawing calls
// its records stand for, played on a canvas. The EMF and WMF readers decode records into these
// calls; everything a record means beyond its bytes lives here, once for both formats.
//
//   record ──► decoder (emf_record_*.cpp, wmf_record_*.cpp) ──► MetafilePlayer ──► Canvas ──► DC
//
// Coordinates: the player hands the context logical coordinates; the context's page transform
// (window and viewport, which the player sets from its own mapping state) takes them to
// "reference" units: an EMF's reference-device pixels, a WMF's placeable units. The base
// transform, set once, takes reference units to the piece. The player keeps the mapping modes
// itself, because a metafile's fixed modes are measured on its reference device, not on ours.
//
// State that SaveDC keeps lives in PlayerState and is stacked here, in step with the context's
// own stack; the nesting is bounded (kMaxSaveDepth) and saves beyond it are refused and counted,
// their RestoreDC then matched without effect.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pages/emf_canvas.h"

namespace stamp::pages {

constexpr int kMaxSaveDepth = 1024;
// Object tables grow on demand up to this many slots.
constexpr uint32_t kMaxObjects = 65536;

struct MetaPen {
  bool null = false;
  Stroke stroke;
};
struct MetaBrush {
  host::dc::Brush brush;   // hollow for a null brush
};
struct MetaFont {
  host::dc::Font font;
};
// Palettes, colour spaces: they take a slot and draw nothing.
struct MetaOther {};
// A region (of a WMF): its rectangles, for selecting it as the clip.
struct MetaRegion {
  std::vector<RectD> rects;
};
using MetaObject = std::variant<std::monostate, MetaPen, MetaBrush, MetaFont, MetaOther, MetaRegion>;

enum class StockObject : uint8_t {
  WhiteBrush, LtGrayBrush, GrayBrush, DkGrayBrush, BlackBrush, NullBrush, WhitePen, BlackPen,
  NullPen, DefaultFont, Palette
};

struct Mapping {
  int mode = host::dc::MM_TEXT;
  PointD windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
};

struct PlayerState {
  Mapping mapping;
  MetaPen pen;
  MetaBrush brush;
  MetaFont font;
  bool winding = false;        // poly fill mode
  bool clockwise = false;      // arc direction
  double miterLimit = 10;
  PointD position{0, 0};       // logical
  uint16_t textAlign = 0;
};

struct PlayerSetup {
  // Reference units per page millimetre on each axis (EMF: reference-device pixels; WMF:
  // placeable units), and the page's top-left corner in reference units.
  double unitsPerMmX = 1, unitsPerMmY = 1;
  PointD origin{0, 0};
  // WMF: fixed mapping modes do not apply (the placeable box decides the scale); only isotropic
  // and anisotropic mapping take effect.
  bool fixedModes = true;
  Mapping initial;
};

class MetafilePlayer {
 public:
  MetafilePlayer(Canvas& canvas, const PlayerSetup& setup, SkippedRecords& skipped);

  Canvas& canvas() { return canvas_; }
  host::dc::DeviceContext& dc() { return canvas_.dc(); }
  SkippedRecords& skipped() { return skipped_; }
  PlayerState& state() { return state_; }

  // ---- State (emf_player_state.cpp) ----
  void SaveDC();
  void RestoreDC(int level);
  void SetMapMode(int mode);
  void SetWindowOrg(PointD p);
  void SetWindowExt(PointD e);
  void SetViewportOrg(PointD p);
  void SetViewportExt(PointD e);
  void OffsetWindowOrg(PointD d);
  void OffsetViewportOrg(PointD d);
  void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
  void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
  void SetWorldTransform(const XFORM& m);
  void ModifyWorldTransform(const XFORM& m, int mode);
  // Logical units to reference units (world transform and page transform).
  XFORM LogicalToReference() const;
  // A rectangle in reference units (device units of a region or of SetDIBitsToDevice) as the
  // logical rectangle around it.
  RectD ReferenceToLogical(const RectD& r) const;
  void IntersectClip(const RectD& logical);
  void SelectClip(const RectD* logical);   // null: no clip
  // The clip's part inside the rectangles' union (replace: instead of the clip), or outside one
  // rectangle (emf_player_clip.cpp).
  void ClipToRects(const std::vector<RectD>& rects, bool replace);
  void ExcludeClip(const RectD& logical);
  // Text inside a path: the glyphs' outlines added to it (emf_player_text_path.cpp); false when
  // the font cannot be had.
  bool TextToPath(PointD reference, const std::string& text, const std::vector<double>& advances);
  // The region object at `index` as the clip; false when there is no region there.
  bool SelectClipRegion(uint32_t index);
  void SetPolyFillMode(int mode);
  void SetArcDirection(bool clockwise);
  void SetMiterLimit(double limit);
  void SetTextAlign(uint16_t align);

  // ---- Objects (emf_player_objects.cpp) ----
  // Stores an object in slot `index` (EMF) or in the lowest free slot (WMF, index < 0).
  bool Store(int64_t index, MetaObject object);
  void Select(uint32_t index);
  void SelectStock(StockObject which);
  void Delete(uint32_t index);
  // The brush in a slot (FILLRGN names its brush); null when the slot holds none.
  host::dc::Brush ObjectBrush(uint32_t index) const;
  static MetaPen MakePen(uint32_t style, double width, COLORREF colour, bool geometric,
                         const std::vector<double>& userStyle);
  static host::dc::Brush MakeBrush(uint32_t style, COLORREF colour, uint32_t hatch);
  static MetaFont MakeFont(int32_t height, int32_t width, int32_t escapement, int32_t weight,
                           bool italic, bool underline, bool strikeOut, const std::string& face);

  // ---- Drawing (emf_player_draw.cpp) ----
  void MoveTo(PointD p);
  void LineTo(PointD p);
  void Polyline(const std::vector<PointD>& points);
  void PolylineTo(const std::vector<PointD>& points);
  void PolyBezier(const std::vector<PointD>& points);     // 1 + 3n points
  void PolyBezierTo(const std::vector<PointD>& points);   // 3n points
  void PolyDraw(const std::vector<PointD>& points, const std::vector<uint8_t>& types);
  void Polygon(const std::vector<PointD>& points);
  void PolyPolygon(const std::vector<std::vector<PointD>>& polygons);
  void PolyPolyline(const std::vector<std::vector<PointD>>& lines);
  void Rectangle(const RectD& rect);
  void RoundRect(const RectD& rect, double cornerWidth, double cornerHeight);
  void Ellipse(const RectD& rect);
  void Arc(const RectD& box, PointD start, PointD end);
  void ArcTo(const RectD& box, PointD start, PointD end);
  void AngleArc(PointD centre, double radius, double startDegrees, double sweepDegrees);
  void Pie(const RectD& box, PointD start, PointD end);
  void Chord(const RectD& box, PointD start, PointD end);
  void SetPixel(PointD p, COLORREF colour);
  // Rectangles in logical units filled with a brush (regions, PatBlt with PATCOPY).
  void FillRects(const std::vector<RectD>& rects, const host::dc::Brush& brush);

  void BeginPath();
  void EndPath();
  void CloseFigure();
  void AbortPath();
  void FlattenPath() {}
  void WidenPath();
  void StrokePath();
  void FillPath();
  void StrokeAndFillPath();
  void SelectClipPath(int mode);
  bool InPath() const { return building_.has_value(); }

  // ---- Text and images (emf_player_text.cpp, emf_player_images.cpp) ----
  // Text in Windows-1252 at the reference point; advances in logical units (empty: the font's).
  void Text(PointD reference, const std::string& text, uint32_t options, const RectD* rect,
            const std::vector<double>& advances);
  // A device-independent bitmap (header with colour table, bits) stretched to the logical
  // rectangle from its source rectangle; bad bitmaps are refused by the context.
  void StretchDib(const RectD& dest, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                  const host::dc::Dib& dib, uint32_t rop);
  // A raster operation without source, with the selected brush.
  void PatBlt(const RectD& dest, uint32_t rop);
  // A pattern brush from a DIB; null when the bitmap cannot be read.
  static host::dc::Brush PatternBrush(const host::dc::DibData& dib);

 private:
  void ApplyMapping();
  Mapping Effective(const Mapping& m) const;
  double Tolerance() const { return canvas_.Tolerance(); }
  // Arc points of a box from radial start to radial end in the current arc direction.
  void ArcPoints(const RectD& box, PointD start, PointD end, std::vector<PointD>& out,
                 bool includeFirst) const;
  void StrokeOrAdd(Figures figures);   // outside a path: stroke; inside: add to the path
  void ClosedShape(Figures outline, const std::function<void()>& fillCall);
  Figure& PathFigureFrom(PointD start);
  Figures TakePath();

  Canvas& canvas_;
  PlayerSetup setup_;
  SkippedRecords& skipped_;
  PlayerState state_;
  std::vector<PlayerState> saved_;
  int refusedSaves_ = 0;
  std::vector<MetaObject> objects_;
  std::optional<Figures> building_;   // between BeginPath and EndPath
  std::optional<Figures> path_;       // after EndPath, until used
};

}  // namespace stamp::pages
