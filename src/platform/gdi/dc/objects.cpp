// Drawing objects of the context (pens, brushes, fonts, memory bitmaps), the stock objects, and
// the small box and rounding helpers every other file uses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {

// ---- Boxes and rounding ----

Box Intersect(const Box& a, const Box& b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  // Whatever overlap is missing, the result is the same default box, so callers never see inverted
  // edges.
  if (r.Empty()) return Box{};
  return r;
}

// An empty box adds nothing: its coordinates are ignored rather than stretching the result towards
// them.
Box Union(const Box& a, const Box& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
}

// Right and bottom edges are exclusive, so boxes that merely touch do not meet: columns 0 to 8 and
// 8 to 16 share none.
bool Meets(const Box& a, const Box& b) { return !Intersect(a, b).Empty(); }

// Halves go up, towards larger values: 2.5 becomes 3 and -2.5 becomes -2. The clamp comes before
// the cast, so infinities and huge values end at the 16-bit limits instead of overflowing.
int32_t RoundCoord(double v) {
  if (!(v == v)) return 0;   // NaN
  const double r = std::floor(v + 0.5);
  return int32_t(std::clamp(r, -32768.0, 32767.0));
}

IPoint RoundPoint(PointD p) { return IPoint{RoundCoord(p.x), RoundCoord(p.y)}; }

// The box holds the pixels of the points, hence the + 1 on the exclusive edges: the single point
// (3, 4) gives 3, 4, 4, 5 and is not empty.
Box PointsBox(const std::vector<IPoint>& points) {
  if (points.empty()) return Box{};
  Box b{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
  for (const IPoint& p : points) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x + 1);
    b.bottom = std::max(b.bottom, p.y + 1);
  }
  return b;
}

Box Widen(const Box& box, int32_t margin) {
  // An empty box must stay empty; a margin would turn it into a real area.
  if (box.Empty()) return box;
  return Box{box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

// Values beyond 16 bits stick at the limit. A plain cast would wrap, turning a right edge of 40000
// into -25536.
RECT ToRect(const Box& box) {
  auto c = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
  return RECT{c(box.left), c(box.top), c(box.right), c(box.bottom)};
}

Box ToBox(const RECT& rect) { return Box{rect.left, rect.top, rect.right, rect.bottom}; }

// ---- Memory bitmaps ----

std::shared_ptr<Bitmap> Bitmap::Create(int width, int height, bool white) {
  // Width and height must fit the 16-bit fields of the header.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  // Rows are padded to whole 16-bit words: 17 pixels take (17 + 15) / 16 * 2 = 4 bytes.
  const uint32_t rowBytes = uint32_t((width + 15) / 16 * 2);
  // At one bit a pixel this limit keeps the storage to about 32 MB.
  if (uint64_t(width) * uint64_t(height) > (uint64_t(256) << 20)) return nullptr;
  std::shared_ptr<Bitmap> bitmap(new Bitmap());
  bitmap->bits_.assign(size_t(rowBytes) * size_t(height), white ? 0xFF : 0x00);
  BITMAP& h = bitmap->header_;
  h.bmType = 0;
  h.bmWidth = int16_t(width);
  h.bmHeight = int16_t(height);
  h.bmWidthBytes = int16_t(rowBytes);
  h.bmPlanes = 1;
  h.bmBitsPixel = 1;
  // The header points into bits_, so that vector must not be resized afterwards; Set and Fill
  // change it in place.
  h.bmBits = bitmap->bits_.data();
  h.bmWidthPlanes = uint32_t(rowBytes) * uint32_t(height);
  return bitmap;
}

// A set bit is white, the leftmost pixel in the highest bit: x = 10 is mask 0x20 of byte 1.
// Positions outside read as not white, which users of a cover bitmap would take for touched, so
// they must stay inside its area.
bool Bitmap::White(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
  return (Row(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void Bitmap::Set(int x, int y, bool white) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  uint8_t& b = Row(y)[x >> 3];
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  b = white ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

void Bitmap::Fill(bool white) { std::fill(bits_.begin(), bits_.end(), white ? 0xFF : 0x00); }

// ---- Pens, brushes, fonts ----

Pen CreatePen(uint16_t style, double width, COLORREF colour) {
  auto pen = std::make_shared<PenObject>();
  // The logical width travels as a 16-bit whole number, as the graphics layer keeps it.
  const double w = std::clamp(std::floor(std::fabs(width) + 0.5), 0.0, 32767.0);
  // Unknown styles become solid, and the colour keeps only its low 24 bits.
  pen->logical = LOGPEN{style > PS_INSIDEFRAME ? uint16_t(PS_SOLID) : style,
                        POINT{int16_t(w), 0}, colour & 0x00FFFFFF};
  return pen;
}

Brush CreateBrush(const LOGBRUSH& logical) {
  // A pattern needs a bitmap that the brush holds on to, which a bare LOGBRUSH cannot give;
  // CreatePatternBrush makes those.
  if (logical.lbStyle == BS_PATTERN) return nullptr;
  auto brush = std::make_shared<BrushObject>();
  brush->logical = logical;
  brush->logical.lbColor &= 0x00FFFFFF;
  brush->logical.lbPattern = nullptr;
  if (logical.lbStyle > BS_PATTERN) brush->logical.lbStyle = BS_SOLID;
  return brush;
}

Brush CreateSolidBrush(COLORREF colour) {
  return CreateBrush(LOGBRUSH{BS_SOLID, colour, 0, nullptr});
}

Brush CreateHatchBrush(int16_t hatch, COLORREF colour) {
  return CreateBrush(LOGBRUSH{BS_HATCHED, colour, int16_t(std::clamp<int16_t>(hatch, 0, 5)), nullptr});
}

Brush CreateHollowBrush() { return CreateBrush(LOGBRUSH{BS_HOLLOW, 0, 0, nullptr}); }

Brush CreatePatternBrush(const BitmapRef& pattern) {
  if (pattern == nullptr || pattern->width() < 8 || pattern->height() < 8) return nullptr;
  auto brush = std::make_shared<BrushObject>();
  // The brush shares ownership of the bitmap, because lbPattern below is a bare pointer to its
  // header.
  brush->pattern = pattern;
  brush->logical = LOGBRUSH{BS_PATTERN, 0, 0, pattern->header()};
  return brush;
}

Font CreateFont(const LOGFONT& logical) {
  auto font = std::make_shared<FontObject>();
  font->logical = logical;
  // The caller's name may fill the whole array, so the end is forced before the name is read as a
  // string.
  font->logical.lfFaceName[sizeof font->logical.lfFaceName - 1] = '\0';
  if (font->logical.lfFaceName[0] == '\0')
    std::strncpy(font->logical.lfFaceName, "DejaVu Sans", sizeof font->logical.lfFaceName - 1);
  return font;
}

Font CreateFont(double height, const std::string& face, int16_t weight, bool italic,
                double escapementDegrees) {
  LOGFONT f{};
  // A character height is handed as a negative cell height, as the graphics layer takes it.
  f.lfHeight = int16_t(-std::clamp(std::floor(std::fabs(height) + 0.5), 1.0, 32767.0));
  f.lfWeight = weight;
  f.lfItalic = italic ? 1 : 0;
  // The angle is kept in tenths of a degree. Taking off whole turns first keeps it within 16 bits:
  // 450 degrees becomes 90, stored as 900.
  f.lfEscapement = int16_t(std::lround(std::fmod(escapementDegrees, 360.0) * 10.0));
  f.lfOrientation = f.lfEscapement;
  std::strncpy(f.lfFaceName, face.empty() ? "DejaVu Sans" : face.c_str(), sizeof f.lfFaceName - 1);
  return CreateFont(f);
}

// Stock objects are built on first use and then shared by all callers, so they must not be
// altered. A value that names no pen gives the black one.
Pen StockPen(Stock which) {
  static const Pen black = CreatePen(PS_SOLID, 0, 0);
  static const Pen white = CreatePen(PS_SOLID, 0, 0x00FFFFFF);
  static const Pen none = CreatePen(PS_NULL, 0, 0);
  switch (which) {
    case Stock::WhitePen: return white;
    case Stock::NullPen: return none;
    default: return black;
  }
}

Brush StockBrush(Stock which) {
  static const Brush white = CreateSolidBrush(0x00FFFFFF);
  static const Brush black = CreateSolidBrush(0);
  static const Brush hollow = CreateHollowBrush();
  switch (which) {
    case Stock::BlackBrush: return black;
    case Stock::HollowBrush: return hollow;
    default: return white;
  }
}

Font StockFont() {
  static const Font font = CreateFont(12.0);
  return font;
}

// Applies a first, then b: with a doubling and b shifting by 10, x = 3 goes to 16. Swapping the
// arguments would give 26.
XFORM Combine(const XFORM& a, const XFORM& b) {
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

PointD Apply(const XFORM& m, PointD p) {
  return PointD{p.x * m.eM11 + p.y * m.eM21 + m.eDx, p.x * m.eM12 + p.y * m.eM22 + m.eDy};
}

double Determinant(const XFORM& m) { return m.eM11 * m.eM22 - m.eM12 * m.eM21; }

// Returns false and leaves out untouched when the matrix is singular or not finite. The results
// are written while m is still being read, so out must not be the same object as m.
bool Invert(const XFORM& m, XFORM& out) {
  const double d = Determinant(m);
  if (!(std::fabs(d) > 1e-12) || !std::isfinite(d)) return false;
  out.eM11 = m.eM22 / d;
  out.eM12 = -m.eM12 / d;
  out.eM21 = -m.eM21 / d;
  out.eM22 = m.eM11 / d;
  // The shift is undone through the inverted matrix, so the four factors above must be set first.
  out.eDx = -(m.eDx * out.eM11 + m.eDy * out.eM21);
  out.eDy = -(m.eDx * out.eM12 + m.eDy * out.eM22);
  return true;
}

// True for scaling, mirroring and shifting. A quarter turn swaps the axes and counts as false.
bool KeepsAxes(const XFORM& m) { return std::fabs(m.eM12) < 1e-12 && std::fabs(m.eM21) < 1e-12; }

// Only two opposite corners are mapped, so the box covers the whole image only when KeepsAxes
// holds. Sorting the edges copes with mirroring; unlike PointsBox, no pixel is added, as the
// corners are edges and a rectangle that rounds to no width stays empty.
Box RegionBox(const XFORM& m, const RectD& rect) {
  const PointD a = Apply(m, PointD{rect.left, rect.top});
  const PointD b = Apply(m, PointD{rect.right, rect.bottom});
  const int32_t x0 = RoundCoord(a.x), x1 = RoundCoord(b.x);
  const int32_t y0 = RoundCoord(a.y), y1 = RoundCoord(b.y);
  return Box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace host::dc
