// Interiors: a shape's fill reaches the driver as OS_SCANLINES when it announces PC_SCANLINE (the
// driver fills runs of its own solid brushes with its grey patterns and hands other brushes to the
// engine), else as one polygon when it announces PC_POLYGON and the fill is one contour, else it is
// drawn off-screen and transferred. Only the rows of the band and the clip are computed.
#include "driver/entry.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

// The fill drawn off-screen: cover from the spans themselves, ink by the engine's scanlines with
// the brush, so hatch gaps left transparent stay untouched.
void FillOffscreen(BandContext& ctx, const Record& record, const std::vector<Span>& spans,
                   const BrushObject& brush, const Box& area) {
  Offscreen off;
  if (!MakeOffscreen(area, off)) {
    ctx.failed = true;
    return;
  }
  const void* phys = ctx.memoryObjects->Brush(brush);
  const void* nullPen = ctx.memoryObjects->Pen(LOGPEN{PS_NULL, {0, 0}, 0});
  if (phys == nullptr) {
    if (ctx.memoryObjects->lastFailed()) ctx.failed = true;
    return;
  }
  DrawOffscreen(ctx, off, record.state, [&](BITMAP* bitmap, const DRAWMODE& mode) {
    std::vector<POINT> points;
    size_t i = 0;
    while (i < spans.size()) {
      const int32_t y = spans[i].y;
      points.assign(1, POINT{0, int16_t(y + off.dy())});
      while (i < spans.size() && spans[i].y == y && points.size() <= 8000) {
        points.push_back(POINT{int16_t(spans[i].x0 + off.dx()), int16_t(spans[i].x1 + off.dx())});
        ++i;
      }
      DMOUTPUT(bitmap, OS_SCANLINES, int16_t(points.size()), points.data(), nullPen, phys, &mode, nullptr);
    }
  });
  TransferOffscreen(ctx, off, record.state.rop2, area);
}

}  // namespace

void EmitFillSpans(BandContext& ctx, const Record& record, const SpanSource& source,
                   const BrushObject& brush) {
  Box area = Intersect(DrawArea(ctx, record), record.draw);
  area = Intersect(area, Box{0, area.top, ctx.pageWidth, area.bottom});
  if (area.Empty() || brush.logical.lbStyle == BS_HOLLOW) return;
  std::vector<Span> spans;
  source(area, spans);
  if (spans.empty()) return;
  if (ctx.caps.Scanlines()) {
    const void* phys = ctx.objects->Brush(brush);
    if (phys == nullptr && ctx.objects->lastFailed()) {
      ctx.failed = true;
      return;
    }
    if (phys != nullptr && SendScanlines(ctx, spans, phys, MakeDrawMode(ctx, record.state), area)) return;
  }
  FillOffscreen(ctx, record, spans, brush, area);
}

void EmitFill(BandContext& ctx, const Record& record, const std::vector<std::vector<IPoint>>& contours,
              bool winding, const BrushObject& brush) {
  if (brush.logical.lbStyle == BS_HOLLOW) return;
  if (!ctx.caps.Scanlines() && contours.size() == 1 && contours[0].size() >= 2 &&
      ctx.caps.Polygon(LOGPEN{PS_NULL, {0, 0}, 0})) {
    const Box area = Intersect(DrawArea(ctx, record), record.draw);
    if (area.Empty()) return;
    const void* phys = ctx.objects->Brush(brush);
    const void* nullPen = ctx.objects->Pen(LOGPEN{PS_NULL, {0, 0}, 0});
    if (phys != nullptr) {
      std::vector<POINT> points;
      for (IPoint p : contours[0]) points.push_back(POINT{int16_t(p.x), int16_t(p.y)});
      RECT clip = ToRect(area);
      const DRAWMODE mode = MakeDrawMode(ctx, record.state);
      if (stamp::OUTPUT(ctx.device, winding ? OS_WINDPOLYGON : OS_ALTPOLYGON, int16_t(points.size()),
                        points.data(), nullPen, phys, &mode, &clip) != -1)
        return;
    } else if (ctx.objects->lastFailed()) {
      ctx.failed = true;
      return;
    }
  }
  EmitFillSpans(ctx, record,
                [&](const Box& rows, std::vector<Span>& out) { ContourSpans(contours, winding, rows, out); },
                brush);
}

}  // namespace host::dc
