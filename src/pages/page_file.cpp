// A page file drawn with the page options.
//
//   read ─► measure (drawn once: bounds, the figures it hands the driver) ─► decide the frames ─►
//   place (fit shrinks, --center, --piece auto, mirror about the drawing's own bounds) ─►
//   draw again under that base transform ─► fence and cut outline drawn and put in front
//
//   page list:  fence rectangle, cut outline, the page ...
//
// Every kind of page is placed alike: its top-left corner at the piece's top-left corner (a page
// script's coordinates are device pixels from there), unless --center or --piece auto move it.
//
// The driver makes the first closed figure of its nesting tree the fence (visiting a figure before
// the figures inside it) and cuts inner figures before the figures around them. So the fence is
// drawn first and lies around everything; the cut outline is closed and lies around the drawing,
// so every figure of the page nests inside it and it is cut last. With --cut the fence lies
// outside the cut outline: the raster is engraved up to the fence, so the laser cuts through
// engraved rubber and nothing stands between the drawing and the cut.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <iostream>

#include "pages/emf_canvas.h"
#include "pages/pages.h"
#include "pages/pdf_reader.h"

namespace stamp::pages {
namespace {

using host::dc::Box;
using host::dc::DeviceContext;
using host::dc::PointD;
using host::dc::XFORM;

constexpr double kSqrt2 = 1.4142135623730951;
// A closed figure whose points lie this near the drawing's bounds, or outside them, surrounds it.
constexpr int32_t kFenceSlack = 2;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int32_t MmToPixels(const DeviceContext& dc, double mm) {
  return int32_t(std::lround(mm * dc.Resolution() / 25.4));
}
double PixelsToMm(const DeviceContext& dc, double px) {
  return dc.Resolution() > 0 ? px * 25.4 / dc.Resolution() : 0;
}
std::string Mm(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

bool ReadStandardInput(std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
}

// Text with no NUL byte: what a page script on standard input looks like (it has no name to end
// in ".page").
bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && std::find(bytes.begin(), bytes.end(), uint8_t(0)) == bytes.end();
}

enum class CutShape { Rect, Round, Oval };
struct CutShapeName {
  const char* name;
  CutShape shape;
};
constexpr CutShapeName kCutShapes[] = {{"rect", CutShape::Rect}, {"round", CutShape::Round}, {"oval", CutShape::Oval}};

bool FindCutShape(const std::string& name, CutShape& out) {
  for (const CutShapeName& s : kCutShapes)
    if (name == s.name) {
      out = s.shape;
      return true;
    }
  return false;
}

// A box grown by margin pixels on every side, as corner coordinates (inclusive pixels).
struct Corners {
  double x0, y0, x1, y1;
};
Corners Around(const Box& b, double margin) {
  return Corners{b.left - margin, b.top - margin, b.right - 1 + margin, b.bottom - 1 + margin};
}
Corners Clamp(const DeviceContext& dc, Corners c) {
  const double w = std::max(dc.PageWidth() - 1, 0), h = std::max(dc.PageHeight() - 1, 0);
  return Corners{std::clamp(c.x0, 0.0, w), std::clamp(c.y0, 0.0, h), std::clamp(c.x1, 0.0, w), std::clamp(c.y1, 0.0, h)};
}

// The cut outline around the drawing box: a closed polyline, its last point its first.
std::vector<PointD> CutOutline(const Box& drawing, double margin, CutShape shape) {
  const Corners c = Around(drawing, margin);
  std::vector<PointD> points;
  switch (shape) {
    case CutShape::Rect:
      points = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
      break;
    case CutShape::Round: {
      // Corners of a quarter of the shorter side, but never so round that the arc reaches into
      // the drawing's box: its corner stays inside while r (sqrt 2 - 1) <= margin sqrt 2.
      const double w = c.x1 - c.x0, h = c.y1 - c.y0;
      const double r = std::max(0.0, std::min(std::min(w, h) / 4, margin * (2 + kSqrt2)));
      const int steps = std::clamp(int(r / 2), 4, 64);
      const struct {
        double cx, cy, a0;
      } arcs[] = {{c.x1 - r, c.y0 + r, -M_PI / 2}, {c.x1 - r, c.y1 - r, 0}, {c.x0 + r, c.y1 - r, M_PI / 2},
                  {c.x0 + r, c.y0 + r, M_PI}};
      for (const auto& a : arcs)
        for (int i = 0; i <= steps; ++i) {
          const double t = a.a0 + M_PI / 2 * i / steps;
          points.push_back({std::round(a.cx + r * std::cos(t)), std::round(a.cy + r * std::sin(t))});
        }
      break;
    }
    case CutShape::Oval: {
      // The ellipse through the drawing box's corners, scaled by sqrt 2, then the margin.
      const double cx = (drawing.left + drawing.right - 1) / 2.0, cy = (drawing.top + drawing.bottom - 1) / 2.0;
      const double a = (drawing.right - 1 - drawing.left) / 2.0 * kSqrt2 + margin;
      const double b = (drawing.bottom - 1 - drawing.top) / 2.0 * kSqrt2 + margin;
      const int steps = std::clamp(int(M_PI * (a + b) / 4), 32, 1440);
      for (int i = 0; i < steps; ++i) {
        const double t = 2 * M_PI * i / steps;
        points.push_back({std::round(cx + a * std::cos(t)), std::round(cy + b * std::sin(t))});
      }
      break;
    }
  }
  std::vector<PointD> out;
  for (const PointD& p : points)
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  out.push_back(out.front());
  return out;
}

Box BoxOf(const std::vector<PointD>& points) {
  Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const PointD& p : points) {
    b.left = std::min(b.left, int32_t(std::floor(p.x)));
    b.top = std::min(b.top, int32_t(std::floor(p.y)));
    b.right = std::max(b.right, int32_t(std::floor(p.x)) + 1);
    b.bottom = std::max(b.bottom, int32_t(std::floor(p.y)) + 1);
  }
  return b;
}

Box Shift(const Box& b, int32_t dx, int32_t dy) { return Box{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy}; }

// How far the frames reach beyond the drawing box on each side, for a drawing of w x h pixels.
struct Frames {
  bool fence = false, cut = false;
  double fencePx = 0, cutPx = 0;
  CutShape shape = CutShape::Rect;
  double ReachX(double w) const { return Reach(w); }
  double ReachY(double h) const { return Reach(h); }

 private:
  double Reach(double size) const {
    double r = 0;
    if (cut) r += cutPx + (shape == CutShape::Oval ? size * (kSqrt2 - 1) / 2 : 0);
    if (fence) r += fencePx;
    return r;
  }
};

void DrawFrames(DeviceContext& dc, const Frames& frames, const Box& drawing) {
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
  std::vector<PointD> cut;
  Box inside = drawing;
  if (frames.cut) {
    cut = CutOutline(drawing, frames.cutPx, frames.shape);
    inside = BoxOf(cut);
  }
  if (frames.fence) {
    const Corners c = Clamp(dc, Around(inside, frames.fencePx));
    dc.Rectangle(RectD{c.x0, c.y0, c.x1, c.y1});
  }
  if (frames.cut) dc.Polyline(cut);
  dc.RestoreDC(-1);
}

XFORM Then(const XFORM& a, const XFORM& b) { return host::dc::Combine(a, b); }

}  // namespace

bool ParseCutShape(const std::string& name, std::string& error) {
  CutShape shape;
  if (FindCutShape(name, shape)) return true;
  std::string known;
  for (const CutShapeName& s : kCutShapes) known += std::string(known.empty() ? "" : ", ") + s.name;
  error = "--cut-shape " + name + " is not a shape of cut outline (" + known + ")";
  return false;
}

bool DrawPageFile(DeviceContext& dc, const std::string& path, const PageOptions& options, std::string& error,
                  PageReport* reportOut) {
  PageReport localReport;
  PageReport& report = reportOut != nullptr ? *reportOut : localReport;
  report = PageReport{};
  const bool fromStdin = path == "-";
  const std::string name = fromStdin ? "standard input" : path;
  std::vector<uint8_t> bytes;
  std::string why;
  if (fromStdin ? !ReadStandardInput(bytes, why) : !ReadWholeFile(path, bytes, why)) {
    error = name + ": " + why;
    return false;
  }
  CutShape shape = CutShape::Rect;
  if (!FindCutShape(options.cutShape, shape)) {
    ParseCutShape(options.cutShape, error);
    return false;
  }
  PageKind kind = DetectPageKind(path, bytes);
  if (fromStdin && kind == PageKind::Unknown && LooksLikeText(bytes)) kind = PageKind::Script;
  PagePreparation prepared;
  if (!PreparePage(options, prepared, error)) return false;
  std::function<void()> body;
  Script script;
  Image image;
  std::unique_ptr<VectorPage> vector;
  XFORM base{};   // the vector page's drawing reads it when it is drawn
  switch (kind) {
    case PageKind::Script: {
      const std::string text(bytes.begin(), bytes.end());
      if (!ParsePageScript(text, name, fromStdin ? "." : DirectoryOf(path), script, error)) return false;
      ApplyImageRule(script, prepared.images);
      body = [&] { DrawPageScript(dc, script); };
      break;
    }
    case PageKind::Png:
    case PageKind::Bmp:
    case PageKind::Jpeg:
      if (!ReadImage(bytes, image, why)) {
        error = name + ": " + why;
        return false;
      }
      image.dib = ToEngraving(image.dib, prepared.images);
      body = [&] { DrawImagePage(dc, image); };
      break;
    case PageKind::Pdf: {
      // The chosen page becomes an SVG document, read as one.
      std::vector<uint8_t> svg;
      int pages = 0;
      if (!PdfPageToSvg(bytes, options.page, svg, pages, why)) {
        error = name + ": " + why;
        return false;
      }
      if (pages > 1)
        std::cerr << "stamp: " << name << ": page " << options.page << " of " << pages << " printed (--page N prints another)\n";
      bytes = std::move(svg);
      kind = PageKind::Svg;
    }
      [[fallthrough]];
    case PageKind::Emf:
    case PageKind::Wmf:
    case PageKind::Svg: {
      VectorPageOptions vectorOptions;
      if (!ParseCutRule(options.cuts, vectorOptions.cuts, why)) {
        error = name + ": " + why;
        return false;
      }
      // The drawing, not the page's frame, must fit the piece: that is checked below for every
      // kind of page alike.
      vectorOptions.fit = true;
      vectorOptions.images = prepared.images;
      vectorOptions.name = name;
      const VectorKind vectorKind = kind == PageKind::Emf   ? VectorKind::Emf
                                    : kind == PageKind::Wmf ? VectorKind::Wmf
                                                            : VectorKind::Svg;
      vector = VectorPage::Read(dc, vectorKind, std::move(bytes), vectorOptions, why);
      if (!vector) {
        error = name + ": " + why;
        return false;
      }
      // What lies beyond the page's own frame (half a border's stroke at its edge) is not part of
      // the design, as the program that saved the page shows it.
      body = [&] {
        const double scale = dc.Resolution() / 25.4;
        dc.SaveDC();
        dc.IntersectClipRect(host::dc::RectD{0, 0, vector->frame().widthMm * scale, vector->frame().heightMm * scale});
        vector->Draw(dc, base);
        dc.RestoreDC(-1);
      };
      break;
    }
    case PageKind::Unknown:
      error = name + ": not a page that can be printed (PNG, JPEG, BMP, EMF, WMF, SVG, PDF, or a page script named *.page)";
      return false;
  }

  // ---- Measure: the page as it is, at the piece's corner ----
  dc.SetBaseTransform(base);
  body();
  InvertPageGround(dc, options, PageGround(dc, vector.get(), base), base);
  const std::optional<Box> measured = dc.DrawingBounds();
  bool closedInside = false;   // a closed figure that surrounds not all the drawing
  {
    const std::vector<host::dc::PlannedFigure> figures = dc.PlannedFigures();
    std::set<size_t> figureRecords;
    for (const host::dc::PlannedFigure& f : figures) {
      // The page's own fence: a closed figure around all of the drawing (its pen aside).
      if (f.closed && measured) {
        const Box& m = *measured;
        const bool around = f.box.left <= m.left + kFenceSlack && f.box.top <= m.top + kFenceSlack &&
                            f.box.right >= m.right - kFenceSlack && f.box.bottom >= m.bottom - kFenceSlack;
        report.pageFence = report.pageFence || around;
        closedInside = closedInside || !around;
      }
      figureRecords.insert(f.record);
    }
    report.cutFigures = int(figures.size());
    report.raster = dc.RecordCount() > figureRecords.size();
  }
  dc.DiscardPage();
  if (!measured) {
    error = name + ": the page is blank: it draws nothing to engrave or cut";
    return false;
  }
  const Box b0 = *measured;

  // ---- The frames ----
  if (options.noFence && (options.fenceMm || options.cutMm)) {
    error = options.cutMm ? "--no-fence cannot go with --cut: the cut outline needs the fence outside it"
                          : "--no-fence and --fence contradict each other";
    return false;
  }
  Frames frames;
  frames.cut = options.cutMm.has_value();
  frames.fence = options.fenceMm || frames.cut || (options.autoFence && !options.noFence && !report.pageFence);
  frames.shape = shape;
  if (frames.cut) frames.cutPx = MmToPixels(dc, *options.cutMm);
  if (frames.fence) {
    const int32_t asked = MmToPixels(dc, options.fenceMm.value_or(kDefaultFenceMm));
    frames.fencePx = std::max(asked, options.minFenceMarginPx);
    report.fenceAdded = true;
    report.fenceMarginMm = frames.fencePx > asked ? PixelsToMm(dc, frames.fencePx)
                                                  : options.fenceMm.value_or(kDefaultFenceMm);
    if (frames.fencePx > asked)
      report.notes.push_back("the fence margin is raised to " + Mm(report.fenceMarginMm) +
                             " mm, the reach of the shoulders and widening");
    // The page's closed figures inside the drawing are cut: the fence added is the driver's.
    if (!frames.cut && !options.fenceMm)
      report.notes.push_back(std::string(closedInside ? "the page's closed outlines do not surround its drawing"
                                                      : "the page has no closed outline to fence the engraving with") +
                             ": a fence is added " + Mm(report.fenceMarginMm) +
                             " mm around the drawing (--fence MM sets the margin, --no-fence prints the page as it is)");
  }
  report.cutAdded = frames.cut;
  if (frames.cut) ++report.cutFigures;

  // ---- Placement ----
  const double pieceW = dc.PageWidth(), pieceH = dc.PageHeight();
  const double bw = b0.right - b0.left, bh = b0.bottom - b0.top;
  const double k = frames.cut && shape == CutShape::Oval ? kSqrt2 : 1.0;
  double s = 1;
  if (options.fit) {
    const double gx = frames.ReachX(0) + 1, gy = frames.ReachY(0) + 1;
    const double fitW = (pieceW - 2 * gx) / (k * bw), fitH = (pieceH - 2 * gy) / (k * bh);
    s = std::min({1.0, fitW, fitH});
    if (!(s > 0)) {
      error = name + ": the piece is too small for the fence and cut margins";
      return false;
    }
    report.fitScale = s;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%%", s * 100);
    report.notes.push_back(s < 1 ? std::string("--fit: the drawing is shrunk to ") + percent + " to fit the piece"
                                 : std::string("--fit: the drawing fits the piece as it is: not scaled"));
  }
  Box b1 = b0;
  if (s < 1)
    b1 = Box{int32_t(std::floor(b0.left * s)), int32_t(std::floor(b0.top * s)), int32_t(std::ceil(b0.right * s)),
             int32_t(std::ceil(b0.bottom * s))};
  const double w1 = b1.right - b1.left, h1 = b1.bottom - b1.top;
  int32_t tx = 0, ty = 0;
  if (options.center) {
    tx = int32_t(std::lround((pieceW - (b1.left + b1.right)) / 2));
    ty = int32_t(std::lround((pieceH - (b1.top + b1.bottom)) / 2));
  } else if (options.pieceAuto || s < 1) {
    // The drawing with its frames at the piece's corner.
    tx = int32_t(std::ceil(frames.ReachX(w1))) - b1.left;
    ty = int32_t(std::ceil(frames.ReachY(h1))) - b1.top;
  }
  else {
    // A cut outline and the fence outside it that would reach past the piece's top or left edge
    // move the drawing in with them, so the cut runs through engraved rubber on every side. A
    // fence alone is only held to the piece's edge: the page stays at the piece's corner.
    const int32_t rx = frames.cut ? int32_t(std::ceil(frames.ReachX(w1))) : 0;
    const int32_t ry = frames.cut ? int32_t(std::ceil(frames.ReachY(h1))) : 0;
    tx = std::max(0, rx - b1.left);
    ty = std::max(0, ry - b1.top);
    if (tx > 0 || ty > 0)
      report.notes.push_back("the drawing is moved " + Mm(PixelsToMm(dc, tx)) + " mm right and " +
                             Mm(PixelsToMm(dc, ty)) + " mm down, so its cut outline and fence lie on the piece");
  }
  const Box b2 = Shift(b1, tx, ty);
  base = Then(XFORM{s, 0, 0, s, double(tx), double(ty)}, XFORM{});
  if (options.mirror) base = Then(base, XFORM{-1, 0, 0, 1, double(b2.left + b2.right), 0});

  // ---- Draw ----
  dc.SetBaseTransform(base);
  body();
  if (!FinishPage(dc, options, name, PageGround(dc, vector.get(), base), base, error)) return false;
  Box drawing = b2;
  if (s < 1)
    if (const std::optional<Box> drawn = dc.DrawingBounds()) drawing = host::dc::Union(drawing, *drawn);
  report.drawing = drawing;
  Box reach = drawing;   // what must lie on the piece: the drawing and its cut outline
  if (frames.cut) reach = host::dc::Union(reach, BoxOf(CutOutline(drawing, frames.cutPx, shape)));
  report.outer = reach;
  if (frames.fence) {
    const Corners c = Around(reach, frames.fencePx);
    report.outer = Box{int32_t(c.x0), int32_t(c.y0), int32_t(c.x1) + 1, int32_t(c.y1) + 1};
  }
  // One device pixel of slack: a design of exactly the piece's size rounds to a pixel more.
  const Box piece{-1, -1, int32_t(pieceW) + 1, int32_t(pieceH) + 1};
  if (!options.pieceAuto && (reach.left < piece.left || reach.top < piece.top || reach.right > piece.right ||
                             reach.bottom > piece.bottom)) {
    const std::string what = frames.cut ? "the drawing with its cut outline" : "the drawing";
    const double rw = PixelsToMm(dc, reach.right - reach.left), rh = PixelsToMm(dc, reach.bottom - reach.top);
    const std::string pieceText =
        (options.pieceWidthMm > 0 && options.pieceLengthMm > 0
             ? Mm(options.pieceWidthMm) + " x " + Mm(options.pieceLengthMm)
             : Mm(PixelsToMm(dc, pieceW)) + " x " + Mm(PixelsToMm(dc, pieceH))) +
        " mm";
    if (reach.right - reach.left > int32_t(pieceW) + 1 || reach.bottom - reach.top > int32_t(pieceH) + 1)
      error = name + ": " + what + " is " + Mm(rw) + " x " + Mm(rh) + " mm, larger than the piece " + pieceText +
              " (--fit shrinks it, --piece WxH or --piece auto sets the piece)";
    else
      error = name + ": " + what + " lies partly off the piece " + pieceText + " (from " +
              Mm(PixelsToMm(dc, reach.left)) + ", " + Mm(PixelsToMm(dc, reach.top)) + " to " +
              Mm(PixelsToMm(dc, reach.right)) + ", " + Mm(PixelsToMm(dc, reach.bottom)) +
              " mm; --center places it on the piece)";
    dc.DiscardPage();
    return false;
  }
  if (frames.fence || frames.cut) {
    const size_t pageRecords = dc.RecordCount();
    dc.SetBaseTransform(XFORM{});
    DrawFrames(dc, frames, drawing);
    dc.SetBaseTransform(base);
    dc.MoveRecordsToFront(pageRecords);
  }
  return true;
}

}  // namespace stamp::pages
