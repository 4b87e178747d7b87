// The DIB engine: drawing into one-bit bitmaps described by BITMAP (one block, or 64 KiB segments
// of whole rows). A set bit is white, a clear bit black. Every call clips to the bitmap and to the
// clip rectangle it is given. Coordinates are the bitmap's own (band coordinates for the band).
//
// Physical objects (pens, brushes, fonts) are realised by DMREALIZEOBJECT into memory the caller
// provides: called with no output object it returns the size that memory must have. Their formats
// are the engine's own; nobody else looks inside them except through the engine.
#pragma once
#include <cstdint>

#include "host/types.h"

namespace host {

using ENUMPROC = int16_t (*)(const void* logicalObject, void* clientData);
using FONTENUMPROC = int16_t (*)(const LOGFONT* font, const void* metrics, int16_t fontType,
                                 void* clientData);

int16_t DMREALIZEOBJECT(BITMAP* dest, int16_t style, const void* inObject, void* outObject,
                        const void* textXform);
uint32_t DMCOLORINFO(BITMAP* dest, COLORREF colour, PCOLOR* physColour);
int16_t DMENUMOBJ(BITMAP* dest, int16_t style, ENUMPROC callback, void* clientData);
int16_t DMENUMDFONTS(void* dest, const char* faceName, FONTENUMPROC callback, void* clientData);
// With a draw mode: sets the pixel by its Rop2 and returns 1 (0 outside the bitmap). Without a
// draw mode: reads the pixel, returning its physical colour's low word (0 black, 1 white), or
// 0x8000 outside the bitmap.
int16_t DMPIXEL(BITMAP* dest, int16_t x, int16_t y, PCOLOR colour, const DRAWMODE* drawMode);
int16_t DMOUTPUT(BITMAP* dest, int16_t style, int16_t count, POINT* points, const void* physPen,
                 const void* physBrush, const DRAWMODE* drawMode, const RECT* clip);
// Returns the text's extent: width in the low word, height in the high word; with count negative
// only measures. 0x80000000 when nothing could be drawn.
int32_t DMEXTTEXTOUT(BITMAP* dest, int16_t x, int16_t y, const RECT* clip, const char* text,
                     int16_t count, const void* physFont, const DRAWMODE* drawMode,
                     const void* textXform, const int16_t* charWidths, const RECT* opaque,
                     uint16_t options);
// Source may be null for raster operations that do not use it.
int16_t DMBITBLT(BITMAP* dest, int16_t destX, int16_t destY, BITMAP* src, int16_t srcX,
                 int16_t srcY, int16_t width, int16_t height, uint32_t rop, const void* physBrush,
                 const DRAWMODE* drawMode);

}  // namespace host
