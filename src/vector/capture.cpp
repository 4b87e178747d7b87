// OUTPUT: lines and rectangles become figures to cut; everything else is drawn into the band.
//
//   style ──► kDispatch ──► capture      OS_POLYLINE; OS_RECTANGLE as a closed five-point figure
//                      ├──► band render  arcs, pies, chords (4 points); ellipses, polygons, circles
//                      ├──► scanlines    runs clamped to the band, the driver's brushes filled here
//                      └──► forward      OS_BEGINNSCAN / OS_ENDNSCAN without points
//
// Points arrive in page pixels; the DIB engine draws in band coordinates (y minus the band top).
//
// Decisions kept here:
// - No scratch memory for a band render or scanlines: -1, so the host draws the call by simpler
//   means (in the end a bitmap transfer, which needs no scratch points). Capture never uses the
//   scratch buffer, so a line is never turned into raster for want of it.
// - OS_RECTANGLE under job type 0 is neither converted nor captured and answers -1: the host then
//   draws it by other means, and a border it draws as a polyline reaches OUTPUT and is captured
//   there, so capturing the rectangle too would cut it twice.
// - A polyline or rectangle without points (count 0 or no array) stores nothing and reads no
//   point; it answers what a capture would (1, or -1 under job type 0).
// - Arcs, pies and chords need their four points; with fewer the call answers -1. Only four are
//   copied and handed on.
// - A band render without points draws nothing and answers 0.
#include <algorithm>

#include "driver/entry.h"
#include "host/dib.h"
#include "raster/raster.h"
#include "vector/vector_internal.h"

namespace stamp {
namespace {

enum class Handling : uint8_t { kRender4, kRenderAll, kScanlines, kRectangle, kPolyline, kForward };

struct DispatchEntry {
  int16_t style;
  Handling handling;
};

constexpr DispatchEntry kDispatch[] = {
    {host::OS_ARC, Handling::kRender4},        {host::OS_PIE, Handling::kRender4},
    {host::OS_CHORD, Handling::kRender4},      {host::OS_SCANLINES, Handling::kScanlines},
    {host::OS_RECTANGLE, Handling::kRectangle}, {host::OS_POLYLINE, Handling::kPolyline},
    {host::OS_ELLIPSE, Handling::kRenderAll},  {host::OS_WINDPOLYGON, Handling::kRenderAll},
    {host::OS_ALTPOLYGON, Handling::kRenderAll}, {host::OS_CIRCLE, Handling::kRenderAll},
    {host::OS_BEGINNSCAN, Handling::kForward}, {host::OS_ENDNSCAN, Handling::kForward},
};

constexpr int kArcPoints = 4;

void ToBand(DeviceRecord* device, host::POINT* points, int16_t count) {
  for (int16_t i = 0; i < count; ++i) PointToBand(device, &points[i].x, &points[i].y);
}

int16_t BandRender(DeviceRecord* device, int16_t style, int16_t count, const host::POINT* points,
                   const void* pen, const void* brush, const host::DRAWMODE* drawMode,
                   host::RECT* clip, bool fourPoints) {
  host::POINT arc[kArcPoints];
  host::POINT* copy;
  if (fourPoints) {
    if (points == nullptr || count < kArcPoints) return -1;
    count = kArcPoints;
    copy = arc;
  } else {
    if (points == nullptr || count <= 0) return 0;
    copy = GetScratchPoints(device, count);
    if (copy == nullptr) return -1;
  }
  std::copy(points, points + count, copy);
  ToBand(device, copy, count);
  if (clip != nullptr) RectToBand(device, clip);
  return host::DMOUTPUT(&device->band, style, count, copy, pen, brush, drawMode, clip);
}

int16_t Scanlines(DeviceRecord* device, int16_t count, const host::POINT* points, const void* pen,
                  const void* brush, const host::DRAWMODE* drawMode, host::RECT* clip) {
  if (device->JobType == 1 || count <= 0 || points == nullptr) return -1;
  host::POINT* copy = GetScratchPoints(device, count);
  if (copy == nullptr) return -1;
  std::copy(points, points + count, copy);
  int32_t row = int32_t(copy[0].y) - device->bandRect.top;
  if (row < 0 || row >= int32_t(int16_t(device->bandRows))) return 0;
  copy[0].y = int16_t(row);
  const int16_t left = device->bandRect.left;
  const int16_t right = device->bandRect.right;
  // A run is (first column, one past its last column), as the span filler and the DIB engine take
  // it; both ends are kept within left .. right, so a run reaching the band's right edge keeps its
  // last column and a run wholly beyond it stays empty.
  auto clamp = [&](int16_t& column) {
    if (column < left) column = left;
    if (column > right) column = right;
  };
  for (int16_t i = 1; i < count; ++i) {
    clamp(copy[i].x);
    clamp(copy[i].y);
  }
  if (clip != nullptr) RectToBand(device, clip);
  if (const DriverBrush* own = FindDriverBrush(device, brush)) {
    FillBandSpans(device, 0, count, copy, own->pattern, drawMode);
    return 0;
  }
  return host::DMOUTPUT(&device->band, host::OS_SCANLINES, count, copy, pen, brush, drawMode, clip);
}

int16_t Rectangle(DeviceRecord* device, int16_t count, const host::POINT* points) {
  if (device->JobType == 0) return -1;
  if (points == nullptr || count < 2) return CaptureFigure(device, nullptr, 0);
  const host::POINT a = points[0], b = points[1];
  const host::POINT outline[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
  return CaptureFigure(device, outline, 5);
}

}  // namespace

int16_t OUTPUT(void* dest, int16_t style, int16_t count, host::POINT* points, const void* physPen,
               const void* physBrush, const host::DRAWMODE* drawMode, host::RECT* clip) {
  if (dest == nullptr) return 0;
  if (!IsDeviceRecord(dest))
    return host::DMOUTPUT(static_cast<host::BITMAP*>(dest), style, count, points, physPen,
                          physBrush, drawMode, clip);
  auto* device = static_cast<DeviceRecord*>(dest);
  const DispatchEntry* entry =
      std::find_if(std::begin(kDispatch), std::end(kDispatch),
                   [style](const DispatchEntry& e) { return e.style == style; });
  if (entry == std::end(kDispatch)) return -1;
  switch (entry->handling) {
    case Handling::kRender4:
      return BandRender(device, style, count, points, physPen, physBrush, drawMode, clip, true);
    case Handling::kRenderAll:
      return BandRender(device, style, count, points, physPen, physBrush, drawMode, clip, false);
    case Handling::kScanlines:
      return Scanlines(device, count, points, physPen, physBrush, drawMode, clip);
    case Handling::kRectangle:
      return Rectangle(device, count, points);
    case Handling::kPolyline:
      return CaptureFigure(device, points, count);
    case Handling::kForward:
      if (device->JobType == 1) return -1;
      return host::DMOUTPUT(&device->band, style, count, nullptr, physPen, physBrush, drawMode, clip);
  }
  return -1;
}

}  // namespace stamp
