// Around a page's drawing: the job's font folders and image rule before it, the fonts' report and
// the negative after it.
//
// --invert turns the page's ground over with one raster operation (DSTINVERT) over the ground,
// after everything the page drew: what was black is left white and the rest of the ground is
// engraved, images and text alike. Cuts are lines of the driver, not raster, and stay as they are.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "pages/emf_canvas.h"
#include "pages/pages.h"
#include "platform/gdi/dib/dib_engine.h"

namespace stamp::pages {

bool PreparePage(const PageOptions& options, PagePreparation& out, std::string& error) {
  if (!ParseImageRule(options.image, out.images, error)) return false;
  for (const std::string& dir : options.fontDirs)
    if (!host::dib::AddFontDirectory(dir, error)) return false;
  return true;
}

std::optional<host::dc::Box> PageGround(const host::dc::DeviceContext& dc, const VectorPage* page,
                                        const host::dc::XFORM& base) {
  if (page == nullptr) return std::nullopt;
  const XFORM m = PageToDevice(dc, base);
  const double w = page->frame().widthMm, h = page->frame().heightMm;
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const PointD p : {PointD{0, 0}, PointD{w, 0}, PointD{w, h}, PointD{0, h}}) {
    const PointD d = Transform(m, p);
    x0 = std::min(x0, d.x);
    y0 = std::min(y0, d.y);
    x1 = std::max(x1, d.x);
    y1 = std::max(y1, d.y);
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  auto clamp = [](double v) { return int32_t(std::clamp(std::lround(v), -1000000L, 1000000L)); };
  return host::dc::Box{clamp(x0), clamp(y0), clamp(x1), clamp(y1)};
}

void InvertPageGround(host::dc::DeviceContext& dc, const PageOptions& options,
                      const std::optional<host::dc::Box>& ground, const host::dc::XFORM& base) {
  if (!options.invert) return;
  const std::optional<host::dc::Box> box = ground ? ground : dc.DrawingBounds();
  if (!box || box->Empty()) return;
  host::dc::Box b = *box;
  b = host::dc::Intersect(b, host::dc::Box{0, 0, dc.PageWidth(), dc.PageHeight()});
  if (b.Empty()) return;
  dc.SaveDC();
  dc.SetMapMode(host::dc::MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
  dc.ModifyWorldTransform(host::dc::XFORM{}, host::dc::MWT_IDENTITY);
  dc.SelectClipRect(nullptr);
  dc.SetBaseTransform(host::dc::XFORM{});
  dc.PatBlt(b.left, b.top, b.right - b.left, b.bottom - b.top, host::DSTINVERT);
  dc.SetBaseTransform(base);
  dc.RestoreDC(-1);
}

bool FinishPage(host::dc::DeviceContext& dc, const PageOptions& options, const std::string& path,
                const std::optional<host::dc::Box>& ground, const host::dc::XFORM& base,
                std::string& error) {
  for (const host::dib::FontNote& note : host::dib::TakeFontNotes()) {
    if (note.missing && options.strict) {
      error = path + ": the font family \"" + note.asked + "\" is not installed (--strict)";
      return false;
    }
    if (note.missing)
      std::cerr << "stamp: " << note.asked << ": not installed, printed with " << note.used << "\n";
    else
      std::cerr << "stamp: " << note.asked << ": printed with " << note.used << "\n";
  }
  InvertPageGround(dc, options, ground, base);
  return true;
}

}  // namespace stamp::pages
