// The band loop: NEXTBAND hands out the page band by band; each band gets exactly the records that
// meet it, each clipped to the band, until NEXTBAND hands out an empty band.
//
// Culling is what keeps a figure from being captured twice: the driver captures a line or a
// rectangle in every band it arrives in whose top lies at or above all its points. A record that
// reaches OUTPUT as lines or a rectangle is therefore culled by the rows of its points alone (not
// widened by the pen; columns beside the page do not matter), so it arrives first in the band
// that holds its top point and is captured there, once; in later bands it reaches above the top
// and is skipped. Everything else is culled by the bounds of what it may touch, pens and text
// cells included, and drawn in every band it meets.
//
// Objects are realised when a band first needs them and kept until the page is done; then they
// are deleted through REALIZEOBJECT, so the driver's brush slots are free again.
#include <algorithm>

#include "driver/entry.h"
#include "host/spool.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

enum : int16_t { kNextBand = 3 };

bool PenStyled(const LOGPEN& pen) { return pen.lopnStyle >= PS_DASH && pen.lopnStyle <= PS_DASHDOTDOT; }
bool PenWide(const LOGPEN& pen) { return pen.lopnWidth.x > 1; }

bool PenOk(int16_t caps, const LOGPEN& pen) {
  if (pen.lopnStyle == PS_NULL) return true;
  if (PenWide(pen) && PenStyled(pen)) return (caps & CAPS_WIDESTYLED) != 0;
  if (PenWide(pen)) return (caps & CAPS_WIDE) != 0;
  if (PenStyled(pen)) return (caps & CAPS_STYLED) != 0;
  return true;
}

}  // namespace

bool Caps::Polyline(const LOGPEN& pen) const { return (lines & LC_POLYLINE) && PenOk(lines, pen); }
bool Caps::Rectangle(const LOGPEN& pen) const {
  return (polygonals & PC_RECTANGLE) && PenOk(polygonals, pen);
}
bool Caps::Polygon(const LOGPEN& pen) const { return (polygonals & PC_POLYGON) && PenOk(polygonals, pen); }
bool Caps::Ellipse(const LOGPEN& pen, bool circle) const {
  const int16_t bits = circle ? int16_t(CC_CIRCLES | CC_ELLIPSES) : int16_t(CC_ELLIPSES);
  return (curves & bits) && PenOk(curves, pen);
}
bool Caps::ArcLike(int16_t bit, const LOGPEN& pen) const { return (curves & bit) && PenOk(curves, pen); }

DRAWMODE MakeDrawMode(BandContext& ctx, const RecordState& state) {
  DRAWMODE mode{};
  mode.Rop2 = state.rop2;
  mode.bkMode = state.bkMode;
  mode.bkColor = ctx.objects->Colour(state.bkColour);
  mode.TextColor = ctx.objects->Colour(state.textColour);
  mode.LbkColor = state.bkColour;
  mode.LTextColor = state.textColour;
  return mode;
}

Box DrawArea(const BandContext& ctx, const Record& record) {
  Box area = ctx.band;
  if (record.state.clipped) area = Intersect(area, record.state.clip);
  if (ctx.inPiece) area = Intersect(area, ctx.piece);
  return area;
}

namespace {

void EmitWhole(BandContext& ctx, const Record& record);

}  // namespace

void EmitRecord(BandContext& ctx, const Record& record) {
  // Lines are cut: their clipping was done when they were drawn (ClipPolyline).
  if (!record.state.mask || std::holds_alternative<LinesData>(record.data)) {
    EmitWhole(ctx, record);
    return;
  }
  const std::vector<Box>& boxes = record.state.mask->boxes;
  auto it = std::lower_bound(boxes.begin(), boxes.end(), ctx.band.top - kMaxBoxHeight,
                             [](const Box& b, int32_t top) { return b.top < top; });
  for (; it != boxes.end() && it->top < ctx.band.bottom; ++it) {
    if (!Meets(*it, ctx.band) || !Meets(*it, record.draw)) continue;
    ctx.inPiece = true;
    ctx.piece = *it;
    EmitWhole(ctx, record);
    ctx.inPiece = false;
  }
}

namespace {

void EmitWhole(BandContext& ctx, const Record& record) {
  std::visit(
      [&](const auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, LinesData>) EmitLines(ctx, record, data);
        else if constexpr (std::is_same_v<T, ShapeData>) EmitShape(ctx, record, data);
        else if constexpr (std::is_same_v<T, TextData>) EmitText(ctx, record, data);
        else if constexpr (std::is_same_v<T, PixelData>) EmitPixel(ctx, record, data);
        else if constexpr (std::is_same_v<T, BltData>) EmitBlt(ctx, record, data);
        else if constexpr (std::is_same_v<T, DibRecordData>) EmitDib(ctx, record, data);
        else EmitImage(ctx, record, data);
      },
      record.data);
}

}  // namespace

bool DeviceContext::EndPage(const Progress& progress) {
  Impl& d = *impl_;
  if (!d.docStarted || d.docEnded) return d.Fail("no document is open");
  if (d.pageDone) return d.Fail("the page was already printed");
  d.pageDone = true;
  d.error.clear();

  // Any memory bitmap stands for "memory bitmap" to the engine; this one is never drawn into.
  BitmapRef memoryDevice = Bitmap::Create(16, 1);
  if (!memoryDevice) return d.Fail("out of memory");
  Realizer objects(d.device);
  Realizer memoryObjects(memoryDevice->header());

  BandContext ctx;
  ctx.device = d.device;
  ctx.pageWidth = d.info.dpHorzRes;
  ctx.caps = Caps{d.info.dpCurves, d.info.dpLines, d.info.dpPolygonals};
  ctx.objects = &objects;
  ctx.memoryObjects = &memoryObjects;
  ctx.summary = &d.summary;
  ctx.error = &d.error;
  std::map<const DibData*, GreyImage> greyCache;
  ctx.greyCache = &greyCache;

  d.summary = PageSummary{};
  d.summary.records = int(d.records.size());
  const int32_t pageRows = std::max<int32_t>(d.info.dpVertRes, 0);
  int total = 0;
  // The driver's band sequence ends; this bound only keeps a faulty one from running forever.
  const int32_t maxBands = pageRows + 2;
  for (int32_t n = 0;; ++n) {
    if (n > maxBands) {
      d.error = "the driver's band sequence did not end";
      ctx.failed = true;
      break;
    }
    RECT band{};
    stamp::CONTROL(d.device, kNextBand, nullptr, &band);
    ctx.band = ToBox(band);
    if (ctx.band.Empty()) break;
    if (total == 0) {
      const int32_t rows = ctx.band.bottom - ctx.band.top;
      total = int((pageRows + rows - 1) / rows);
    }
    for (const Record& r : d.records)
      if (Meets(r.draw, ctx.band) || RowsMeet(r.points, ctx.band)) EmitRecord(ctx, r);
    ++d.summary.bands;
    if (progress) progress(d.summary.bands, std::max(total, d.summary.bands));
    // The user may cancel between bands, as the graphics layer asks its abort procedure.
    if (host::QueryAbort(d.hdc, 0) == 0) {
      d.error = "the job was cancelled";
      ctx.failed = true;
      break;
    }
  }
  objects.Release();
  memoryObjects.Release();
  if (objects.failed() || memoryObjects.failed()) ctx.failed = true;
  if (ctx.failed) {
    if (d.error.empty()) d.error = "out of memory while drawing the page";
    AbortDoc();   // a page that is not whole is no job
    return false;
  }
  return true;
}

}  // namespace host::dc
