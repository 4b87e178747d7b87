// Raster engraving: band intake (BITBLT, DIBs), the driver's brushes and drawing objects, the span
// filler, shoulders and widening, raster row encoding.
//
// Data path of one page:
//
//   drawing calls ──► BandBitmap (1 bit/pixel, white = background)
//                       │ FlushBand, band by band, segment by segment
//                       ▼
//                 ConsumeBandRows ──► RowRing (N = 2D rows of one level per pixel)
//                                         │ row i - D is final once row i is consumed
//                                         ▼
//                                   EmitRasterRow ──► JobStream
#pragma once
#include <cstdint>
#include <functional>

#include "driver/device_record.h"
#include "host/types.h"

namespace stamp {

// ---- Band coordinates ----
int16_t PointToBand(void* device, int16_t* x, int16_t* y);
int16_t RectToBand(void* device, host::RECT* rect);

// ---- Drawing objects ----
// 32 patterns of 8 rows x 8 pixels, set bit white, indexed by grey level / 8.
inline constexpr uint8_t BrushPatterns[32][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00},
    {0x00, 0x40, 0x00, 0x04, 0x00, 0x40, 0x00, 0x04},
    {0x00, 0x8A, 0x00, 0x54, 0x00, 0x8A, 0x00, 0x54},
    {0x00, 0x6D, 0x00, 0x55, 0x00, 0xD6, 0x00, 0xAA},
    {0x00, 0x6D, 0x00, 0x77, 0x00, 0xD6, 0x00, 0xDD},
    {0x00, 0x6D, 0x00, 0xDD, 0x00, 0x6B, 0x00, 0xDD},
    {0x00, 0x77, 0x00, 0xDD, 0x00, 0x77, 0x00, 0xDD},
    {0x33, 0x8C, 0x33, 0xC8, 0x33, 0x8C, 0x33, 0xC8},
    {0x00, 0x6F, 0x00, 0xFF, 0x00, 0xF6, 0x00, 0xFF},
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
    {0x80, 0xFF, 0x00, 0xFF, 0x08, 0xFF, 0x00, 0xFF},
    {0x88, 0xFF, 0x00, 0xFF, 0x22, 0xFF, 0x00, 0xFF},
    {0x88, 0xFF, 0x10, 0xFF, 0x22, 0xFF, 0x01, 0xFF},
    {0x55, 0x77, 0x55, 0xDD, 0x55, 0x77, 0x55, 0xDD},
    {0x2A, 0xFF, 0xA2, 0xFF, 0x8A, 0xFF, 0xA8, 0xFF},
    {0xCB, 0xF9, 0x2F, 0xE5, 0xBC, 0x9F, 0xF2, 0x5E},
    {0x2A, 0xFF, 0xA2, 0xFF, 0x8A, 0xFF, 0xA8, 0xFF},
    {0x2A, 0xFF, 0xAA, 0xFF, 0xA2, 0xFF, 0xAA, 0xFF},
    {0xBB, 0x77, 0xDD, 0xEE, 0xBB, 0x77, 0xDD, 0xEE},
    {0xAA, 0xFF, 0xAA, 0xFF, 0xAA, 0xFF, 0xAA, 0xFF},
    {0xF3, 0x7E, 0xCB, 0xF9, 0x3F, 0xE7, 0x6C, 0x9F},
    {0xF9, 0x3F, 0xE7, 0xFC, 0x9F, 0xF3, 0x7E, 0xCF},
    {0xF9, 0x3F, 0xF7, 0xFC, 0x9F, 0xF3, 0x7F, 0xCF},
    {0xEF, 0xFD, 0xAF, 0x77, 0xFE, 0xDF, 0xFA, 0x77},
    {0xEF, 0xFD, 0xBF, 0xE7, 0xFE, 0xDF, 0xFB, 0x7E},
    {0xEF, 0xFD, 0xBF, 0xF7, 0xFE, 0xDF, 0xFB, 0x7F},
    {0xBF, 0xDF, 0xFB, 0xFD, 0xBF, 0xDF, 0xFB, 0xFD},
    {0xF7, 0xFF, 0x7F, 0xEF, 0xFD, 0xFF, 0xDF, 0xFE},
    {0xBF, 0xFF, 0xFB, 0xFF, 0xBF, 0xFF, 0xFB, 0xFF},
    {0xFF, 0xEF, 0xDF, 0xFF, 0xFF, 0xFE, 0xFD, 0xFF},
    {0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF},
};

uint8_t GreyLevel(host::COLORREF colour);
void MakeBrushPattern(uint8_t grey, uint8_t pattern[32]);
void RealizeDriverBrush(DeviceRecord* device, const host::LOGBRUSH* brush, const void* key);
void ReleaseDriverBrush(DeviceRecord* device, const void* key);
const DriverBrush* FindDriverBrush(const DeviceRecord* device, const void* key);

// ---- Band intake ----
// Fills rows y .. y + height - 1 (band coordinates) between x and x + width with the pattern by
// the binary raster operation rop2. Returns 1.
int16_t PatternBlt(DeviceRecord* device, int16_t x, int16_t y, int16_t width, int16_t height,
                   const uint8_t pattern[32], int16_t rop2);
// The binary raster operation of a pattern-only ternary operation (0 when the operation uses
// the source or is a constant).
int16_t PatternOnlyRop2(uint32_t rop);

// 8 x 8 thresholds; the entry for a pixel is at (x mod 8) * 8 + (y mod 8).
inline constexpr uint8_t DitherMatrix[64] = {
    255, 221, 143, 17,  4,   1,   39,  96,   //
    179, 197, 133, 21,  7,   12,  34,  104,  //
    113, 122, 79,  50,  25,  30,  54,  73,   //
    47,  45,  59,  70,  171, 158, 91,  64,   //
    4,   1,   41,  100, 255, 237, 147, 19,   //
    9,   14,  36,  108, 187, 207, 137, 23,   //
    27,  32,  54,  76,  117, 127, 83,  52,   //
    165, 153, 87,  62,  47,  43,  57,  67,   //
};

// A device-independent bitmap together with the sizes the caller vouches for.
struct DibSource {
  const host::BITMAPINFO* info;
  uint32_t infoBytes;   // header and colour table
  const uint8_t* bits;
  uint32_t bitsBytes;
};

// Scales, converts to grey and thresholds a bottom-up DIB into the band. Returns the source
// height, 0 when the clip is empty, -1 when the bitmap cannot be handled here.
int16_t DrawDIB(DeviceRecord* device, int16_t destX, int16_t destY, int16_t destWidth,
                int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth, int16_t srcHeight,
                const DibSource& dib, const host::DRAWMODE* drawMode, const host::RECT* clip);

// ---- Span filling ----
// points[0].y is the bitmap row; each further point is a span [x, y) of columns.
void FillSpans(const host::BITMAP* bitmap, int16_t count, const host::POINT* points,
               const uint8_t pattern[32], const host::DRAWMODE* drawMode);
int16_t FillBandSpans(DeviceRecord* device, int16_t style, int16_t count, const host::POINT* points,
                      const uint8_t pattern[32], const host::DRAWMODE* drawMode);

// ---- Shoulders and widening ----
// Edge flags of an image pixel.
enum : uint8_t { EdgeRight = 0x01, EdgeAbove = 0x04, EdgeLeft = 0x10, EdgeBelow = 0x40 };

void BuildShoulderProfile(DeviceRecord* device);
// Consumes the band and ends its spool page. drawsOn: NEXTBAND hands out another band with rows
// right after, so the band may be consumed while that one is drawn (see AwaitBandFlush).
void FlushBand(DeviceRecord* device, bool drawsOn = false);
// A band in flight: with threads to spare FlushBand hands a full band to the device's flusher
// and the device draws the next one into a second buffer meanwhile (see band_overlap.cpp).
// AwaitBandFlush returns once the band in flight, if any, is consumed and its spool page ended;
// whatever reads or changes the ring, the spooler, the fence or the job calls it first.
void AwaitBandFlush(const DeviceRecord* device);
// Runs work on the device's flusher and answers the white buffer the device draws into next;
// null (nothing started) when no second buffer or thread can be had.
uint8_t* HandBandOn(DeviceRecord* device, std::function<void()> work);
// Waits for the band in flight, ends the flusher and frees the second buffer. The record itself
// is not read: its band (which may be that buffer) is let go of right after (DISABLE) or the
// record is built afresh (ENABLE).
void ReleaseBandOverlap(const DeviceRecord* device);
// Bands handed to a flusher so far, in this process.
int64_t BandsHandedOn();
void FlushRowRing(DeviceRecord* device);

// Consumes page rows first .. first + count - 1, whose bitmap rows lie stride bytes apart from
// rows on. Goes to the selected implementation (the fast consumer, ConsumeBandRowsFast in
// raster/fast_consume.h, unless another was chosen).
void ConsumeBandRows(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                     int32_t stride);
using ConsumeBandRowsFn = void (*)(DeviceRecord* device, int32_t first, int32_t count,
                                   uint8_t* rows, int32_t stride);
// The reference: classifies every image pixel and paints its shoulders cell by cell.
void ConsumeBandRowsPainter(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                            int32_t stride);
// Chooses the implementation behind ConsumeBandRows (null: the painter reference); returns the
// one chosen before. Meant for tests and benchmarks that compare implementations.
ConsumeBandRowsFn SelectConsumeBandRows(ConsumeBandRowsFn fn);

void MarkRowEdges(DeviceRecord* device, uint8_t* row, int32_t i, const uint8_t* nextRow);
void PaintUp(DeviceRecord* device, int32_t i, int32_t x);
void PaintDown(DeviceRecord* device, int32_t i, int32_t x);
void PaintLeft(DeviceRecord* device, int32_t i, int32_t x, uint8_t flags);
void PaintRight(DeviceRecord* device, int32_t i, int32_t x, uint8_t flags);

// ---- RowRing ----
// Rows of the ring in use: ringSize, or 1 when that is 0, never more than the record has slots.
int32_t RingRowCount(const DeviceRecord* device);
// The ring row that holds page row r (null while it is not allocated).
uint8_t* RingRow(const DeviceRecord* device, int32_t r);
// True when every ring row in use and the previous-row buffer exist and the ring spans 2D rows.
bool RowRingReady(const DeviceRecord* device);
// Rows consumed so far in this job. Between calls outputRow is the row that was, or would have
// been, handed to EmitRasterRow after the last consumed row: rows consumed - D - 1.
int32_t RowsConsumed(const DeviceRecord* device);

// ---- Raster rows ----
// Writes row outputRow from its RowRing row, with the spans the fence gives it; standing: the
// row's standing bits where the band consumer made them (see ObservedRow), else null.
void EmitRasterRow(DeviceRecord* device, const uint64_t* standing = nullptr);
struct RowSpan;
struct EncodedRow;
// Writes row y from levels with the given spans (the rest of EmitRasterRow); in segment encoding
// the row's commands may come put together already (EncodeSegmentRow of the same row), else null.
void WriteRasterRow(DeviceRecord* device, int32_t y, const uint8_t* levels, const RowSpan* spans,
                    int32_t count, const EncodedRow* encoded, const uint64_t* standing = nullptr);
int16_t EncodeSpan(DeviceRecord* device, const uint8_t* levels, int32_t x0, int32_t x1);
// buffer holds "\033*b" in its first three bytes; room for at least 3 + 8 + 1 + 2 bytes.
int WriteSegment(char* buffer, uint32_t count, uint8_t first, uint8_t last);

// A span of columns [x0, x1).
struct RowSpan {
  int32_t x0, x1;
};

// ---- Row observer ----
// A row as the job carries it, at the moment it goes to the row encoder: page row y, the levels
// of the whole row (levels[x] is column x; only the spans' columns are written) and its spans
// left to right, the fence's included (none for a row inside the fence that has no span). A row
// the job does not write (outside the fence, no ring) is not shown.
struct ObservedRow {
  int32_t y;
  const uint8_t* levels;
  const RowSpan* spans;
  int32_t spanCount;
  int32_t width, height;   // the job's raster (pixels across, rows down)
  // For an observer that asks for them, the row's standing bits as the band consumer made them
  // beside the levels: bit x % 64 of standing[x / 64] is set when levels[x] == 0, for every
  // column of the spans (other bits are anything). Null where the row comes without them (one
  // thread, the painter, the rows left at the end of a job): the levels tell the same.
  const uint64_t* standing = nullptr;
};
// Called for every row a job writes, in row order, one call at a time; the levels and spans are
// the caller's and valid only during the call.
using RowObserverFn = void (*)(void* context, const ObservedRow& row);
// Shows the rows of the jobs printed on `device` to fn(context, row) until it is removed (fn
// null). One observer a device; with none, rows are written as ever at no extra cost. With
// wantsStanding the band consumer makes the rows' standing bits beside their levels, for the
// jobs started from then on, wherever it can (ObservedRow::standing). False when the table of
// observers is full (some tens of devices at once).
bool SetRowObserver(const DeviceRecord* device, RowObserverFn fn, void* context, bool wantsStanding = false);
// True when the device's observer asks for standing bits (a job's consumer asks once, at its start).
bool RowObserverWantsStanding(const DeviceRecord* device);
// Called by EmitRasterRow for each row it writes, page row y: hands the row to the observer of
// its device. While no device has one, this is one relaxed load; while the table stays as it is,
// a thread finds the observer of the device it last showed a row of without the table's lock.
void ObserveRow(const DeviceRecord* device, int32_t y, const uint8_t* levels, const RowSpan* spans,
                int32_t count, const uint64_t* standing = nullptr);
// The spans of fence row y, left to right, clamped to 0 .. width. Returns the number of spans
// (at most capacity are stored); -1 when the row lies outside the fence.
// Column where a fence edge crosses row y: x1 - ((x1 - x0) / (y1 - y0)) * (y1 - y) in extended
// precision, in that order, truncated toward zero.
int32_t FenceCrossing(const FenceEdge& edge, int32_t y);
int32_t FenceRowSpans(const FenceTable* fence, int32_t y, int32_t width, RowSpan* spans,
                      int32_t capacity);

}  // namespace stamp
