// Pixels, pattern blocks and bitmaps into the page list.
//
// While the transform keeps the axes, a bitmap goes to the driver as a bitmap: memory bitmaps
// scaled (nearest pixel) and turned to the destination here and handed to BITBLT; DIBs turned to
// the destination's axes here (the driver reads them bottom-up and does not mirror) and handed to
// STRETCHDIBITS, which scales them itself. Under rotation or shear a bitmap becomes an image that
// the replay maps pixel by pixel through the inverse transform.
//
// DIB source rectangles count rows from the bitmap's bottom, as the driver's do.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

bool Finite(double v) { return std::isfinite(v); }

// Bits 16 to 23 of a ternary code are its truth table: the bit numbered pattern * 4 + source * 2 +
// destination holds the result for those three inputs. PATCOPY gives 0xF0, set just where the
// pattern is 1.
uint8_t Rop3Index(uint32_t rop) { return uint8_t((rop >> 16) & 0xFF); }

// The binary operation that a ternary operation without source is.
int Rop2OfRop3(uint32_t rop) {
  // Reads only the entries with source 0 (bits 0, 1, 4 and 5), so the result holds for codes that
  // ignore the source; PatBlt checks that first. Binary codes count from 1, hence the final + 1:
  // 0xF0 has bits 4 and 5 set, giving table 12 and result 13, R2_COPYPEN.
  const uint8_t index = Rop3Index(rop);
  int table = 0;
  for (int p = 0; p < 2; ++p)
    for (int dd = 0; dd < 2; ++dd)
      if ((index >> ((p << 2) | dd)) & 1) table |= 1 << ((p << 1) | dd);
  return table + 1;
}

// Lines up the results for source 1 with those for source 0; a difference means the source
// matters. SRCCOPY, 0xCC, compares 0x33 with 0, while PATCOPY, 0xF0, compares 0x30 with 0x30.
bool UsesSource(uint32_t rop) {
  const uint8_t i = Rop3Index(rop);
  return ((i >> 2) & 0x33) != (i & 0x33);
}

// The same test for the pattern, whose two halves are the nibbles: 0xF0 compares 15 with 0, while
// 0x55, which inverts the destination, compares 5 with 5.
bool UsesPattern(uint32_t rop) {
  const uint8_t i = Rop3Index(rop);
  return ((i >> 4) & 0x0F) != (i & 0x0F);
}

// Goes round the rectangle corner by corner, so the result can serve directly as a polygon
// contour.
std::vector<IPoint> DeviceCorners(const DeviceContext::Impl& d, double x, double y, double w, double h) {
  std::vector<IPoint> out;
  for (PointD p : {PointD{x, y}, PointD{x + w, y}, PointD{x + w, y + h}, PointD{x, y + h}})
    out.push_back(RoundPoint(d.Dev(p)));
  return out;
}

// A one-bit bitmap of a decoded DIB, the driver's threshold and dither at source pixels.
BitmapRef MonoFromGrey(const GreyImage& grey) {
  // Only black pixels are written below, so the new bitmap has to start out white.
  BitmapRef out = Bitmap::Create(grey.width, grey.height, true);
  if (!out) return nullptr;
  for (int32_t y = 0; y < grey.height; ++y)
    for (int32_t x = 0; x < grey.width; ++x)
      if (GreyIsBlack(grey.At(x, y), grey.oneBit, x, y)) out->Set(x, y, false);
  return out;
}

}  // namespace

bool DeviceContext::SetPixel(double x, double y, COLORREF colour) {
  Impl& d = *impl_;
  if (d.inPath || !Finite(x) || !Finite(y)) return false;
  Record r;
  r.state = d.MakeRecordState();
  PixelData p{RoundPoint(d.Dev(PointD{x, y})), colour & 0x00FFFFFF};
  // Boxes leave out their right and bottom edge: a pixel at (10, 20) is the box 10, 20, 11, 21.
  r.draw = r.visual = Box{p.point.x, p.point.y, p.point.x + 1, p.point.y + 1};
  r.data = p;
  d.Push(std::move(r));
  return true;
}

bool DeviceContext::PatBlt(double x, double y, double width, double height, uint32_t rop) {
  Impl& d = *impl_;
  if (d.inPath || !Finite(x) || !Finite(y) || !Finite(width) || !Finite(height)) return false;
  if (UsesSource(rop)) return d.Fail("a pattern block cannot use a source");
  // A negative extent runs left or up from the start point: x 100 with width -30 covers 70 to 100.
  // Sorting the edges is enough, as there is no source to mirror.
  const RectD rect{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                   std::max(y, y + height)};
  if (!KeepsAxes(d.toDevice)) {
    // A turned block is a polygon filled under the same operation.
    const std::vector<IPoint> c = DeviceCorners(d, rect.left, rect.top, rect.right - rect.left,
                                                rect.bottom - rect.top);
    ShapeData s;
    s.kind = ShapeKind::Polygons;
    s.contours = {c};
    s.fill = true;
    Record r;
    r.state = d.MakeRecordState();
    r.state.rop2 = int16_t(Rop2OfRop3(rop));
    // An operation that ignores the pattern gives the same result under any brush, but the polygon
    // still needs an interior, so black replaces the current brush, which might be hollow.
    r.brush = UsesPattern(rop) ? d.state.brush : StockBrush(Stock::BlackBrush);
    if (r.brush == nullptr || r.brush->logical.lbStyle == BS_HOLLOW) return true;
    r.points = PointsBox(c);
    r.draw = Widen(r.points, 1);
    r.visual = r.points;
    r.data = std::move(s);
    d.Push(std::move(r));
    return true;
  }
  BltData b;
  b.dest = RegionBox(d.toDevice, rect);
  b.rop = rop;
  if (b.dest.Empty()) return true;
  Record r;
  r.state = d.MakeRecordState();
  r.brush = d.state.brush;
  r.draw = r.visual = b.dest;
  r.data = std::move(b);
  d.Push(std::move(r));
  return true;
}

bool DeviceContext::BitBlt(double x, double y, double width, double height, const BitmapRef& source,
                           int srcX, int srcY, uint32_t rop) {
  if (!UsesSource(rop)) return PatBlt(x, y, width, height, rop);
  // The source extent is the logical size rounded to whole pixels, so any scale in the transform
  // enlarges the bitmap. A negative width makes both extents negative and the two mirrorings
  // cancel; a width of 0.3 rounds to 0 and nothing is drawn.
  return StretchBlt(x, y, width, height, source, srcX, srcY, int(std::lround(width)),
                    int(std::lround(height)), rop);
}

bool DeviceContext::StretchBlt(double x, double y, double width, double height,
                               const BitmapRef& source, int srcX, int srcY, int srcWidth,
                               int srcHeight, uint32_t rop) {
  Impl& d = *impl_;
  if (d.inPath || !Finite(x) || !Finite(y) || !Finite(width) || !Finite(height)) return false;
  if (!UsesSource(rop)) return PatBlt(x, y, width, height, rop);
  if (source == nullptr) return d.Fail("a bitmap transfer without a source bitmap");
  if (srcWidth == 0 || srcHeight == 0 || width == 0 || height == 0) return true;
  // The signs must be noted before they are removed. A negative source extent reads backwards from
  // the start: srcX 20 with srcWidth -5 becomes pixels 15 to 19, mirrored.
  bool flipX = srcWidth < 0, flipY = srcHeight < 0;
  if (srcWidth < 0) {
    srcX += srcWidth;
    srcWidth = -srcWidth;
  }
  if (srcHeight < 0) {
    srcY += srcHeight;
    srcHeight = -srcHeight;
  }

  Record r;
  r.state = d.MakeRecordState();
  r.brush = d.state.brush;
  if (!KeepsAxes(d.toDevice)) {
    // Source pixel coordinates -> logical -> device; the replay needs the way back.
    const XFORM toLogical{width / srcWidth, 0, 0, height / srcHeight, x - srcX * (width / srcWidth),
                          y - srcY * (height / srcHeight)};
    // With x 100, width 20, srcX 5 and srcWidth 10, toLogical has scale 2 and offset 90, so source
    // 5 lands on 100 and source 15 on 120.
    ImageData img;
    img.source = source;
    img.rop = rop;
    // A transform that flattens the image to a line or point has no inverse. There is nothing to
    // show, so this counts as success.
    if (!Invert(Combine(toLogical, d.toDevice), img.deviceToSource)) return true;
    const std::vector<IPoint> c = DeviceCorners(d, x, y, width, height);
    r.draw = Widen(PointsBox(c), 1);
    r.visual = PointsBox(c);
    r.data = std::move(img);
    d.Push(std::move(r));
    return true;
  }

  // Mirroring can come from the source extent, the destination extent or the transform, and any
  // two of them cancel. With width and eM11 both negative the inner comparison is false, and the
  // source's own flag stays as it was.
  flipX = flipX != ((width < 0) != (d.toDevice.eM11 < 0));
  flipY = flipY != ((height < 0) != (d.toDevice.eM22 < 0));
  const RectD rect{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                   std::max(y, y + height)};
  BltData b;
  b.dest = RegionBox(d.toDevice, rect);
  b.rop = rop;
  if (b.dest.Empty()) return true;
  const int32_t dw = b.dest.right - b.dest.left, dh = b.dest.bottom - b.dest.top;
  // At equal size and unmirrored, the record refers to the caller's bitmap and keeps the source
  // offset. In the other case a new bitmap of exactly the destination's size is made, so its
  // offset stays at the default.
  if (dw == srcWidth && dh == srcHeight && !flipX && !flipY) {
    b.source = source;
    b.srcX = srcX;
    b.srcY = srcY;
  } else {
    // Nearest source pixel to each destination pixel's centre; outside the source is white.
    b.source = Bitmap::Create(dw, dh, true);
    if (!b.source) return d.Fail("the scaled bitmap is too large");
    // Adding 0.5 samples at pixel centres. Two source rows over four destination rows give 0.25,
    // 0.75, 1.25 and 1.75, so rows 0, 0, 1, 1; four over two give rows 1 and 3. Mirroring only
    // reverses the index first.
    for (int32_t j = 0; j < dh; ++j) {
      const int32_t jj = flipY ? dh - 1 - j : j;
      const int32_t sy = srcY + int32_t(std::floor((jj + 0.5) * srcHeight / dh));
      for (int32_t i = 0; i < dw; ++i) {
        const int32_t ii = flipX ? dw - 1 - i : i;
        const int32_t sx = srcX + int32_t(std::floor((ii + 0.5) * srcWidth / dw));
        const bool inside = sx >= 0 && sy >= 0 && sx < source->width() && sy < source->height();
        if (inside && !source->White(sx, sy)) b.source->Set(i, j, false);
      }
    }
  }
  r.draw = r.visual = b.dest;
  r.data = std::move(b);
  d.Push(std::move(r));
  return true;
}

bool DeviceContext::StretchDIBits(double x, double y, double width, double height, int srcX,
                                  int srcY, int srcWidth, int srcHeight, const Dib& dib, uint32_t rop) {
  Impl& d = *impl_;
  if (d.inPath || !Finite(x) || !Finite(y) || !Finite(width) || !Finite(height)) return false;
  if (dib == nullptr) return d.Fail("no bitmap");
  DibLayout layout;
  std::string why;
  if (!ReadDibLayout(*dib, layout, why)) return d.Fail(why);
  // Unlike StretchBlt, a negative source extent draws nothing here; mirroring is asked for through
  // the destination's signs. The layout is read first, so a bad bitmap fails even when the
  // rectangle is empty.
  if (srcWidth <= 0 || srcHeight <= 0 || width == 0 || height == 0) return true;
  if (srcWidth > 32767 || srcHeight > 32767 || std::abs(srcX) > 32767 || std::abs(srcY) > 32767)
    return d.Fail("the source rectangle does not fit 16-bit coordinates");

  Record r;
  r.state = d.MakeRecordState();
  r.brush = d.state.brush;
  if (!KeepsAxes(d.toDevice)) {
    // Conversions are cached by the bitmap's address, and the entry holds the bitmap so that
    // address cannot pass to another one meanwhile. Later draws reuse the result and do not see
    // bytes changed since.
    DeviceContext::Impl::FromDib& made = d.fromDib[dib.get()];
    made.dib = dib;
    if (!made.mono) {
      GreyImage grey;
      if (!DecodeDib(*dib, grey, why)) return d.Fail(why);
      made.mono = MonoFromGrey(grey);
      if (!made.mono) return d.Fail("the bitmap is too large");
    }
    ImageData img;
    img.source = made.mono;
    img.rop = rop;
    // Rows of the decoded image count from the top.
    const double topRow = layout.height - srcY - srcHeight;
    const XFORM toLogical{width / srcWidth, 0, 0, height / srcHeight,
                          x - srcX * (width / srcWidth), y - topRow * (height / srcHeight)};
    if (!Invert(Combine(toLogical, d.toDevice), img.deviceToSource)) return true;
    r.visual = PointsBox(DeviceCorners(d, x, y, width, height));
    r.draw = Widen(r.visual, 1);
    r.data = std::move(img);
    d.Push(std::move(r));
    return true;
  }

  const bool flipX = (width < 0) != (d.toDevice.eM11 < 0);
  const bool flipY = (height < 0) != (d.toDevice.eM22 < 0);
  DeviceContext::Impl::FromDib& made = d.fromDib[dib.get()];
  made.dib = dib;
  // One slot for each of the four orientations, 0 for unmirrored to 3 for both axes, filled on
  // first use. A failed conversion leaves the slot empty, so the next call tries again.
  Dib& turned = made.turned[int(flipX) + 2 * int(flipY)];
  if (!turned) turned = NormalizeDib(dib, flipX, flipY, why);
  if (!turned) return d.Fail(why);
  DibRecordData data;
  data.dib = turned;
  data.rop = rop;
  data.srcWidth = srcWidth;
  data.srcHeight = srcHeight;
  // Mirroring the whole bitmap moves the source rectangle too: in a width of 100, srcX 10 with
  // srcWidth 30 starts at 60 afterwards.
  data.srcX = flipX ? layout.width - srcX - srcWidth : srcX;
  // Top-down rows were put bottom-up, which turns the source rectangle as a flip does.
  data.srcY = (flipY != layout.topDown) ? layout.height - srcY - srcHeight : srcY;
  const RectD rect{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                   std::max(y, y + height)};
  data.dest = RegionBox(d.toDevice, rect);
  if (data.dest.Empty()) return true;
  r.draw = r.visual = data.dest;
  r.data = std::move(data);
  d.Push(std::move(r));
  return true;
}

bool DeviceContext::SetDIBitsToDevice(double x, double y, uint16_t firstScan, uint16_t scanCount,
                                      const Dib& dib) {
  Impl& d = *impl_;
  if (d.inPath || !Finite(x) || !Finite(y)) return false;
  if (dib == nullptr || dib->info.size() < sizeof(BITMAPINFOHEADER)) return d.Fail("no bitmap");
  if (scanCount == 0) return true;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib->info.data(), sizeof h);
  // The bits hold just the lines drawn: checked as a bitmap of that height.
  auto part = std::make_shared<DibData>(*dib);
  // Only this copy gets the reduced height; the caller's header keeps the full one, which the
  // placement below needs. The sign of the height carries the row order and is kept.
  BITMAPINFOHEADER ph = h;
  const bool topDown = h.biHeight < 0;
  ph.biHeight = topDown ? -int32_t(scanCount) : int32_t(scanCount);
  std::memcpy(part->info.data(), &ph, sizeof ph);
  DibLayout layout;
  std::string why;
  if (!ReadDibLayout(*part, layout, why)) return d.Fail(why);
  const int32_t fullHeight = topDown ? -h.biHeight : h.biHeight;
  // Scan lines count up from the bottom: in a bottom-up bitmap 100 rows high, firstScan 20 with
  // scanCount 10 lies 70 rows below y.
  const double top = y + double(fullHeight) - firstScan - scanCount;

  const XFORM& m = d.toDevice;
  // The direct route needs one bitmap pixel to be exactly one device pixel, unmirrored, in a plain
  // bottom-up format. Other cases go through StretchDIBits with the partial copy, whose header
  // matches the lines supplied, so its source starts at 0, 0.
  const bool oneToOne = KeepsAxes(m) && m.eM11 == 1 && m.eM22 == 1 && !topDown &&
                        h.biCompression == 0 && h.biBitCount != 16 && h.biBitCount != 32;
  if (!oneToOne)
    return StretchDIBits(x, top, layout.width, scanCount, 0, 0, layout.width, scanCount, part, SRCCOPY);

  DibRecordData data;
  // This record takes the caller's bitmap with its full height, and firstScan and scanCount say
  // which lines are present.
  data.dib = dib;
  data.toDevice = true;
  data.firstScan = firstScan;
  data.scanCount = scanCount;
  data.srcWidth = layout.width;
  data.srcHeight = scanCount;
  const IPoint at = RoundPoint(d.Dev(PointD{x, y}));
  const int32_t devTop = at.y + fullHeight - firstScan - scanCount;
  data.dest = Box{at.x, devTop, at.x + layout.width, devTop + scanCount};
  Record r;
  r.state = d.MakeRecordState();
  r.draw = r.visual = data.dest;
  r.data = std::move(data);
  d.Push(std::move(r));
  return true;
}

}  // namespace host::dc
