// The device record: the one block of state of a printing context. The host sets aside
// dpDEVICEsize bytes for it and hands it to every entry point as the destination device. Its first
// word is kDeviceSignature, which tells it from a host memory bitmap (first word 0).
//
// The record owns every block it points to (band memory, ring rows, the previous row, point blocks,
// path records, segment links, the fence table, the scratch points) from allocation until DISABLE;
// the scratch points only until ENDDOC.
#pragma once
#include <cstdint>

#include "host/types.h"

namespace stamp {

constexpr int16_t kDeviceSignature = 4159;  // 0x103F
constexpr int kRingSlots = 144;              // room for D up to 72
constexpr int kMaxDelay = 72;
constexpr int kBrushSlots = 16;
constexpr int kPointsPerBlock = 2048;
constexpr uint16_t kStartMark = 0x8000;      // bit 15 of a stored x: first point of a figure

// ---- Path store records (intrusive circular lists with sentinel heads) ----
struct ListLink {
  ListLink* next;
  ListLink* prev;
};

struct PointBlock {
  ListLink link;                 // first: a PointBlock* is a ListLink*
  host::HANDLE16 handle;
  uint16_t count;                // slots used, 0 .. kPointsPerBlock
  struct Slot {
    uint16_t x;                  // coordinate in bits 0..14, kStartMark on a figure's first point
    int16_t y;
  } points[kPointsPerBlock];
};

struct PathRecord {
  ListLink link;                 // place among its siblings
  PathRecord* parent;            // null only for the root
  ListLink children;             // head of the nested records
  int16_t minX, minY, maxX, maxY;
  PointBlock* firstBlock;        // block of the first point; null until known
  int16_t closed;
  uint16_t firstIndex;
  host::HANDLE16 handle;
  uint32_t pointCount;
};

struct SegmentLink {
  ListLink link;
  PathRecord* figure;
  host::HANDLE16 handle;
};

struct FenceEdge {
  int32_t x0, y0, x1, y1;        // upper end first: y0 < y1
};

struct FenceTable {
  int32_t minX, minY, maxX, maxY;
  int32_t edgeCount;
  FenceEdge edges[1];            // really edgeCount entries
};

struct PathStore {
  ListLink blocks;               // PointBlocks in allocation order
  PathRecord root;               // root of the nesting tree; no points, never freed
  host::POINT lastPoint;
  ListLink verticalSegments;     // SegmentLinks in capture order
};

// ---- Brushes realised by the driver ----
struct DriverBrush {
  uint8_t pattern[32];           // 16 rows of 16 pixels, 2 bytes a row, set bit white
  const void* key;               // the host's physical brush it was realised into
};

struct ScratchPoints {
  uint16_t capacity;
  host::HANDLE16 handle;
  host::POINT* data;
};

struct DeviceRecord {
  int16_t signature;
  int16_t pageWidth, pageLength;         // tenths of a millimetre
  int16_t pixelsAcross, pixelsDown;
  int16_t resolutionX, resolutionY;      // resolution codes
  int16_t abortDC;
  host::RECT bandRect;
  int16_t bandIndex;
  int16_t nextBandTop;
  int16_t bandWidth;
  int16_t spoolJob;
  int32_t bandRows;
  uint32_t bandBytes;
  int32_t rowBytes;
  int16_t RasterPower, RasterSpeed, VectorPower, VectorSpeed;
  int16_t JobType;
  char deviceName[32];
  char portName[32];
  uint32_t brushSlotsUsed;
  DriverBrush brushSlots[kBrushSlots];
  ScratchPoints scratch;
  int16_t penJustDown;
  PathStore paths;
  int16_t AutoRate, VectorRate, AutoFocus;
  host::BITMAP band;                     // the BandBitmap header
  host::HANDLE16 bandMemory;
  int16_t StampMode, StampBits, StampEdges;
  int16_t shoulderRows;
  int16_t rowDelay;
  host::HANDLE16 ringHandles[kRingSlots];
  uint8_t* ringRows[kRingSlots];
  int32_t ringSize;
  host::HANDLE16 previousRowHandle;
  uint8_t* previousRow;
  uint8_t ProfileLevels[kMaxDelay + 1];
  uint8_t ProfileSquare[kMaxDelay][kMaxDelay];
  int16_t Fenced;
  int16_t fenceBuilt;
  host::HANDLE16 fenceHandle;
  FenceTable* fence;
  int32_t outputRow;
  int16_t Compression;
};

// True when the destination is the driver's own device record (signature test).
inline bool IsDeviceRecord(const void* device) {
  return device != nullptr && *static_cast<const int16_t*>(device) == kDeviceSignature;
}
// True when the first word is non-zero (the test some entry points make instead).
inline bool IsNotMemoryBitmap(const void* device) {
  return device != nullptr && *static_cast<const int16_t*>(device) != 0;
}

}  // namespace stamp
