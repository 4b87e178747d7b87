// Bitmaps to the driver: BITBLT for pattern blocks and memory bitmaps, STRETCHDIBITS and
// SETDIBITSTODEVICE for DIBs, each cut to the record's clip and the band beforehand (the source
// origin moves with the destination's).
//
// A DIB the driver answers with -1 (RLE compressed, a raster operation other than SRCCOPY, a header
// it does not take) is drawn here: decoded, turned into a one-bit bitmap of the destination area
// by the driver's own rule (grey = (5 red + 9 green + 2 blue) / 16; one-bit bitmaps black only
// for grey 0, others dithered by the 8 x 8 threshold table), with the driver's pixel stepping
// (the k-th destination pixel reads source pixel ceil((k + 1) x source / destination) - 1, rows
// from the bottom), and handed to BITBLT with the record's raster operation.
//
// A bitmap under rotation or shear is mapped pixel by pixel: each device pixel's centre taken
// back through the inverse transform to the source pixel it lands on.
#include <cmath>
#include <cstring>

#include "driver/entry.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

const void* RecordBrush(BandContext& ctx, const Record& record) {
  if (!record.brush) return nullptr;
  const void* phys = ctx.objects->Brush(*record.brush);
  if (phys == nullptr && ctx.objects->lastFailed()) ctx.failed = true;
  return phys;
}

bool BrushWhite(const Record& record) {
  if (!record.brush || record.brush->logical.lbStyle == BS_HOLLOW) return true;
  const COLORREF c = record.brush->logical.lbColor;
  const int grey = (5 * int(c & 0xFF) + 9 * int((c >> 8) & 0xFF) + 2 * int((c >> 16) & 0xFF)) / 16;
  return grey >= 128;
}

const GreyImage* Decoded(BandContext& ctx, const DibData& dib) {
  auto& cache = *ctx.greyCache;
  if (auto it = cache.find(&dib); it != cache.end()) return it->second.grey.empty() ? nullptr : &it->second;
  GreyImage grey;
  std::string why;
  if (!DecodeDib(dib, grey, why)) {
    if (ctx.error->empty()) *ctx.error = "a bitmap could not be drawn: " + why;
    grey = GreyImage{};
  }
  auto [it, added] = cache.emplace(&dib, std::move(grey));
  return it->second.grey.empty() ? nullptr : &it->second;
}

// The fallback of a DIB: the destination area as a one-bit bitmap, then BITBLT.
void DibFallback(BandContext& ctx, const Record& record, const DibData& dib, const Box& dest, int32_t srcX,
                 int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop, const Box& area) {
  const GreyImage* grey = Decoded(ctx, dib);
  if (grey == nullptr) return;
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  BitmapRef mono = Bitmap::Create(w, h, true);
  if (!mono) {
    ctx.failed = true;
    return;
  }
  const int64_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const int64_t k = dest.bottom - 1 - y;   // rows count from the bottom
    const int64_t fromBottom = srcY + (((k + 1) * srcHeight + dh - 1) / dh) - 1;
    const int64_t row = grey->height - 1 - fromBottom;
    if (row < 0 || row >= grey->height) continue;
    for (int32_t x = area.left; x < area.right; ++x) {
      const int64_t kx = x - dest.left;
      const int64_t col = srcX + (((kx + 1) * srcWidth + dw - 1) / dw) - 1;
      if (col < 0 || col >= grey->width) continue;
      if (GreyIsBlack(grey->At(int32_t(col), int32_t(row)), grey->oneBit, x, y))
        mono->Set(x - area.left, y - area.top, false);
    }
  }
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  const void* brush = RecordBrush(ctx, record);
  stamp::BITBLT(ctx.device, int16_t(area.left), int16_t(area.top), mono->header(), 0, 0, int16_t(w),
                int16_t(h), rop, brush, &mode);
  ++ctx.summary->fallbacks;
}

}  // namespace

void EmitBlt(BandContext& ctx, const Record& record, const BltData& b) {
  const Box area = Intersect(DrawArea(ctx, record), b.dest);
  if (area.Empty()) return;
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  const void* brush = RecordBrush(ctx, record);
  if (ctx.failed) return;
  stamp::BITBLT(ctx.device, int16_t(area.left), int16_t(area.top), b.source ? b.source->header() : nullptr,
                int16_t(b.srcX + area.left - b.dest.left), int16_t(b.srcY + area.top - b.dest.top),
                int16_t(area.right - area.left), int16_t(area.bottom - area.top), b.rop, brush, &mode);
}

void EmitDib(BandContext& ctx, const Record& record, const DibRecordData& d) {
  const Box area = Intersect(DrawArea(ctx, record), d.dest);
  if (area.Empty()) return;
  const DibData& dib = *d.dib;
  RECT clip = ToRect(area);
  const DRAWMODE mode = MakeDrawMode(ctx, record.state);
  int16_t result;
  if (d.toDevice) {
    // The driver changes biHeight during the call: it gets a copy of the header block.
    std::vector<uint8_t> info = dib.info;
    BITMAPINFOHEADER h;
    std::memcpy(&h, info.data(), sizeof h);
    const int32_t y = d.dest.top - (h.biHeight - d.firstScan - d.scanCount);
    result = stamp::SETDIBITSTODEVICE(ctx.device, int16_t(d.dest.left), int16_t(y), d.firstScan, d.scanCount,
                                      &clip, &mode, dib.bits.data(), uint32_t(dib.bits.size()),
                                      reinterpret_cast<BITMAPINFO*>(info.data()), uint32_t(info.size()),
                                      nullptr);
    if (result != -1) return;
    // Drawn here at 1:1 from a bitmap of just the lines given.
    DibData part = dib;
    h.biHeight = d.scanCount;
    std::memcpy(part.info.data(), &h, sizeof h);
    DibFallback(ctx, record, part, d.dest, 0, 0, d.srcWidth, d.scanCount, SRCCOPY, area);
    return;
  }
  const void* brush = RecordBrush(ctx, record);
  if (ctx.failed) return;
  // A destination wider or taller than 16-bit extents carry is drawn here, in wider arithmetic.
  if (d.dest.right - d.dest.left > 32767 || d.dest.bottom - d.dest.top > 32767) {
    DibFallback(ctx, record, dib, d.dest, d.srcX, d.srcY, d.srcWidth, d.srcHeight, d.rop, area);
    return;
  }
  result = stamp::STRETCHDIBITS(ctx.device, 0, int16_t(d.dest.left), int16_t(d.dest.top),
                                int16_t(d.dest.right - d.dest.left), int16_t(d.dest.bottom - d.dest.top),
                                int16_t(d.srcX), int16_t(d.srcY), int16_t(d.srcWidth), int16_t(d.srcHeight),
                                dib.bits.data(), uint32_t(dib.bits.size()), dib.Info(),
                                uint32_t(dib.info.size()), nullptr, d.rop, brush, &mode, &clip);
  if (result != -1) return;
  DibFallback(ctx, record, dib, d.dest, d.srcX, d.srcY, d.srcWidth, d.srcHeight, d.rop, area);
}

void EmitImage(BandContext& ctx, const Record& record, const ImageData& img) {
  const Box area = Intersect(DrawArea(ctx, record), record.draw);
  if (area.Empty() || !img.source) return;
  Offscreen off;
  if (!MakeOffscreen(area, off)) {
    ctx.failed = true;
    return;
  }
  const Bitmap& src = *img.source;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) {
      const PointD s = Apply(img.deviceToSource, PointD{x + 0.5, y + 0.5});
      const double fx = std::floor(s.x), fy = std::floor(s.y);
      if (fx < 0 || fy < 0 || fx >= src.width() || fy >= src.height()) continue;
      off.cover->Set(x + off.dx(), y + off.dy(), false);
      if (!src.White(int(fx), int(fy))) off.ink->Set(x + off.dx(), y + off.dy(), false);
    }
  TransferOffscreenRop3(ctx, off, img.rop, BrushWhite(record), area);
}

}  // namespace host::dc
