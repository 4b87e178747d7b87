// The drawing state: mapping modes, window and viewport, world and base transforms, raster
// operation, colours, alignment, fill mode, clip, selected objects, SaveDC and RestoreDC.
//
// Logical to device:  p ──world──► page space ──window/viewport──► device ──base──► the page's
// pixels. The base transform is the host's own (mirror, fit) and lies outside the saved state.
// The metric modes take their scales from the capability block, with y growing upward.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

// The window and viewport extents of a fixed mode.
bool FixedExtents(const GDIINFO& info, int mode, PointD& window, PointD& viewport) {
  POINT w{}, v{};
  switch (mode) {
    case MM_LOMETRIC: w = info.dpMLoWin; v = info.dpMLoVpt; break;
    case MM_HIMETRIC: w = info.dpMHiWin; v = info.dpMHiVpt; break;
    case MM_LOENGLISH: w = info.dpELoWin; v = info.dpELoVpt; break;
    case MM_HIENGLISH: w = info.dpEHiWin; v = info.dpEHiVpt; break;
    case MM_TWIPS: w = info.dpTwpWin; v = info.dpTwpVpt; break;
    default: return false;
  }
  // A block that reports no scale falls back to the logical resolution (one inch).
  static constexpr double kUnitsPerInch[] = {0, 0, 254, 2540, 100, 1000, 1440};
  const double res = info.dpLogPixelsX > 0 ? info.dpLogPixelsX : 300;
  if (w.x == 0 || w.y == 0 || v.x == 0 || v.y == 0) {
    window = PointD{kUnitsPerInch[mode], kUnitsPerInch[mode]};
    viewport = PointD{res, -res};
    return true;
  }
  window = PointD{double(std::abs(w.x)), double(std::abs(w.y))};
  // y grows upward in every metric mode, whatever sign the block gives its viewport.
  viewport = PointD{double(std::abs(v.x)), -double(std::abs(v.y))};
  return true;
}

// Isotropic: the viewport extent shrinks on the axis with the larger scale, signs kept.
void MakeIsotropic(DcState& s) {
  const double sx = s.viewportExt.x / s.windowExt.x;
  const double sy = s.viewportExt.y / s.windowExt.y;
  if (std::fabs(sx) < std::fabs(sy))
    s.viewportExt.y = std::copysign(std::fabs(sx) * std::fabs(s.windowExt.y), sy);
  else
    s.viewportExt.x = std::copysign(std::fabs(sy) * std::fabs(s.windowExt.x), sx);
}

}  // namespace

void DeviceContext::Impl::UpdateTransform() {
  const DcState& s = state;
  const double sx = s.viewportExt.x / s.windowExt.x;
  const double sy = s.viewportExt.y / s.windowExt.y;
  XFORM page{sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx, s.viewportOrg.y - s.windowOrg.y * sy};
  toDevice = Combine(Combine(s.world, page), base);
}

double DeviceContext::Impl::DeviceScale() const {
  return std::sqrt(std::fabs(Determinant(toDevice)));
}

LOGPEN DeviceContext::Impl::DevicePen() const {
  LOGPEN pen = state.pen ? state.pen->logical : StockPen(Stock::BlackPen)->logical;
  if (pen.lopnWidth.x > 0) {
    // A pen of one pixel on the page's own scale stays one pixel under the base transform: a
    // page fitted to the piece keeps its hairlines (the lines the driver cuts) hairlines.
    const double pageScale = DeviceScale() / std::sqrt(std::fabs(Determinant(base)));
    double w = std::floor(pen.lopnWidth.x * pageScale + 0.5);
    if (w > 1) w = std::floor(pen.lopnWidth.x * DeviceScale() + 0.5);
    pen.lopnWidth.x = int16_t(std::clamp(w, 1.0, 32767.0));
  }
  pen.lopnWidth.y = 0;
  return pen;
}

RecordState DeviceContext::Impl::MakeRecordState() const {
  RecordState r;
  r.rop2 = int16_t(state.rop2);
  r.bkMode = int16_t(state.bkMode);
  r.bkColour = state.bkColour;
  r.textColour = state.textColour;
  r.clipped = state.clipped;
  r.clip = state.clip;
  r.mask = state.mask;
  return r;
}

int DeviceContext::SaveDC() {
  impl_->saved.push_back(impl_->state);
  return int(impl_->saved.size());
}

bool DeviceContext::RestoreDC(int level) {
  Impl& d = *impl_;
  const int depth = int(d.saved.size());
  // Relative levels count back from the top; absolute ones name a SaveDC result.
  const int64_t target = level < 0 ? int64_t(depth) + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  d.state = d.saved[size_t(target - 1)];
  d.saved.resize(size_t(target - 1));
  d.UpdateTransform();
  return true;
}

bool DeviceContext::SetMapMode(int mode) {
  Impl& d = *impl_;
  DcState& s = d.state;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return false;
  if (mode == MM_TEXT) {
    s.windowExt = s.viewportExt = PointD{1, 1};
  } else if (mode == MM_ISOTROPIC) {
    FixedExtents(d.info, MM_LOMETRIC, s.windowExt, s.viewportExt);
  } else if (mode != MM_ANISOTROPIC) {
    FixedExtents(d.info, mode, s.windowExt, s.viewportExt);
  }
  s.mapMode = mode;
  d.UpdateTransform();
  return true;
}

int DeviceContext::MapMode() const { return impl_->state.mapMode; }

void DeviceContext::SetWindowOrg(double x, double y) {
  impl_->state.windowOrg = PointD{x, y};
  impl_->UpdateTransform();
}

void DeviceContext::SetViewportOrg(double x, double y) {
  impl_->state.viewportOrg = PointD{x, y};
  impl_->UpdateTransform();
}

bool DeviceContext::SetWindowExt(double x, double y) {
  DcState& s = impl_->state;
  if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return false;
  if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
  s.windowExt = PointD{x, y};
  if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s);
  impl_->UpdateTransform();
  return true;
}

bool DeviceContext::SetViewportExt(double x, double y) {
  DcState& s = impl_->state;
  if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return false;
  if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
  s.viewportExt = PointD{x, y};
  if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s);
  impl_->UpdateTransform();
  return true;
}

bool DeviceContext::SetWorldTransform(const XFORM& xform) {
  XFORM inverse;
  if (!Invert(xform, inverse) || !std::isfinite(xform.eDx) || !std::isfinite(xform.eDy))
    return false;
  impl_->state.world = xform;
  impl_->UpdateTransform();
  return true;
}

bool DeviceContext::ModifyWorldTransform(const XFORM& xform, int mode) {
  XFORM& w = impl_->state.world;
  switch (mode) {
    case MWT_IDENTITY: return SetWorldTransform(XFORM{});
    case MWT_LEFTMULTIPLY: return SetWorldTransform(Combine(xform, w));
    case MWT_RIGHTMULTIPLY: return SetWorldTransform(Combine(w, xform));
    default: return false;
  }
}

XFORM DeviceContext::WorldTransform() const { return impl_->state.world; }

bool DeviceContext::SetBaseTransform(const XFORM& xform) {
  XFORM inverse;
  if (!Invert(xform, inverse)) return false;
  impl_->base = xform;
  impl_->UpdateTransform();
  return true;
}

PointD DeviceContext::LogicalToDevice(PointD p) const { return impl_->Dev(p); }

bool DeviceContext::SetROP2(int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return false;
  impl_->state.rop2 = rop2;
  return true;
}

void DeviceContext::SetBkMode(int mode) {
  impl_->state.bkMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
}

void DeviceContext::SetBkColor(COLORREF colour) { impl_->state.bkColour = colour & 0x00FFFFFF; }
void DeviceContext::SetTextColor(COLORREF colour) { impl_->state.textColour = colour & 0x00FFFFFF; }
void DeviceContext::SetTextAlign(uint16_t align) { impl_->state.textAlign = align; }

bool DeviceContext::SetPolyFillMode(int mode) {
  if (mode != ALTERNATE && mode != WINDING) return false;
  impl_->state.fillMode = mode;
  return true;
}

namespace {

// The device box of a logical rectangle; under rotation the box around its four corners (the
// clip is a rectangle of the device).
Box DeviceRect(const DeviceContext::Impl& d, const RectD& r) {
  RectD n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
  if (KeepsAxes(d.toDevice)) return RegionBox(d.toDevice, n);
  std::vector<IPoint> corners;
  for (PointD p : {PointD{n.left, n.top}, PointD{n.right, n.top}, PointD{n.right, n.bottom},
                   PointD{n.left, n.bottom}})
    corners.push_back(RoundPoint(d.Dev(p)));
  Box b = PointsBox(corners);
  return Box{b.left, b.top, b.right - 1, b.bottom - 1};
}

}  // namespace

bool DeviceContext::IntersectClipRect(const RectD& rect) {
  DcState& s = impl_->state;
  const Box box = DeviceRect(*impl_, rect);
  s.clip = s.clipped ? Intersect(s.clip, box) : (box.Empty() ? Box{} : box);
  s.clipped = true;
  impl_->UpdateClipMask(impl_->state.shapes.size());
  return !s.clip.Empty();
}

void DeviceContext::SelectClipRect(const RectD* rect) {
  DcState& s = impl_->state;
  s.shapes.clear();
  s.mask.reset();
  if (rect == nullptr) {
    s.clipped = false;
    s.clip = Box{};
    return;
  }
  const Box box = DeviceRect(*impl_, *rect);
  s.clipped = true;
  s.clip = box.Empty() ? Box{} : box;
}

std::optional<Box> DeviceContext::ClipBox() const {
  if (!impl_->state.clipped) return std::nullopt;
  return impl_->state.clip;
}

void DeviceContext::SelectPen(const Pen& pen) {
  impl_->state.pen = pen ? pen : StockPen(Stock::BlackPen);
}

void DeviceContext::SelectBrush(const Brush& brush) {
  impl_->state.brush = brush ? brush : StockBrush(Stock::HollowBrush);
}

void DeviceContext::SelectFont(const Font& font) { impl_->state.font = font ? font : StockFont(); }

PointD DeviceContext::CurrentPosition() const { return impl_->state.position; }

}  // namespace host::dc
