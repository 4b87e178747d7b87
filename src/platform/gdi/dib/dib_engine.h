// The DIB engine's private surface: the physical object formats, the view of a one-bit bitmap,
// the span lists every shape is reduced to, and the helpers each drawing file shares.
//
//   DMOUTPUT ──► shape generators (lines, polygons, ellipses) ──► SpanLists (fill, pen, pen gaps)
//                                                                   │  fill -= pen pixels
//   DMBITBLT, DMPIXEL, DMEXTTEXTOUT ─────────────────────────────┐  ▼
//                                                                ▼  PaintSpans: D = (D & and) ^ xor
//                                                              Surface rows (one block or segments)
//
// Every generator works in the bitmap's own pixel coordinates, in 32- and 64-bit arithmetic (the
// 16-bit inputs can never overflow it), and emits only what lies inside the clip box it is given,
// so a shape far larger than the bitmap costs no more than the bitmap's rows.
//
// Pixel values: 1 white (set bit), 0 black (clear bit). A byte of pattern or colour holds eight
// pixels, most significant bit leftmost, and is aligned to the bitmap's byte grid, so a pattern
// byte applies to a bitmap byte as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dib.h"
#include "host/types.h"

namespace host::dib {

// ---------------------------------------------------------------------------------------------
// Physical objects, written by DMREALIZEOBJECT into the caller's memory. Each starts with a magic
// word, so that a zeroed or foreign block is taken as "no object" instead of being trusted.

constexpr uint32_t kPenMagic = 0x4E455044;    // "DPEN"
constexpr uint32_t kBrushMagic = 0x52425044;  // "DPBR"
constexpr uint32_t kFontMagic = 0x4E4F4644;   // "DFON"

struct PhysPen {
  uint32_t magic;
  uint16_t style;   // PS_SOLID .. PS_INSIDEFRAME; unknown styles are realised as PS_SOLID
  int16_t width;    // 1 for the thin pen (widths 0 and 1); wider pens are round-capped strokes
  uint8_t colour;   // nearest mono value of the pen's colour: 0 black, 1 white
  uint8_t reserved[3];
};

// Brushes are 8 x 8. For solid and pattern brushes `colour` is the pattern itself. For hatched
// brushes `hatch` marks the hatch lines, drawn in `colour` (all bits the brush's mono value); the
// other pixels take the background colour when the draw mode is OPAQUE and are left alone when it
// is TRANSPARENT.
struct PhysBrush {
  uint32_t magic;
  uint16_t style;   // BS_SOLID, BS_HOLLOW, BS_HATCHED or BS_PATTERN
  int16_t hatchStyle;
  uint8_t colour[8];
  uint8_t hatch[8];
};

// A realised font: the metrics every caller wants at once, and the id of the engine's font entry
// (FreeType size and face) that holds the rest. The id, not a pointer, lives in the caller's
// memory: a stale, copied or garbage block then names no entry instead of a freed one.
struct PhysFont {
  uint32_t magic;
  uint32_t id;
  int16_t height;      // cell height: ascent + descent
  int16_t ascent;      // from the top of the cell down to the baseline
  int16_t descent;
  int16_t avgWidth;
  int16_t maxWidth;
  int16_t escapement;  // tenths of a degree, counter-clockwise
  int16_t weight;
  uint8_t italic;
  uint8_t decorations;   // kUnderline, kStrikeOut
};
constexpr uint8_t kUnderline = 1, kStrikeOut = 2;

// Byte 3 of a physical colour (PCOLOR): bit 7 marks a colour made by DMCOLORINFO, bit 0 is then its
// mono value (1 white). Bytes 0..2 carry the colour; the driver may overwrite them with a grey,
// which is why the mono value is kept apart. A colour without the mark is read as a COLORREF and
// mapped to its nearest mono value.
constexpr uint32_t kColourMarked = 0x80u << 24;
constexpr uint32_t kColourWhite = 0x01u << 24;

// ---------------------------------------------------------------------------------------------
// Colours (colour.cpp)

// (5 red + 9 green + 2 blue) / 16, the grey the driver also uses.
int GreyOf(COLORREF colour);
// 1 when the colour is nearer white than black (grey >= 128).
int NearestMono(COLORREF colour);
int MonoOfPhysical(PCOLOR colour);
// An 8 x 8 ordered dither of a grey: grey 0 all black, 255 all white, in between the fraction of
// white pixels grows with the grey in steps of 1/64.
void DitherPattern(int grey, uint8_t out[8]);

// ---------------------------------------------------------------------------------------------
// Surfaces (surface.cpp)

struct Box {   // half-open: left <= x < right, top <= y < bottom
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};

struct Surface {
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;
  uint32_t rowsPerSegment = 0;   // 0 for one block
  uint8_t* Row(int32_t y) const {
    if (rowsPerSegment != 0)
      return bits + size_t(uint32_t(y) / rowsPerSegment) * kSegmentBytes +
             size_t(uint32_t(y) % rowsPerSegment) * rowBytes;
    return bits + size_t(uint32_t(y)) * rowBytes;
  }
};

// False for anything the engine cannot draw into: no bitmap, no bits, sizes not positive, rows too
// short for the width, not one bit per pixel, or segments that cannot hold their rows.
bool MakeSurface(const BITMAP* bitmap, Surface& out);
Box BitmapBox(const Surface& surface);
// The bitmap's box, cut by the clip rectangle when there is one (an inverted rectangle is empty).
Box ClipBox(const Surface& surface, const RECT* clip);
Box Intersect(const Box& a, const Box& b);

// ---------------------------------------------------------------------------------------------
// Raster operations (rop.cpp)

// What one drawing writes, per pattern row (y & 7): D = (D & andBits) ^ xorBits. Pixels a
// transparent hatch gap or style gap leaves alone have and 1, xor 0.
struct Paint {
  uint8_t andBits[8];
  uint8_t xorBits[8];
};

bool ValidRop2(int rop2);
// Folds a colour pattern (pixel values), a coverage mask and a binary raster operation into a
// Paint. rop2 must be valid.
Paint MakePaint(const uint8_t colour[8], const uint8_t mask[8], int rop2);
Paint MakeSolidPaint(int mono, int rop2);
// The binary operation on one pixel: pen or pattern value p, destination d.
int Rop2Pixel(int rop2, int p, int d);
// The ternary operation on a word of pixels at once: bit k of the rop index is the result for
// P = k >> 2, S = (k >> 1) & 1, D = k & 1. The index is reduced once to its minterms (or to
// those of its complement when they are fewer).
struct Rop3Terms {
  int count = 0;
  uint8_t k[8] = {};
  bool invert = false;
};
Rop3Terms MakeRop3Terms(uint8_t ropIndex);
template <class Word>
Word Rop3Evaluate(const Rop3Terms& t, Word p, Word s, Word d) {
  Word r = 0;
  for (int i = 0; i < t.count; ++i) {
    const int k = t.k[i];
    r = Word(r | (((k & 4) ? p : Word(~p)) & ((k & 2) ? s : Word(~s)) & ((k & 1) ? d : Word(~d))));
  }
  return t.invert ? Word(~r) : r;
}
bool Rop3UsesSource(uint8_t ropIndex);
bool Rop3UsesPattern(uint8_t ropIndex);

// ---------------------------------------------------------------------------------------------
// Spans (spans.cpp)

struct Span {   // pixels x0 .. x1 - 1 of row y
  int32_t y, x0, x1;
};
using SpanList = std::vector<Span>;

// Appends a span cut to the box; nothing when it misses it.
void AddSpan(SpanList& list, const Box& box, int32_t y, int64_t x0, int64_t x1);
// Sorts by row and column and merges spans that overlap or touch: afterwards no pixel is in two
// spans, which is what keeps non-idempotent operations (XOR) from drawing a pixel twice.
void Normalize(SpanList& list);
// a minus b; both normalised. The result is normalised.
SpanList Subtract(const SpanList& a, const SpanList& b);
// Paints spans already inside the bitmap. Returns the number of pixels written.
int64_t PaintSpans(const Surface& surface, const SpanList& spans, const Paint& paint);
void PaintSpan(const Surface& surface, const Paint& paint, int32_t y, int32_t x0, int32_t x1);

// ---------------------------------------------------------------------------------------------
// Draw modes, pens and brushes (objects.cpp, pens.cpp, brushes.cpp)

// The parts of a DRAWMODE a drawing reads. Without a draw mode, those of a fresh context:
// R2_COPYPEN, an OPAQUE white background, black text.
struct DrawState {
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  int bkColour = 1;
  int textColour = 0;
};
DrawState ReadDrawMode(const DRAWMODE* mode);

// Copies a physical object out of the caller's memory (which need not be aligned). False for no
// object, a foreign block, a null pen or a hollow brush: nothing to draw with.
bool ReadPen(const void* object, PhysPen& out);
bool ReadBrush(const void* object, PhysBrush& out);
bool RealizePen(const LOGPEN* logical, PhysPen* out);
bool RealizeBrush(const LOGBRUSH* logical, PhysBrush* out);
// The brush as a Paint under the draw state; false when it paints nothing at all.
bool BrushPaint(const PhysBrush& brush, const DrawState& state, Paint& out);
// The brush's pattern bits for raster operations (hatch gaps in the background colour).
void BrushPatternBits(const PhysBrush* brush, const DrawState& state, uint8_t out[8]);

// ---------------------------------------------------------------------------------------------
// Strokes (lines.cpp)

// The pixels a pen writes: fg in the pen's colour, bg in the background colour (only the gaps of
// a styled thin pen under OPAQUE). Both normalised.
struct Stroke {
  SpanList fg, bg;
};

struct PathPoint {
  int32_t x, y;
};

// 1 where a style's dashes are on at position pos along a path, 0 in its gaps; solid is always 1.
int StyleBit(int style, int64_t pos);
// Thin lines from point to point, each without its last pixel; the style runs on along the path.
// closed adds the segment back to the first point.
void ThinPath(const PathPoint* points, size_t count, bool closed, int style, const Box& box,
              Stroke& out);
// A stroke of the given width with round caps and joins, in continuous coordinates: the pixel
// (x, y) is covered when its centre (x + 0.5, y + 0.5) lies within width / 2 of a segment.
struct FPoint {
  double x, y;
};
void WideSegment(FPoint a, FPoint b, double width, const Box& box, SpanList& out);
// Where a thin path's point lies for a wide pen: pixel centres for odd widths, pixel corners for
// even widths, so that a pen of width w covers exactly w rows across a horizontal line.
FPoint WidePenPoint(PathPoint p, int width);
// The pen along a path: thin, styled or wide as the pen says.
void PenPath(const PhysPen& pen, const DrawState& state, const PathPoint* points, size_t count,
             bool closed, const Box& box, Stroke& out);

// ---------------------------------------------------------------------------------------------
// Filled shapes (polygons.cpp, ellipses.cpp)

enum class FillRule { kAlternate, kWinding };
// Pixels whose centres lie inside the polygon: top and left edges in, bottom and right edges out.
void PolygonSpans(const PathPoint* points, size_t count, FillRule rule, const Box& box,
                  SpanList& out);
// Several contours (each closed implicitly) scanned as one polygon: holes fall out of the rule.
void ContourSpans(const std::vector<std::vector<PathPoint>>& contours, FillRule rule,
                  const Box& box, SpanList& out);

struct EllipseBox {   // pixel edges; the ellipse is inscribed in [left, right] x [top, bottom]
  int32_t left, top, right, bottom;
};
// The pixels of row y whose centres lie inside the ellipse; false when none.
bool EllipseRow(const EllipseBox& e, int32_t y, int32_t& x0, int32_t& x1);
void EllipseSpans(const EllipseBox& e, const Box& box, SpanList& out);
// The ring a pen draws around the ellipse (inside-frame pens stay inside the box).
void EllipseOutline(const EllipseBox& e, int width, bool insideFrame, const Box& box,
                    SpanList& out);

// The part of an ellipse between two radial directions, counter-clockwise from start to end.
struct Sweep {
  int64_t sx, sy;    // centre, doubled coordinates
  int64_t ux, uy;    // start direction, y upward
  int64_t vx, vy;    // end direction
  bool full;         // start and end on one ray: the whole ellipse
};
Sweep MakeSweep(const EllipseBox& e, POINT start, POINT end);
bool InSweep(const Sweep& sweep, int32_t x, int32_t y);
// Keeps the pixels of spans that satisfy a predicate.
template <class Pred>
SpanList FilterPixels(const SpanList& spans, Pred pred) {
  SpanList out;
  for (const Span& s : spans) {
    int32_t run = -1;
    for (int32_t x = s.x0; x < s.x1; ++x) {
      if (pred(x, s.y)) {
        if (run < 0) run = x;
      } else if (run >= 0) {
        out.push_back({s.y, run, x});
        run = -1;
      }
    }
    if (run >= 0) out.push_back({s.y, run, s.x1});
  }
  return out;
}
// A thin styled outline along a curve: the outline's pixels ordered by their angle from the
// sweep's start, counter-clockwise, each one step along the style.
void StyleCurve(const SpanList& outline, const Sweep& sweep, int style, bool opaque, Stroke& out);
// The point where the ray from the centre through p meets the ellipse, in pixel coordinates.
PathPoint EllipsePointToward(const EllipseBox& e, POINT p);

// ---------------------------------------------------------------------------------------------
// Output styles (shapes.cpp, output.cpp)

// What one output call draws: the brush's pixels and the pen's. The brush's are drawn without
// the pen's, so no pixel is written twice.
struct ShapeParts {
  SpanList fill;
  Stroke stroke;
};
void PolylineParts(const POINT* points, int count, const PhysPen* pen, const DrawState& state,
                   const Box& box, ShapeParts& parts);
void PolygonParts(const POINT* points, int count, FillRule rule, const PhysPen* pen,
                  const DrawState& state, const Box& box, ShapeParts& parts);
void RectangleParts(const POINT* corners, const PhysPen* pen, const DrawState& state,
                    const Box& box, ShapeParts& parts);
void EllipseParts(const POINT* corners, const PhysPen* pen, const DrawState& state,
                  const Box& box, ShapeParts& parts);
// OS_ARC, OS_PIE or OS_CHORD from four points: box corners, start and end radial points.
void ArcParts(int16_t style, const POINT* points, const PhysPen* pen, const DrawState& state,
              const Box& box, ShapeParts& parts);
// The first point's y is the row; each further point a run from x up to, not including, y.
void ScanlineParts(const POINT* points, int count, const Box& box, ShapeParts& parts);

// ---------------------------------------------------------------------------------------------
// Fonts and text (fonts.cpp, text.cpp, cp1252.cpp, enumerate.cpp)

bool RealizeFont(const LOGFONT* logical, PhysFont* out);
void DeleteFont(const PhysFont* font);
bool ReadFont(const void* object, PhysFont& out);
// The realised font in place, for callers that read its metrics (the device context measures
// text by its ascent and height); null for a foreign block. The object must be 4-byte aligned,
// as global memory blocks are.
inline const PhysFont* AsFont(const void* object) {
  const auto* font = static_cast<const PhysFont*>(object);
  return font != nullptr && font->magic == kFontMagic ? font : nullptr;
}

// One glyph in mono: rows of `pitch` bytes, most significant bit leftmost, 1 = ink. left/top place
// the bitmap relative to the pen position on the baseline (top is upward, as FreeType gives it).
struct Glyph {
  int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  int32_t advance = 0;   // whole pixels along the baseline
  std::vector<uint8_t> bits;
};

// Sets the glyph's ink (its set bits) in the colour, its top row at row top and its first column
// at column left, cut by box (within the surface); nothing else of its box is touched.
void InkGlyph(const Surface& s, const Box& box, int64_t top, int64_t left, const Glyph& glyph,
              int colour);

// The glyphs of one realised font. Only valid inside WithGlyphs, which holds the engine's font
// lock for the whole call: FreeType faces are shared between fonts and are not thread-safe.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual const Glyph* Get(uint32_t codePoint) = 0;
  // The baseline's direction: cos and sin of the escapement (counter-clockwise, y upward).
  double cosAngle = 1.0, sinAngle = 0.0;
};
// false when the font's entry is gone (deleted, or a foreign block); fn is then not called.
bool WithGlyphs(const PhysFont& font, const std::function<void(GlyphSource&)>& fn);

// Windows-1252 to Unicode.
uint32_t Cp1252ToUnicode(uint8_t byte);

// A family resolved to a face file (font_resolve.cpp): the family itself, a generic family's
// match, the first installed substitute fontconfig lists for it (metric-compatible ones first),
// or, for a family with none, DejaVu Sans.
struct ResolvedFont {
  enum class Kind : uint8_t { Exact, Generic, Substitute, Missing };
  Kind kind = Kind::Missing;
  std::string file;
  int index = 0;
  std::string family;   // the family that prints
};
// False when not even DejaVu Sans is installed. `note`: a family that does not print as itself is
// noted for TakeFontNotes (a reader only trying which family of a list is installed passes false).
bool ResolveFont(const std::string& family, int weight, bool italic, ResolvedFont& out, bool note = true);
// A family that printed as another one, or (missing) in DejaVu Sans for want of any.
struct FontNote {
  std::string asked, used;
  bool missing = false;
};
// The notes made since the last call; each family asked for is noted once between two calls
// (once a page: the page is drawn to measure it and again to print it).
std::vector<FontNote> TakeFontNotes();
// Adds a folder of font files for the rest of the process; false when fontconfig cannot read it.
bool AddFontDirectory(const std::string& dir, std::string& error);
// Starts FreeType and fontconfig (once).
void StartFonts();

// Unhinted glyph metrics of a family as it prints (fonts.cpp), in ems: the advances of the code
// points, and a glyph's outline as closed contours, y upward from the baseline, curves flattened
// to within `tolerance` ems. False when no face can be had.
bool GlyphAdvances(const std::string& family, int weight, bool italic,
                   const std::vector<uint32_t>& codePoints, std::vector<double>& advances);
// The face's Windows ascent and descent (the cell above and below the baseline), in ems.
bool FaceMetrics(const std::string& family, int weight, bool italic, double& ascent, double& descent);
struct OutlinePoint {
  double x = 0, y = 0;
};
bool GlyphOutline(const std::string& family, int weight, bool italic, uint32_t codePoint,
                  double tolerance, std::vector<std::vector<OutlinePoint>>& contours);

// Families fontconfig offers, sorted, without repeats; DejaVu Sans among them.
std::vector<std::string> FontFamilies();
// The styles (weight, italic) of one family; empty when fontconfig has no such family.
struct FontStyle {
  int16_t weight;
  uint8_t italic;
};
std::vector<FontStyle> FontStyles(const char* family);

// ---------------------------------------------------------------------------------------------
// Rounding and division, defined once.

inline int64_t FloorDiv(int64_t a, int64_t b) {   // b > 0
  int64_t q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {   // b > 0
  return -FloorDiv(-a, b);
}
inline int32_t Clamp32(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : int32_t(v));
}

}  // namespace host::dib
