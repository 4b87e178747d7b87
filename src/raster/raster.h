// Raster engraving: band intake (BITBLT, DIBs), the driver's brushes and drawing objects, the span
// filler, shoulders and widening, raster row encoding.
#pragma once
#include <cstdint>

#include "driver/device_record.h"
#include "host/types.h"

namespace stamp {

// ---- Band coordinates ----
int16_t PointToBand(void* device, int16_t* x, int16_t* y);
int16_t RectToBand(void* device, host::RECT* rect);

// ---- Drawing objects ----
uint8_t GreyLevel(host::COLORREF colour);
void MakeBrushPattern(uint8_t grey, uint8_t pattern[32]);
void RealizeDriverBrush(DeviceRecord* device, const host::LOGBRUSH* brush, const void* key);
void ReleaseDriverBrush(DeviceRecord* device, const void* key);
const DriverBrush* FindDriverBrush(const DeviceRecord* device, const void* key);

// ---- Span filling ----
// points[0].y is the bitmap row; each further point is a span [x, y) of columns.
void FillSpans(const host::BITMAP* bitmap, int16_t count, const host::POINT* points,
               const uint8_t pattern[32], const host::DRAWMODE* drawMode);
int16_t FillBandSpans(DeviceRecord* device, int16_t style, int16_t count, const host::POINT* points,
                      const uint8_t pattern[32], const host::DRAWMODE* drawMode);

// ---- Shoulders and widening ----
void BuildShoulderProfile(DeviceRecord* device);
void FlushBand(DeviceRecord* device);
void FlushRowRing(DeviceRecord* device);

// ---- Raster rows ----
void EmitRasterRow(DeviceRecord* device);

}  // namespace stamp
