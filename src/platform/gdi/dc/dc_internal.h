// The device context's private surface: the page list's records, the drawing state, and the
// helpers that the recording files (record_*.cpp) and the replay files (emit_*.cpp) share.
//
//   recording:  logical call ──► Transform ──► Record{state, objects, data, bounds} ──► page list
//   replay:     band ──► records that meet it ──► Emit* ──► entry points of the driver
//                                                   │ not announced, or answered -1
//                                                   ▼
//                                    scanlines (EmitFill) or off-screen bitmap (Offscreen*)
//
// Records hold device pixels only; nothing of the logical state is needed at replay. Pens are kept
// as LOGPENs whose width is already in device pixels; fonts as LOGFONTs of device height and
// escapement; brushes by reference (a pattern brush owns its bitmap).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/types.h"
#include "platform/gdi/dc/dc.h"

namespace host::dc {

struct IPoint {
  int32_t x = 0, y = 0;
  bool operator==(const IPoint&) const = default;
};

// Rounds to the nearest pixel (halves up) and keeps the result in the signed 16-bit range the
// driver's points have.
int32_t RoundCoord(double v);
IPoint RoundPoint(PointD p);
Box PointsBox(const std::vector<IPoint>& points);
// The rows of a and b meet (columns aside): how figures are culled, whose points may lie beside
// the page and are still the driver's to keep.
inline bool RowsMeet(const Box& a, const Box& b) {
  return !a.Empty() && !b.Empty() && a.top < b.bottom && b.top < a.bottom;
}     // half-open, so a point covers its pixel
Box Widen(const Box& box, int32_t margin);
RECT ToRect(const Box& box);                          // clamped to 16 bits
Box ToBox(const RECT& rect);

// ---- Transforms ----
PointD Apply(const XFORM& m, PointD p);
double Determinant(const XFORM& m);
bool Invert(const XFORM& m, XFORM& out);
// Axes stay axes (scaling and flips only, no rotation or shear).
bool KeepsAxes(const XFORM& m);
// A logical rectangle as a device box: its corners transformed and put in order, the pixels from
// the smaller edge up to (not including) the larger one, as polygons with those corners fill.
Box RegionBox(const XFORM& m, const RectD& rect);

// ---- Clip shapes (clip_region.cpp) ----

// A shape the clip holds to: the union of parts, each closed contours in device pixels under a
// fill rule, or everything outside that union (exclude). The clip is where all of a state's shapes hold.
struct ClipPart {
  std::vector<std::vector<PointD>> contours;
  bool winding = false;
};
struct ClipShape {
  std::vector<ClipPart> parts;   // their union
  bool exclude = false;
};
using ClipShapeRef = std::shared_ptr<const ClipShape>;
// The clip shapes as pixels: disjoint boxes, in order of their tops.
struct ClipMask {
  std::vector<Box> boxes;
};
// A clip of more boxes than this is kept as its bounds only.
constexpr size_t kMaxClipBoxes = 2'000'000;
// Boxes of a mask are at most this many rows high, so the boxes meeting a band are found by
// their tops.
constexpr int32_t kMaxBoxHeight = 64;

// ---- Drawing state ----

// The part of the state that a record carries to the replay.
struct RecordState {
  int16_t rop2 = R2_COPYPEN;
  int16_t bkMode = OPAQUE;
  COLORREF bkColour = 0x00FFFFFF;
  COLORREF textColour = 0;
  bool clipped = false;
  Box clip;   // device pixels, when clipped
  std::shared_ptr<const ClipMask> mask;   // the clip shapes within clip, when there are any
};

// The whole state SaveDC keeps.
struct DcState {
  int mapMode = MM_TEXT;
  PointD windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
  XFORM world;
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColour = 0x00FFFFFF;
  COLORREF textColour = 0;
  uint16_t textAlign = TA_LEFT | TA_TOP;
  int fillMode = ALTERNATE;
  bool clipped = false;
  Box clip;
  std::vector<ClipShapeRef> shapes;       // clip shapes, all of which hold
  std::shared_ptr<const ClipMask> mask;   // their pixels within clip
  Pen pen;
  Brush brush;
  Font font;
  PointD position{0, 0};   // logical
};

// ---- Records ----

enum class ShapeKind : uint8_t { Rect, Ellipse, Arc, Pie, Chord, Polygons };

// A polyline: OS_POLYLINE when the driver takes lines, else a stroke drawn by simpler means.
struct LinesData {
  std::vector<IPoint> points;
};

struct ShapeData {
  ShapeKind kind = ShapeKind::Polygons;
  Box box;                        // Rect, Ellipse, Arc, Pie, Chord: the region
  IPoint corner0, corner1;        // Rect: the two corners as given, for OS_RECTANGLE
  IPoint start, end;              // Arc, Pie, Chord: radial points, counter-clockwise on the device
  // Polygons: the contours. Other kinds: the flattened outline (closed except for Arc), which the
  // fallbacks draw when the driver does not take the shape as it is.
  std::vector<std::vector<IPoint>> contours;
  bool winding = false;
  bool fill = false;              // has an interior drawn with the brush
  bool stroke = false;            // has an outline drawn with the pen
};

struct TextData {
  std::string text;               // Windows-1252
  std::vector<int16_t> widths;    // device advances; empty for the font's own
  uint16_t options = 0;
  LOGFONT font{};                 // device height and escapement
  IPoint origin;                  // top-left of the character cell
  bool hasRect = false;
  Box rect;                       // ETO_OPAQUE / ETO_CLIPPED rectangle
  // Mirrored text is drawn off-screen in an unmirrored frame and turned over: device x = mirrorA -
  // frame x. origin, rect and the record's bounds in `frame` are in that frame.
  bool mirrored = false;
  int32_t mirrorA = 0;
  Box frame;
  // Horizontal text that reaches past the page: each character's device advance and how far a
  // glyph may reach beyond it, so a band is sent only the characters that can meet it.
  std::vector<int32_t> advances;
  int32_t reach = 0;
};

struct PixelData {
  IPoint point;
  COLORREF colour = 0;
};

// PatBlt (no source) and BitBlt from a memory bitmap already scaled and turned to the destination.
struct BltData {
  Box dest;
  BitmapRef source;
  int32_t srcX = 0, srcY = 0;
  uint32_t rop = SRCCOPY;
};

// StretchDIBits or SetDIBitsToDevice of a DIB turned to the destination's axes.
struct DibRecordData {
  Box dest;
  int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
  Dib dib;
  uint32_t rop = SRCCOPY;
  bool toDevice = false;          // SetDIBitsToDevice
  uint16_t firstScan = 0, scanCount = 0;
};

// A bitmap under rotation or shear: a one-bit source mapped through the inverse transform.
struct ImageData {
  BitmapRef source;               // grey already thresholded / dithered
  XFORM deviceToSource;           // pixel centre of the device to source pixel coordinates
  uint32_t rop = SRCCOPY;
};

using RecordData =
    std::variant<LinesData, ShapeData, TextData, PixelData, BltData, DibRecordData, ImageData>;

struct Record {
  RecordState state;
  LOGPEN pen{PS_NULL, {0, 0}, 0};   // device width
  Brush brush;                       // null: no interior
  RecordData data;
  Box points;   // bounds of the points alone: how lines and rectangles are culled
  Box draw;     // everything the record may touch: how the rest is culled
  Box visual;   // what it draws, as closely as known: the page's drawing bounds
};

// ---- Path ----
struct PathFigure {
  std::vector<PointD> points;   // device pixels, before rounding
  bool closed = false;
};

// ---- Geometry (flatten.cpp, scan.cpp) ----

// Device control points of a cubic Bezier curve flattened to within a quarter pixel; appends the
// points after the first.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, std::vector<PointD>& out);
// The arc of the ellipse in `rect` from angle a0 sweeping by `sweep` (radians, counter-clockwise
// on a y-down page), as logical points.
void ArcPoints(const XFORM& toDevice, const RectD& rect, double a0, double sweep,
               std::vector<PointD>& out, bool includeFirst);
// The angle of a radial point of the ellipse in rect (counter-clockwise on a y-down page).
double RadialAngle(const RectD& rect, PointD p);
// Closed outline of a device ellipse box (pixel edges), for the fallbacks.
std::vector<IPoint> EllipseOutline(const Box& box);
// Outlines of a wide stroke with round joins and caps: one contour per segment (or a circle for a
// single point), all turning the same way, so that their winding union is the stroke.
std::vector<std::vector<IPoint>> StrokeOutlines(const std::vector<IPoint>& points, bool closed,
                                                double width);

struct Span {
  int32_t y, x0, x1;   // pixels x0 .. x1 - 1
};
// Pixels whose centres are inside the contours (closed implicitly), rows of the box only.
void ContourSpans(const std::vector<std::vector<IPoint>>& contours, bool winding, const Box& box,
                  std::vector<Span>& out);
void EllipseSpans(const Box& ellipse, const Box& box, std::vector<Span>& out);
void BoxSpans(const Box& rect, const Box& box, std::vector<Span>& out);

// ---- DIBs (dib_codec.cpp) ----

struct DibLayout {
  int32_t width = 0, height = 0;  // height positive
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t colours = 0;           // entries of the colour table
  uint32_t stride = 0;            // bytes per row (BI_RGB)
};
// Checks a header against its sizes; false with a reason.
bool ReadDibLayout(const DibData& dib, DibLayout& out, std::string& error);
// The grey (5 red + 9 green + 2 blue) / 16 of every pixel, rows from the top; RLE decoded. Pixels
// an RLE bitmap leaves out are white. False when the bits do not hold what the header says.
struct GreyImage {
  int32_t width = 0, height = 0;
  bool oneBit = false;            // one bit per pixel: only grey 0 draws black
  std::vector<uint8_t> grey;      // width * height
  uint8_t At(int32_t x, int32_t yFromTop) const { return grey[size_t(yFromTop) * width + x]; }
};
bool DecodeDib(const DibData& dib, GreyImage& out, std::string& error);
// The DIB as the driver reads it: bottom-up, 1, 4, 8 or 24 bits per pixel, turned over in x and/or
// y. A bitmap that needs none of that is returned as it is (RLE included); one that needs turning
// is decoded first (RLE to 8 bits, 16 and 32 bits to 24). Null with a reason when it cannot be read.
Dib NormalizeDib(const Dib& dib, bool flipX, bool flipY, std::string& error);
// The driver's pixel rule: black for grey 0 (the only black of one-bit bitmaps); white for 255;
// otherwise black where the 8 x 8 threshold at (x, y) is above the grey.
bool GreyIsBlack(uint8_t grey, bool oneBit, int32_t x, int32_t y);

// ---- Replay (emit_*.cpp, offscreen.cpp, realize.cpp) ----

// Physical objects realised through REALIZEOBJECT for one destination, kept at stable addresses
// until Release. Deleted with the negative style.
class Realizer {
 public:
  // device: the driver's record, or a host memory bitmap header
  explicit Realizer(void* device) : device_(device) {}
  ~Realizer();
  Realizer(const Realizer&) = delete;
  Realizer& operator=(const Realizer&) = delete;
  // Null when the object was refused (a pen too wide for the device) or memory ran out; failed
  // then tells which.
  const void* Pen(const LOGPEN& pen);
  const void* Brush(const BrushObject& brush);
  const void* Font(const LOGFONT& font);
  PCOLOR Colour(COLORREF colour);
  bool failed() const { return failed_; }
  // The last call ran out of memory (rather than the object being refused).
  bool lastFailed() const { return lastFailed_; }
  void Release();

 private:
  struct Block {
    int16_t style;
    HANDLE16 handle;
    void* data;
    bool realized;
  };
  const void* Realize(int16_t style, const void* logical, const std::string& key);
  void* device_;
  std::map<std::string, Block> blocks_;
  std::map<COLORREF, PCOLOR> colours_;
  bool failed_ = false;
  bool lastFailed_ = false;
};

struct Caps {
  int16_t curves = 0, lines = 0, polygonals = 0;
  bool Polyline(const LOGPEN& pen) const;
  bool Rectangle(const LOGPEN& pen) const;
  bool Polygon(const LOGPEN& pen) const;
  bool Scanlines() const { return (polygonals & PC_SCANLINE) != 0; }
  bool Ellipse(const LOGPEN& pen, bool circle) const;
  bool ArcLike(int16_t bit, const LOGPEN& pen) const;
};

// What one band's replay needs.
struct BandContext {
  void* device = nullptr;
  Box band;
  int32_t pageWidth = 0;
  Caps caps;
  Realizer* objects = nullptr;         // for the device
  Realizer* memoryObjects = nullptr;   // for off-screen memory bitmaps
  PageSummary* summary = nullptr;
  std::string* error = nullptr;
  bool failed = false;   // memory ran out; the page is not complete
  bool inPiece = false;  // a record of clip shapes is being drawn one box of its mask at a time
  Box piece;
  std::map<const DibData*, GreyImage>* greyCache = nullptr;   // decoded DIBs of the fallbacks
};

DRAWMODE MakeDrawMode(BandContext& ctx, const RecordState& state);
// The record's clip cut by the band; empty when nothing of the band may be drawn.
Box DrawArea(const BandContext& ctx, const Record& record);

void EmitRecord(BandContext& ctx, const Record& record);
void EmitLines(BandContext& ctx, const Record& record, const LinesData& data);
void EmitShape(BandContext& ctx, const Record& record, const ShapeData& data);
void EmitText(BandContext& ctx, const Record& record, const TextData& data);
void EmitPixel(BandContext& ctx, const Record& record, const PixelData& data);
void EmitBlt(BandContext& ctx, const Record& record, const BltData& data);
void EmitDib(BandContext& ctx, const Record& record, const DibRecordData& data);
void EmitImage(BandContext& ctx, const Record& record, const ImageData& data);

// Fills contours with a physical brush: OS_SCANLINES when announced, else one polygon when the
// contours are one, else off-screen. logicalBrush is what the off-screen drawing realises.
void EmitFill(BandContext& ctx, const Record& record, const std::vector<std::vector<IPoint>>& contours,
              bool winding, const BrushObject& brush);
// The same for a span source (ellipses and boxes are filled without contours).
using SpanSource = std::function<void(const Box& rows, std::vector<Span>& out)>;
void EmitFillSpans(BandContext& ctx, const Record& record, const SpanSource& spans,
                   const BrushObject& brush);

// ---- Off-screen drawing ----

// An off-screen drawing: the area (page pixels) in two one-bit bitmaps, `cover` (black where the
// drawing touched a pixel) and `ink` (the drawing's own value there, white elsewhere).
struct Offscreen {
  Box area;                 // made with its left and top on multiples of 8: patterns stay aligned
  BitmapRef cover, ink;
  int32_t dx() const { return -area.left; }
  int32_t dy() const { return -area.top; }
};
// False when the area is empty or memory runs out.
bool MakeOffscreen(const Box& area, Offscreen& out);
// Draws `draw` twice: onto cover with R2_BLACK (text and background black too), onto ink with
// R2_COPYPEN and the record's colours, both as physical colours of memory bitmaps.
using OffscreenDraw = std::function<void(BITMAP* bitmap, const DRAWMODE& mode)>;
void DrawOffscreen(BandContext& ctx, Offscreen& off, const RecordState& state, const OffscreenDraw& draw);
// The drawing turned over about the mirror axis: x becomes a - x.
Offscreen MirrorOffscreen(const Offscreen& off, int32_t a);
// Transfers an off-screen drawing to the device under a binary raster operation: the pixels it
// covers become rop2(ink, device); the others stay. Through BITBLT with SRCAND, SRCPAINT and
// SRCINVERT. `clip` (page pixels) limits what is transferred.
void TransferOffscreen(BandContext& ctx, const Offscreen& off, int rop2, const Box& clip);
// The same under a ternary raster operation, the ink as source and the brush as one colour.
void TransferOffscreenRop3(BandContext& ctx, const Offscreen& off, uint32_t rop, bool brushWhite,
                           const Box& clip);
// When scanlines are announced: the covered pixels as OS_SCANLINES of a solid brush of `colour`
// under the record's state. False when the driver answered -1.
bool CoverAsScanlines(BandContext& ctx, const Record& record, const Offscreen& off, COLORREF colour,
                      const Box& clip);
// Sends spans as OS_SCANLINES, one call a row; false when the driver answered -1.
bool SendScanlines(BandContext& ctx, const std::vector<Span>& spans, const void* physBrush,
                   const DRAWMODE& mode, const Box& clip);

// ---- The context ----

struct DeviceContext::Impl {
  GDIINFO info{};
  HANDLE16 recordHandle = 0;
  void* device = nullptr;
  int16_t hdc = 0;
  bool enabled = false;
  bool docStarted = false;
  bool docEnded = false;
  bool pageDone = false;

  DcState state;
  std::vector<DcState> saved;
  XFORM base;
  XFORM toDevice;   // world, page, base

  bool inPath = false;
  bool pathReady = false;
  std::vector<PathFigure> path;

  std::vector<Record> records;
  // What was made from a DIB for its records (turned over, or one-bit for a rotated image), so
  // that the same DIB drawn again shares it; emptied with the page list.
  struct FromDib {
    Dib dib;                // keeps the key alive
    Dib turned[4];          // by flipX + 2 flipY
    BitmapRef mono;
  };
  std::map<const DibData*, FromDib> fromDib;
  PageSummary summary;
  std::string error;

  // Fonts realised on a memory bitmap for measuring text at record time.
  BitmapRef measureBitmap;
  std::unique_ptr<Realizer> measureObjects;

  void UpdateTransform();
  RecordState MakeRecordState() const;
  LOGPEN DevicePen() const;           // the selected pen with its width in device pixels
  double DeviceScale() const;         // sqrt |det| of the linear part
  PointD Dev(PointD p) const { return Apply(toDevice, p); }

  // Record builders.
  void AddLines(std::vector<PointD> devicePoints);
  void AddPolygons(const std::vector<std::vector<PointD>>& deviceContours, bool winding, bool fill,
                   bool stroke);
  void AddShape(ShapeData shape, const Box& pointBox);
  void Push(Record record);
  bool Fail(const std::string& why);
  // The mask of the state's clip shapes within its clip box (none without shapes); the shapes
  // from `fresh` on are new, those before it are in the mask already.
  void UpdateClipMask(size_t fresh = 0);
};

}  // namespace host::dc
