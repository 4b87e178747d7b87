// Text and pixels to the driver. Text goes through EXTTEXTOUT with the record's clip cut to the
// band (and to its own rectangle under ETO_CLIPPED), so it ends up as pixels of the band. Mirrored
// text is drawn off-screen in its unmirrored frame, turned over, and transferred.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/entry.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

Box MirrorBox(const Box& b, int32_t a) { return Box{a - b.right + 1, b.top, a - b.left + 1, b.bottom}; }

// The characters of the text that can meet the columns left .. right - 1, and where the first of
// them starts: a glyph reaches t.reach beyond its advance at most. Text without advances is sent
// whole. Characters between two that meet are kept, so the pen positions stay as they were.
struct Run {
  size_t first = 0, count = 0;
  int32_t x = 0;
};
Run VisibleRun(const TextData& t, int32_t left, int32_t right) {
  const Run whole{0, t.text.size(), t.origin.x};
  if (t.advances.size() != t.text.size()) return whole;
  Run run;
  int64_t pen = t.origin.x;
  bool found = false;
  for (size_t i = 0; i < t.advances.size(); ++i) {
    const int64_t next = pen + t.advances[i];
    if (std::max(pen, next) + t.reach > left && std::min(pen, next) - t.reach < right) {
      if (!found) {
        if (pen < INT16_MIN || pen > INT16_MAX) return whole;
        run.first = i;
        run.x = int32_t(pen);
        found = true;
      }
      run.count = i + 1 - run.first;
    }
    pen = next;
  }
  return run;
}

void MirroredText(BandContext& ctx, const Record& record, const TextData& t) {
  const Box deviceArea = Intersect(DrawArea(ctx, record), record.draw);
  if (deviceArea.Empty()) return;
  const Box frameArea = MirrorBox(deviceArea, t.mirrorA);
  Offscreen off;
  if (!MakeOffscreen(frameArea, off)) {
    ctx.failed = true;
    return;
  }
  const void* font = ctx.memoryObjects->Font(t.font);
  if (font == nullptr) {
    if (ctx.memoryObjects->lastFailed()) ctx.failed = true;
    return;
  }
  Box clip = frameArea;
  if (t.hasRect && (t.options & ETO_CLIPPED)) clip = Intersect(clip, t.rect);
  if (clip.Empty()) return;
  const Run run = VisibleRun(t, clip.left, clip.right);
  if (run.count == 0 && !(t.hasRect && (t.options & ETO_OPAQUE))) return;
  const bool part = run.count > 0;
  DrawOffscreen(ctx, off, record.state, [&](BITMAP* bitmap, const DRAWMODE& mode) {
    Box c = clip;
    c = Box{c.left + off.dx(), c.top + off.dy(), c.right + off.dx(), c.bottom + off.dy()};
    RECT clipRect = ToRect(c);
    RECT opaque{};
    if (t.hasRect) {
      opaque = ToRect(Box{t.rect.left + off.dx(), t.rect.top + off.dy(), t.rect.right + off.dx(),
                          t.rect.bottom + off.dy()});
    }
    const size_t first = part ? run.first : 0;
    DMEXTTEXTOUT(bitmap, int16_t((part ? run.x : t.origin.x) + off.dx()), int16_t(t.origin.y + off.dy()),
                 &clipRect, t.text.data() + first, int16_t(part ? run.count : t.text.size()), font, &mode,
                 nullptr, t.widths.empty() ? nullptr : t.widths.data() + first, t.hasRect ? &opaque : nullptr,
                 t.options);
  });
  const Offscreen turned = MirrorOffscreen(off, t.mirrorA);
  if (!turned.cover) {
    ctx.failed = true;
    return;
  }
  // Text writes its colours whatever the raster operation.
  TransferOffscreen(ctx, turned, R2_COPYPEN, deviceArea);
}

}  // namespace

void EmitText(BandContext& ctx, const Record& record, const TextData& t) {
  if (t.mirrored) {
    MirroredText(ctx, record, t);
    return;
  }
  Box area = DrawArea(ctx, record);
  if (t.hasRect && (t.options & ETO_CLIPPED)) area = Intersect(area, t.rect);
  if (area.Empty()) return;
  const void* font = ctx.objects->Font(t.font);
  if (font == nullptr) {
    if (ctx.objects->lastFailed()) ctx.failed = true;
    return;
  }
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  RECT clip = ToRect(area);
  // The driver draws nothing at all when an opaque rectangle misses the band, text included; an
  // opaque box that is empty or lies outside this band has nothing to paint here, so it is not sent.
  RECT opaque = ToRect(t.rect);
  const bool paintBox = t.hasRect && (t.options & ETO_OPAQUE) && !Intersect(t.rect, area).Empty();
  const uint16_t options = paintBox ? t.options : uint16_t(t.options & ~ETO_OPAQUE);
  // Only the characters that can meet the area are sent (all of them when an opaque box is to be
  // painted and none can).
  Run run = VisibleRun(t, area.left, area.right);
  if (run.count == 0) {
    if (!paintBox) return;
    run = Run{0, t.text.size(), t.origin.x};
  }
  stamp::EXTTEXTOUT(ctx.device, int16_t(run.x), int16_t(t.origin.y), &clip, t.text.data() + run.first,
                    int16_t(run.count), font, &mode, nullptr,
                    t.widths.empty() ? nullptr : t.widths.data() + run.first, paintBox ? &opaque : nullptr,
                    options);
}

void EmitPixel(BandContext& ctx, const Record& record, const PixelData& p) {
  const Box area = DrawArea(ctx, record);
  if (p.point.x < area.left || p.point.x >= area.right || p.point.y < area.top || p.point.y >= area.bottom)
    return;
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  stamp::PIXEL(ctx.device, int16_t(p.point.x), int16_t(p.point.y), ctx.objects->Colour(p.colour), &mode);
}

}  // namespace host::dc
