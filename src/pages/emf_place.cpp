// Where a vector page lands on the piece: its own millimetres at the print resolution, from the
// piece's top-left corner; the host's base transform (fit, mirror) comes after.
//
// The page's top-left corner is its origin in every format read here (an EMF frame's left and
// top, a WMF box's, an SVG viewport's), so the same design drawn by different programs lands on
// the same pixels even when their frames differ by a margin on the right or at the bottom.
#include <cmath>
#include <cstdio>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

// Sizes within this of the piece still fit: frames are rounded to 0.01 mm and pixels.
constexpr double kSlackMm = 0.05;

std::string Mm(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

bool CheckPageFits(const host::dc::DeviceContext& dc, const PageFrame& frame, bool fit,
                   std::string& error) {
  if (!(frame.widthMm > 0) || !(frame.heightMm > 0) || !std::isfinite(frame.widthMm) ||
      !std::isfinite(frame.heightMm)) {
    error = "the page has no size";
    return false;
  }
  const double dpi = dc.Resolution();
  if (fit || !(dpi > 0)) return true;
  const double pieceW = dc.PageWidth() * 25.4 / dpi, pieceH = dc.PageHeight() * 25.4 / dpi;
  if (frame.widthMm > pieceW + kSlackMm || frame.heightMm > pieceH + kSlackMm) {
    error = "the page is " + Mm(frame.widthMm) + " x " + Mm(frame.heightMm) +
            " mm, larger than the piece " + Mm(pieceW) + " x " + Mm(pieceH) +
            " mm (--fit scales it to the piece)";
    return false;
  }
  return true;
}

XFORM PageToDevice(const host::dc::DeviceContext& dc, const XFORM& base) {
  const double scale = dc.Resolution() / 25.4;   // pixels per millimetre
  return host::dc::Combine(XFORM{scale, 0, 0, scale, 0, 0}, base);
}

}  // namespace stamp::pages
