// Where a vector page lands on the piece: its own millimetres at the print resolution, from the
// piece's top-left corner, or scaled to fit; mirrored about the piece's middle on request.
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

bool PlacePage(const host::dc::DeviceContext& dc, const PageFrame& frame, const Placement& placement,
               XFORM& pageToDevice, std::string& error) {
  const double dpi = dc.Resolution();
  const double pieceW = dc.PageWidth(), pieceH = dc.PageHeight();
  if (!(dpi > 0) || !(pieceW > 0) || !(pieceH > 0)) {
    error = "the device has no page to draw on";
    return false;
  }
  if (!(frame.widthMm > 0) || !(frame.heightMm > 0) || !std::isfinite(frame.widthMm) ||
      !std::isfinite(frame.heightMm)) {
    error = "the page has no size";
    return false;
  }
  const double pieceWMm = pieceW * 25.4 / dpi, pieceHMm = pieceH * 25.4 / dpi;
  double scale = dpi / 25.4;   // pixels per millimetre
  if (placement.fit) {
    scale = std::min(pieceW / frame.widthMm, pieceH / frame.heightMm);
  } else if (frame.widthMm > pieceWMm + kSlackMm || frame.heightMm > pieceHMm + kSlackMm) {
    error = "the page is " + Mm(frame.widthMm) + " x " + Mm(frame.heightMm) +
            " mm, larger than the piece " + Mm(pieceWMm) + " x " + Mm(pieceHMm) +
            " mm (--fit scales it to the piece)";
    return false;
  }
  pageToDevice = XFORM{scale, 0, 0, scale, 0, 0};
  if (placement.mirror) {
    pageToDevice.eM11 = -scale;
    pageToDevice.eDx = pieceW;
  }
  return true;
}

}  // namespace stamp::pages
