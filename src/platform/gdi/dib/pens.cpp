// Pens: realisation from LOGPEN, and the pen's stroke along a path.
//
// Width 0 and 1 give the thin pen, which draws lines by the graphics layer's rule (each segment
// without its last pixel) and may be styled. Wider pens draw the union of round-capped segments,
// which gives round caps and round joins at once; like the graphics layer, they draw every style
// as solid. A pen's colour is the nearest of black and white.
#include <cstdlib>
#include <cstring>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {

bool RealizePen(const LOGPEN* logical, PhysPen* out) {
  PhysPen pen{};
  pen.magic = kPenMagic;
  pen.style = PS_SOLID;
  pen.width = 1;
  if (logical != nullptr) {
    pen.style = logical->lopnStyle <= PS_INSIDEFRAME ? logical->lopnStyle : uint16_t(PS_SOLID);
    const int32_t w = std::abs(int32_t(logical->lopnWidth.x));
    pen.width = int16_t(w <= 1 ? 1 : (w > 32767 ? 32767 : w));
    pen.colour = uint8_t(NearestMono(logical->lopnColor & 0x00FFFFFF));
  }
  std::memcpy(out, &pen, sizeof pen);
  return logical != nullptr;
}

bool ReadPen(const void* object, PhysPen& out) {
  if (object == nullptr) return false;
  std::memcpy(&out, object, sizeof out);
  return out.magic == kPenMagic && out.style != PS_NULL;
}

void PenPath(const PhysPen& pen, const DrawState& state, const PathPoint* points, size_t count,
             bool closed, const Box& box, Stroke& out) {
  if (count == 0 || box.Empty()) return;
  if (pen.width <= 1) {
    int style = pen.style == PS_INSIDEFRAME ? int(PS_SOLID) : int(pen.style);
    Stroke thin;
    ThinPath(points, count, closed, style, box, thin);
    out.fg.insert(out.fg.end(), thin.fg.begin(), thin.fg.end());
    if (state.bkMode == OPAQUE) out.bg.insert(out.bg.end(), thin.bg.begin(), thin.bg.end());
  } else {
    const double w = pen.width;
    if (count == 1) {
      const FPoint p = WidePenPoint(points[0], pen.width);
      WideSegment(p, p, w, box, out.fg);
    }
    for (size_t i = 0; i + 1 < count; ++i)
      WideSegment(WidePenPoint(points[i], pen.width), WidePenPoint(points[i + 1], pen.width), w,
                  box, out.fg);
    if (closed && count > 2)
      WideSegment(WidePenPoint(points[count - 1], pen.width), WidePenPoint(points[0], pen.width),
                  w, box, out.fg);
  }
  Normalize(out.fg);
  Normalize(out.bg);
  out.bg = Subtract(out.bg, out.fg);
}

}  // namespace host::dib
