// A page file drawn with the page options.
//
// --fit draws the page once to learn its bounds, then again under a base transform that scales
// those bounds to the piece (room left for the fence and cut margins) and centres them. --mirror
// adds x -> width - x to the base transform, so raster and cuts are mirrored alike. --cut and
// --fence are drawn last, around the bounds of everything drawn, and put before the page on the
// page list, cut first:
//
//   page list:  cut outline, fence rectangle, the page ...
//
// The fence must be the first closed figure the driver meets, and no closed figure may hold it:
// the driver makes the first closed figure of its nesting tree the fence, visiting a figure before
// the figures inside it. So the cut outline, which lies around the fence, is an open figure: it
// runs once around and on one pixel past its start, which closes the cut on the material while
// the driver takes it as open. The fence and the closed figures inside it nest in the cut outline
// and are cut before it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "pages/emf_canvas.h"
#include "pages/pages.h"
#include "pages/pdf_reader.h"

namespace stamp::pages {
namespace {

using host::dc::Box;
using host::dc::DeviceContext;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int32_t MmToPixels(const DeviceContext& dc, double mm) {
  return int32_t(std::lround(mm * dc.Resolution() / 25.4));
}

// A box grown by margin pixels on every side, as corner coordinates within the page.
struct Corners {
  int32_t x0, y0, x1, y1;
};
Corners Around(const DeviceContext& dc, const Box& b, int32_t margin) {
  const int32_t w = std::max(dc.PageWidth() - 1, 0), h = std::max(dc.PageHeight() - 1, 0);
  return Corners{std::clamp(b.left - margin, 0, w), std::clamp(b.top - margin, 0, h),
                 std::clamp(b.right - 1 + margin, 0, w), std::clamp(b.bottom - 1 + margin, 0, h)};
}

void DrawFrames(DeviceContext& dc, const PageOptions& options, const Box& bounds) {
  using namespace host::dc;
  dc.SaveDC();
  dc.SetMapMode(MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
  dc.ModifyWorldTransform(XFORM{}, MWT_IDENTITY);
  dc.SelectPen(CreatePen(host::PS_SOLID, 0, 0));
  dc.SelectBrush(CreateHollowBrush());
  dc.SetROP2(host::R2_COPYPEN);
  dc.SelectClipRect(nullptr);
  if (options.cutMm) {
    const Corners c = Around(dc, bounds, MmToPixels(dc, *options.cutMm + options.fenceMm.value_or(0)));
    const double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    dc.Polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}, {std::min(x0 + 1, x1), y0}});
  }
  if (options.fenceMm) {
    const Corners c = Around(dc, bounds, MmToPixels(dc, *options.fenceMm));
    dc.Rectangle(RectD{double(c.x0), double(c.y0), double(c.x1), double(c.y1)});
  }
  dc.RestoreDC(-1);
}

}  // namespace

bool DrawPageFile(DeviceContext& dc, const std::string& path, const PageOptions& options, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(path, bytes, why)) {
    error = path + ": " + why;
    return false;
  }
  PageKind kind = DetectPageKind(path, bytes);
  std::function<void()> body;
  Script script;
  Image image;
  std::unique_ptr<VectorPage> vector;
  host::dc::XFORM base{};   // the vector page's drawing reads it when it is drawn
  switch (kind) {
    case PageKind::Script: {
      const std::string text(bytes.begin(), bytes.end());
      if (!ParsePageScript(text, path, DirectoryOf(path), script, error)) return false;
      body = [&] { DrawPageScript(dc, script); };
      break;
    }
    case PageKind::Png:
    case PageKind::Bmp:
      if (!(kind == PageKind::Png ? ReadPng(bytes, image, why) : ReadBmp(bytes, image, why))) {
        error = path + ": " + why;
        return false;
      }
      body = [&] { DrawImagePage(dc, image); };
      break;
    case PageKind::Pdf: {
      // The chosen page becomes an SVG document, read as one.
      std::vector<uint8_t> svg;
      int pages = 0;
      if (!PdfPageToSvg(bytes, options.page, svg, pages, why)) {
        error = path + ": " + why;
        return false;
      }
      if (pages > 1)
        std::cerr << "stamp: " << path << ": page " << options.page << " of " << pages << " printed (--page N prints another)\n";
      bytes = std::move(svg);
      kind = PageKind::Svg;
    }
      [[fallthrough]];
    case PageKind::Emf:
    case PageKind::Wmf:
    case PageKind::Svg: {
      VectorPageOptions vectorOptions;
      if (!ParseCutRule(options.cuts, vectorOptions.cuts, why)) {
        error = path + ": " + why;
        return false;
      }
      vectorOptions.fit = options.fit;
      vectorOptions.name = path;
      const VectorKind vectorKind = kind == PageKind::Emf   ? VectorKind::Emf
                                    : kind == PageKind::Wmf ? VectorKind::Wmf
                                                            : VectorKind::Svg;
      vector = VectorPage::Read(dc, vectorKind, std::move(bytes), vectorOptions, why);
      if (!vector) {
        error = path + ": " + why;
        return false;
      }
      body = [&] { vector->Draw(dc, base); };
      break;
    }
    case PageKind::Unknown:
      error = path + ": not a page that can be printed (PNG, BMP, EMF, WMF, SVG, PDF, or a page script named *.page)";
      return false;
  }

  const double width = dc.PageWidth(), height = dc.PageHeight();
  if (options.fit) {
    dc.SetBaseTransform(base);
    body();
    const std::optional<Box> b = dc.DrawingBounds();
    dc.DiscardPage();
    if (b) {
      const double margin =
          2.0 * MmToPixels(dc, options.fenceMm.value_or(0) + options.cutMm.value_or(0)) + 2;
      const double bw = b->right - b->left, bh = b->bottom - b->top;
      const double s = std::min((width - margin) / bw, (height - margin) / bh);
      if (s > 0 && std::isfinite(s)) {
        const double cx = (b->left + b->right) / 2.0, cy = (b->top + b->bottom) / 2.0;
        base = host::dc::XFORM{s, 0, 0, s, width / 2 - cx * s, height / 2 - cy * s};
      }
    }
  }
  if (options.mirror) base = host::dc::Combine(base, host::dc::XFORM{-1, 0, 0, 1, width, 0});
  dc.SetBaseTransform(base);
  body();
  if (options.fenceMm || options.cutMm) {
    const std::optional<Box> b = dc.DrawingBounds();
    if (!b) {
      error = path + ": the page draws nothing to put a fence or cut around";
      return false;
    }
    const size_t pageRecords = dc.RecordCount();
    dc.SetBaseTransform(host::dc::XFORM{});
    DrawFrames(dc, options, *b);
    dc.SetBaseTransform(base);
    dc.MoveRecordsToFront(pageRecords);
  }
  return true;
}

}  // namespace stamp::pages
