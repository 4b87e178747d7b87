// A printer device context on the driver, as the graphics layer of a banding printer keeps one.
//
//   drawing calls (logical coordinates, doubles)
//        │ transform (world, then window/viewport, then the host's base transform), rounding
//        ▼
//   page list: records in device pixels, each with its objects and drawing state
//        │ EndPage: NEXTBAND ... replay of the records that meet the band, clipped to it ...
//        ▼
//   driver entry points: OUTPUT, BITBLT, EXTTEXTOUT, PIXEL, STRETCHDIBITS, SETDIBITSTODEVICE
//
// Opening a context runs ENABLE twice (the capability block, then the device record in a block
// the context owns); closing it runs DISABLE. The capability block decides what reaches OUTPUT as
// lines, rectangles, polygons and scanlines; whatever the driver does not announce or answers with
// -1 is drawn by simpler means (scanlines, or a one-bit bitmap drawn here and transferred with
// BITBLT). Every call on the device goes through the driver's exported entry points.
//
// A context prints one document of one page, as a device record does: StartDoc, drawing,
// EndPage, EndDoc. Drawing calls return false when they record nothing (bad arguments).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/types.h"
#include "settings/device_settings.h"

namespace host::dc {

// ---- Constants of the graphics layer ----
enum : int {
  MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
  MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8
};
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : uint16_t {
  TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
  TA_BOTTOM = 8, TA_BASELINE = 24
};
enum : int { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3 };

// Capability bits of the capability block that decide what reaches OUTPUT.
enum : int16_t { CC_CIRCLES = 1, CC_PIE = 2, CC_CHORD = 4, CC_ELLIPSES = 8 };
enum : int16_t { LC_POLYLINE = 2 };
enum : int16_t { PC_POLYGON = 1, PC_RECTANGLE = 2, PC_SCANLINE = 8 };
enum : int16_t { CAPS_WIDE = 16, CAPS_STYLED = 32, CAPS_WIDESTYLED = 64 };   // same bits in all three

// x' = x eM11 + y eM21 + eDx, y' = x eM12 + y eM22 + eDy.
struct XFORM {
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};
// a then b.
XFORM Combine(const XFORM& a, const XFORM& b);

struct PointD {
  double x = 0, y = 0;
};
struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A box of device pixels, half-open: left <= x < right, top <= y < bottom.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};
Box Intersect(const Box& a, const Box& b);
Box Union(const Box& a, const Box& b);   // an empty box counts as nothing
bool Meets(const Box& a, const Box& b);

// ---- Objects ----

// A one-bit memory bitmap (set bit white), rows padded to 16 pixels. The source of BitBlt and
// StretchBlt and of pattern brushes. Its BITMAP header points at its own bits.
class Bitmap {
 public:
  // Null for sizes that are not positive or larger than 32767 or than 256 megapixels.
  static std::shared_ptr<Bitmap> Create(int width, int height, bool white = true);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return header_.bmWidth; }
  int height() const { return header_.bmHeight; }
  uint32_t rowBytes() const { return uint32_t(uint16_t(header_.bmWidthBytes)); }
  BITMAP* header() { return &header_; }
  const BITMAP* header() const { return &header_; }
  uint8_t* Row(int y) { return bits_.data() + size_t(y) * rowBytes(); }
  const uint8_t* Row(int y) const { return bits_.data() + size_t(y) * rowBytes(); }
  bool White(int x, int y) const;   // false outside
  void Set(int x, int y, bool white);
  void Fill(bool white);

 private:
  Bitmap() = default;
  BITMAP header_{};
  std::vector<uint8_t> bits_;
};
using BitmapRef = std::shared_ptr<Bitmap>;

struct PenObject {
  LOGPEN logical;   // width in logical units; 0 is the one-pixel pen
};
struct BrushObject {
  LOGBRUSH logical;   // for BS_PATTERN lbPattern points into `pattern`
  BitmapRef pattern;
};
struct FontObject {
  LOGFONT logical;    // height in logical units (negative: character height)
};
using Pen = std::shared_ptr<const PenObject>;
using Brush = std::shared_ptr<const BrushObject>;
using Font = std::shared_ptr<const FontObject>;

Pen CreatePen(uint16_t style, double width, COLORREF colour);
Brush CreateSolidBrush(COLORREF colour);
Brush CreateHatchBrush(int16_t hatch, COLORREF colour);
Brush CreatePatternBrush(const BitmapRef& pattern);   // null without a bitmap of at least 8 x 8
Brush CreateHollowBrush();
Brush CreateBrush(const LOGBRUSH& logical);             // BS_PATTERN needs CreatePatternBrush
Font CreateFont(const LOGFONT& logical);
// A font of the given character height (logical units) and face; "DejaVu Sans" when face is empty.
Font CreateFont(double height, const std::string& face = "", int16_t weight = 400,
                bool italic = false, double escapementDegrees = 0);

enum class Stock { WhiteBrush, BlackBrush, HollowBrush, BlackPen, WhitePen, NullPen, DefaultFont };
Pen StockPen(Stock which);
Brush StockBrush(Stock which);
Font StockFont();

// A device-independent bitmap as StretchDIBits takes it: the header with its colour table, and
// the bits; both with their sizes, which every reader checks.
struct DibData {
  std::vector<uint8_t> info;   // BITMAPINFOHEADER and colour table
  std::vector<uint8_t> bits;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};
using Dib = std::shared_ptr<const DibData>;
// Checks a DIB as drawing it would read it (its header against its sizes, RLE runs against its
// bits); false with the reason.
bool ValidateDib(const DibData& dib, std::string& error);
// The grey of every pixel of a DIB (0 black, 255 white; rows from the top) as the context reads
// it, for readers that make their own black and white; false with the reason.
bool DibGrey(const DibData& dib, int32_t& width, int32_t& height, std::vector<uint8_t>& grey,
             std::string& error);

// ---- The context ----

// The figures the page list holds for the driver to capture, and their points (an upper bound:
// the replay leaves out figures wholly outside the clip).
struct FigureDemand {
  uint64_t figures = 0;
  uint64_t points = 0;
  uint64_t verticals = 0;   // two-point vertical lines, which wait in a list of their own
};

struct PageSummary {
  int bands = 0;                // bands handed out (non-empty)
  int records = 0;              // records on the page list
  int closedFiguresSent = 0;    // closed lines and rectangles handed to OUTPUT as figures
  int figuresSent = 0;          // lines and rectangles handed to OUTPUT as figures
  int fallbacks = 0;            // primitives drawn off-screen and transferred
};

// A line or rectangle outline of the page list that will reach the driver as a figure to cut.
struct PlannedFigure {
  Box box;         // its points
  bool closed;     // ends where it starts
  size_t record;   // its index on the page list
};

class DeviceContext {
 public:
  // ENABLE for the capability block, then for the device record. Null with error set when ENABLE
  // answers 0 or memory for the record cannot be had.
  static std::unique_ptr<DeviceContext> Open(const std::string& deviceName, const std::string& port,
                                             const stamp::DeviceSettings* input, std::string& error);
  ~DeviceContext();   // an open job is aborted; DISABLE; the record freed
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  const GDIINFO& Info() const;
  int PageWidth() const;      // pixels
  int PageHeight() const;
  int Resolution() const;     // pixels per inch
  void* Device() const;       // the driver's device record
  int16_t Handle() const;     // the context handle the driver knows (SETABORTPROC, QueryAbort)

  // ---- State ----
  int SaveDC();                 // the new level (1 for the first save)
  bool RestoreDC(int level);    // negative: relative; false beyond the stack
  bool SetMapMode(int mode);
  int MapMode() const;
  void SetWindowOrg(double x, double y);
  bool SetWindowExt(double x, double y);     // false for a zero extent or a fixed mode
  void SetViewportOrg(double x, double y);
  bool SetViewportExt(double x, double y);
  bool SetWorldTransform(const XFORM& xform);   // false when it cannot be inverted
  bool ModifyWorldTransform(const XFORM& xform, int mode);
  XFORM WorldTransform() const;
  // Applied after the page's own transforms and not touched by SaveDC/RestoreDC: the host's
  // mirror and fit of the whole page.
  bool SetBaseTransform(const XFORM& xform);
  // Logical to device pixels, before rounding.
  PointD LogicalToDevice(PointD p) const;

  bool SetROP2(int rop2);
  void SetBkMode(int mode);
  void SetBkColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  void SetTextAlign(uint16_t align);
  bool SetPolyFillMode(int mode);
  bool IntersectClipRect(const RectD& rect);    // logical; false when the clip became empty
  void SelectClipRect(const RectD* rect);       // logical; null removes the clip
  std::optional<Box> ClipBox() const;           // device pixels; none when unclipped
  // Clip shapes (clip_region.cpp): the clip becomes its part inside the closed contours (logical)
  // under the fill rule, or outside the rectangle. Shapes add up (each clips what the others
  // left) until SelectClipRect; SaveDC keeps them. Fills, strokes, text and images are drawn
  // where all shapes hold; false when the clip became empty.
  struct ClipArea {
    std::vector<std::vector<PointD>> contours;   // closed, logical
    bool winding = true;                         // else alternate (even-odd)
  };
  // The union of the areas.
  bool IntersectClipPath(const std::vector<ClipArea>& areas);
  bool ExcludeClipRect(const RectD& rect);
  bool HasClipShapes() const;
  // The parts of a polyline (logical) inside the clip shapes and the clip box, as logical
  // polylines: how the readers clip the lines they cut.
  std::vector<std::vector<PointD>> ClipPolyline(const std::vector<PointD>& points, bool closed) const;
  void SelectPen(const Pen& pen);               // null selects the black pen
  void SelectBrush(const Brush& brush);         // null selects the hollow brush
  void SelectFont(const Font& font);            // null selects the default font
  PointD CurrentPosition() const;

  // ---- Drawing (logical coordinates) ----
  bool MoveTo(double x, double y);
  bool LineTo(double x, double y);
  bool Polyline(const std::vector<PointD>& points);
  bool PolylineTo(const std::vector<PointD>& points);
  bool PolyPolyline(const std::vector<std::vector<PointD>>& lines);
  bool PolyBezier(const std::vector<PointD>& points);     // 1 + 3n points
  bool PolyBezierTo(const std::vector<PointD>& points);   // 3n points
  bool Rectangle(const RectD& rect);
  bool RoundRect(const RectD& rect, double cornerWidth, double cornerHeight);
  bool Ellipse(const RectD& rect);
  bool Arc(const RectD& rect, PointD start, PointD end);
  bool Pie(const RectD& rect, PointD start, PointD end);
  bool Chord(const RectD& rect, PointD start, PointD end);
  bool Polygon(const std::vector<PointD>& points);
  bool PolyPolygon(const std::vector<std::vector<PointD>>& polygons);

  bool BeginPath();
  bool EndPath();
  bool CloseFigure();
  bool AbortPath();
  bool StrokePath();
  bool FillPath();
  bool StrokeAndFillPath();
  // Bounds of the path in device pixels (from its points); none without a closed path.
  std::optional<Box> PathBounds() const;

  // Text in Windows-1252 bytes. widths are the logical advances of the characters (optional).
  bool TextOut(double x, double y, const std::string& text);
  enum : uint16_t { kOpaque = ETO_OPAQUE, kClipped = ETO_CLIPPED };
  bool ExtTextOut(double x, double y, uint16_t options, const RectD* rect, const std::string& text,
                  const std::vector<double>* widths = nullptr);
  bool SetPixel(double x, double y, COLORREF colour);
  bool PatBlt(double x, double y, double width, double height, uint32_t rop);
  bool BitBlt(double x, double y, double width, double height, const BitmapRef& source,
              int srcX, int srcY, uint32_t rop);
  bool StretchBlt(double x, double y, double width, double height, const BitmapRef& source,
                  int srcX, int srcY, int srcWidth, int srcHeight, uint32_t rop);
  bool StretchDIBits(double x, double y, double width, double height, int srcX, int srcY,
                     int srcWidth, int srcHeight, const Dib& dib, uint32_t rop);
  // Scan lines firstScan .. firstScan + scanCount - 1 (from the bottom) of a bitmap whose bits hold
  // just those lines, at 1:1 with its top-left corner at (x, y).
  bool SetDIBitsToDevice(double x, double y, uint16_t firstScan, uint16_t scanCount,
                         const Dib& dib);

  // ---- The page list ----
  size_t RecordCount() const;
  // Bounds of everything drawn so far (device pixels, pens and text cells included).
  std::optional<Box> DrawingBounds() const;
  // The text on the page list, for checks before printing: each text call's character height
  // (device pixels; a cell height is counted as 0.85 of itself) and its bounds.
  struct TextRun {
    double height = 0;
    Box bounds;
  };
  std::vector<TextRun> TextRuns() const;
  // Moves the records from index `from` on before all others (a fence drawn after the page it
  // surrounds, that must reach the driver first).
  void MoveRecordsToFront(size_t from);
  void DiscardPage();
  // The figures the page will hand to the driver, in page-list order, as far as the capability
  // block and the pens tell before the page is printed.
  std::vector<PlannedFigure> PlannedFigures() const;

  // ---- The job ----
  // SETABORTPROC with this context's handle, then STARTDOC with the name.
  bool StartDoc(const std::string& name);
  // The band loop: NEXTBAND until the empty band, replaying the page into each band. progress is
  // called after each band with the bands done and the bands in all.
  using Progress = std::function<void(int done, int total)>;
  bool EndPage(const Progress& progress = {});
  bool EndDoc();     // ENDDOC
  void AbortDoc();   // ABORTDOC
  const PageSummary& Summary() const;
  FigureDemand PageFigureDemand() const;   // figure_demand.cpp
  // What went wrong in the last call that returned false.
  const std::string& Error() const;

  struct Impl;

 private:
  DeviceContext();
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::dc
