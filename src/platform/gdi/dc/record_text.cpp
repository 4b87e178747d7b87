// Text into the page list: the reference point and alignment resolved to the top-left corner of
// the character cell, which is where EXTTEXTOUT places text, and the font made a device font.
//
// The window/viewport transform moves and scales text but never turns or mirrors its glyphs (a
// mapping mode with y upward still writes upright text); the world and base transforms turn them
// (the escapement follows the rotation) and mirror them. Mirrored text cannot be handed to the
// driver as text: it is recorded in an unmirrored frame, drawn there off-screen at replay and
// turned over.
//
//   reference ─ TA_LEFT/CENTER/RIGHT along the baseline, TA_TOP/BASELINE/BOTTOM across it
//        (x, y) ┌───────────┐ cell top
//               │  T e x t  │ ascent
//               └───────────┘ cell bottom
//
// The cell is measured at record time through EXTTEXTOUT on a memory bitmap (a negative count
// only measures), with the font realised for it through REALIZEOBJECT.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/entry.h"
#include "platform/gdi/dib/dib_engine.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// The transform of glyph shapes: world, the page's scales without their signs, base.
XFORM GlyphTransform(const DeviceContext::Impl& d) {
  const DcState& s = d.state;
  const double sx = std::fabs(s.viewportExt.x / s.windowExt.x);
  const double sy = std::fabs(s.viewportExt.y / s.windowExt.y);
  XFORM w = s.world;
  w.eDx = w.eDy = 0;
  XFORM b = d.base;
  b.eDx = b.eDy = 0;
  return Combine(Combine(w, XFORM{sx, 0, 0, sy, 0, 0}), b);
}

struct Measure {
  int32_t width = 0, height = 0, ascent = 0;
};

bool MeasureText(DeviceContext::Impl& d, const LOGFONT& font, const std::string& text,
                 const std::vector<int16_t>& widths, Measure& out) {
  if (!d.measureBitmap) d.measureBitmap = Bitmap::Create(16, 1);
  if (!d.measureBitmap) return false;
  if (!d.measureObjects) d.measureObjects = std::make_unique<Realizer>(d.measureBitmap->header());
  const void* phys = d.measureObjects->Font(font);
  if (phys == nullptr) return false;
  const dib::PhysFont* pf = dib::AsFont(phys);
  out.ascent = pf != nullptr ? pf->ascent : 0;
  out.height = pf != nullptr ? pf->height : std::abs(font.lfHeight);
  if (text.empty()) return true;
  DRAWMODE mode{};
  mode.Rop2 = R2_COPYPEN;
  mode.bkMode = TRANSPARENT;
  const int16_t count = int16_t(-int32_t(text.size()));
  const uint32_t extent =
      stamp::EXTTEXTOUT(d.measureBitmap->header(), 0, 0, nullptr, text.data(), count, phys, &mode,
                        nullptr, widths.empty() ? nullptr : widths.data(), nullptr, 0);
  if (extent == 0x80000000u) return false;
  out.width = int32_t(extent & 0xFFFF);
  out.height = int32_t(extent >> 16);
  if (!widths.empty()) {
    int32_t sum = 0;
    for (int16_t w : widths) sum += w;
    out.width = sum;
  }
  return true;
}

Box LogicalRectToDevice(const DeviceContext::Impl& d, const RectD& r) {
  const RectD n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
  if (KeepsAxes(d.toDevice)) return RegionBox(d.toDevice, n);
  std::vector<IPoint> c;
  for (PointD p : {PointD{n.left, n.top}, PointD{n.right, n.top}, PointD{n.right, n.bottom},
                   PointD{n.left, n.bottom}})
    c.push_back(RoundPoint(d.Dev(p)));
  const Box b = PointsBox(c);
  return Box{b.left, b.top, b.right - 1, b.bottom - 1};
}

// Device box <-> frame box of mirrored text: x of one is mirrorA - x of the other.
Box MirrorBox(const Box& b, int32_t a) { return Box{a - b.right + 1, b.top, a - b.left + 1, b.bottom}; }

// Each character's advance, measured one by one, and the text's measure from them: the engine
// adds the advances up as they are (its width keeps 16 bits).
bool MeasureEach(DeviceContext::Impl& d, const LOGFONT& font, const std::string& text,
                 const std::vector<int16_t>& widths, std::vector<int32_t>& advances, Measure& out) {
  advances.clear();
  int64_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t a = 0;
    if (!widths.empty()) {
      a = widths[i];
    } else {
      Measure one;
      if (!MeasureText(d, font, text.substr(i, 1), {}, one)) return false;
      a = one.width;
      out.height = one.height;
      out.ascent = one.ascent;
    }
    advances.push_back(a);
    sum += a;
  }
  out.width = widths.empty() ? int32_t(uint16_t(uint64_t(sum))) : int32_t(sum);
  return true;
}

}  // namespace

bool DeviceContext::TextOut(double x, double y, const std::string& text) {
  return ExtTextOut(x, y, 0, nullptr, text, nullptr);
}

bool DeviceContext::ExtTextOut(double x, double y, uint16_t options, const RectD* rect,
                               const std::string& text, const std::vector<double>* widths) {
  Impl& d = *impl_;
  if (d.inPath) return d.Fail("text cannot be part of a path");
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (text.size() > 32767) return d.Fail("text longer than 32767 characters");
  if (widths != nullptr && widths->size() < text.size()) return d.Fail("fewer widths than characters");
  if (rect == nullptr) options &= uint16_t(~(ETO_OPAQUE | ETO_CLIPPED));

  const bool updateCp = (d.state.textAlign & TA_UPDATECP) != 0;
  const PointD ref = updateCp ? d.state.position : PointD{x, y};
  const PointD p = d.Dev(ref);

  // The glyph frame: mirrored frames are drawn unmirrored and turned over.
  XFORM g = GlyphTransform(d);
  const bool mirrored = Determinant(g) < 0;
  if (mirrored) g = Combine(g, XFORM{-1, 0, 0, 1, 0, 0});

  const LOGFONT logical = (d.state.font ? d.state.font : StockFont())->logical;
  LOGFONT font = logical;
  const double e = logical.lfEscapement * kPi / 1800.0;
  const double heightScale = Length(g.eM21, g.eM22);
  const double along = Length(g.eM11 * std::cos(e) - g.eM21 * std::sin(e),
                              g.eM12 * std::cos(e) - g.eM22 * std::sin(e));
  auto scaled = [](int16_t v, double s) {
    if (v == 0) return int16_t(0);
    const double r = std::clamp(std::floor(std::fabs(v) * s + 0.5), 1.0, 8192.0);
    return int16_t(v < 0 ? -r : r);
  };
  font.lfHeight = scaled(logical.lfHeight == 0 ? int16_t(-12) : logical.lfHeight, heightScale);
  font.lfWidth = scaled(logical.lfWidth, Length(g.eM11, g.eM12));
  // Baseline direction on the device; escapements count counter-clockwise on a y-down page.
  const PointD dir = Apply(g, PointD{std::cos(e), -std::sin(e)});
  const double theta = std::atan2(-dir.y, dir.x);
  int32_t esc = int32_t(std::lround(theta * 1800.0 / kPi));
  if (esc < 0) esc += 3600;
  font.lfEscapement = int16_t(esc % 3600);
  font.lfOrientation = font.lfEscapement;

  std::vector<int16_t> devWidths;
  if (widths != nullptr) {
    double cum = 0;
    int32_t prev = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      cum += (*widths)[i] * along;
      const int32_t next = int32_t(std::clamp(std::floor(cum + 0.5), -32768.0, 32767.0));
      devWidths.push_back(int16_t(std::clamp(next - prev, -32768, 32767)));
      prev = next;
    }
  }

  // Text that may run past the page is measured character by character, so that a band can be
  // sent only the characters that meet it.
  Measure m;
  std::vector<int32_t> advances;
  const bool mayPass = devWidths.empty() && text.size() > 1 &&
                       2.0 * double(text.size()) * std::abs(font.lfHeight) > d.info.dpHorzRes;
  if (!(mayPass && MeasureEach(d, font, text, devWidths, advances, m)) &&
      !MeasureText(d, font, text, devWidths, m))
    return d.Fail("the font could not be realised");

  const double c = std::cos(theta), s = std::sin(theta);
  const PointD base{c, -s}, down{s, c};
  const uint16_t horizontal = d.state.textAlign & TA_CENTER;
  const uint16_t vertical = d.state.textAlign & TA_BASELINE;
  const double offAlong = horizontal == TA_CENTER ? m.width / 2.0 : horizontal == TA_RIGHT ? m.width : 0;
  const double offDown = vertical == TA_BASELINE ? m.ascent : vertical == TA_BOTTOM ? m.height : 0;
  const PointD origin{p.x - offAlong * base.x - offDown * down.x, p.y - offAlong * base.y - offDown * down.y};

  if (updateCp) {
    // The advance, turned back into logical units.
    XFORM inv;
    XFORM lin = d.toDevice;
    lin.eDx = lin.eDy = 0;
    if (Invert(lin, inv)) {
      const PointD adv{m.width * base.x * (mirrored ? -1 : 1), m.width * base.y};
      const PointD back = Apply(inv, adv);
      d.state.position = PointD{ref.x + back.x, ref.y + back.y};
    }
  }
  if (text.empty() && !(options & ETO_OPAQUE)) return true;

  TextData t;
  t.text = text;
  t.widths = std::move(devWidths);
  t.options = options;
  t.font = font;
  t.origin = RoundPoint(origin);
  t.mirrored = mirrored;
  // The frame's pixel f lands on device pixel 2 p - 1 - f: the pixel mirror of a page mirrored
  // about p, as x -> 2 p - x mirrors the pixels [x, x + 1).
  t.mirrorA = 2 * RoundCoord(p.x) - 1;

  // The cell, with room for glyphs that reach past their advances (italics, bearings).
  std::vector<IPoint> cell;
  for (PointD k : {PointD{0, 0}, PointD{double(m.width), 0}, PointD{double(m.width), double(m.height)},
                   PointD{0, double(m.height)}})
    cell.push_back(RoundPoint(PointD{origin.x + k.x * base.x + k.y * down.x,
                                     origin.y + k.x * base.y + k.y * down.y}));
  Box frame = Widen(PointsBox(cell), m.height / 2 + 2);
  Box visual = PointsBox(cell);
  if (text.empty()) frame = visual = Box{};
  if (rect != nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    const Box device = LogicalRectToDevice(d, *rect);
    t.hasRect = true;
    t.rect = mirrored ? MirrorBox(device, t.mirrorA) : device;
    if (options & ETO_CLIPPED) {
      frame = Intersect(frame, t.rect);
      visual = Intersect(visual, t.rect);
    }
    if (options & ETO_OPAQUE) {
      frame = Union(frame, t.rect);
      visual = Union(visual, t.rect);
    }
  }
  if (frame.Empty()) return true;
  t.frame = frame;
  const Box device = mirrored ? MirrorBox(frame, t.mirrorA) : frame;
  if (font.lfEscapement == 0 && (device.left < 0 || device.right > d.info.dpHorzRes)) {
    Measure again;
    if (!advances.empty() ||
        (MeasureEach(d, font, text, t.widths, advances, again) && again.width == m.width)) {
      t.advances = std::move(advances);
      t.reach = m.height / 2 + 2;
    }
  }

  Record r;
  r.state = d.MakeRecordState();
  r.draw = mirrored ? MirrorBox(frame, t.mirrorA) : frame;
  r.visual = mirrored ? MirrorBox(visual, t.mirrorA) : visual;
  r.data = std::move(t);
  d.Push(std::move(r));
  return true;
}

}  // namespace host::dc
