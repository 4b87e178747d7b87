// Plain records that cross the boundary between the driver and its host. Layouts are ours; field
// names and widths are those the driver interface speaks of. Coordinates are signed 16-bit page
// or band pixels. Records that applications or stored files see byte for byte are packed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

using HANDLE16 = uint16_t;   // a global memory, job or dialog handle; 0 is "none"
using COLORREF = uint32_t;   // red in the low byte, then green, then blue
using PCOLOR = uint32_t;     // physical colour: bytes 0..2 colour (grey for the driver), byte 3 the engine's own

constexpr COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

struct POINT {
  int16_t x;
  int16_t y;
};
static_assert(sizeof(POINT) == 4);

struct RECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};
static_assert(sizeof(RECT) == 8);

// A one-bit (or, for memory bitmaps, one-plane) bitmap as the DIB engine sees it. A driver
// device record starts with a non-zero word; a BITMAP with bmType 0. Rows are bmWidthBytes apart;
// when bmSegmentIndex is non-zero the rows are kept in 64 KiB segments of bmScanSegment rows,
// each followed by bmFillBytes unused bytes, so row r starts at
// (r / bmScanSegment) * 65536 + (r % bmScanSegment) * bmWidthBytes.
struct BITMAP {
  int16_t bmType;
  int16_t bmWidth;
  int16_t bmHeight;
  int16_t bmWidthBytes;
  uint8_t bmPlanes;
  uint8_t bmBitsPixel;
  uint8_t* bmBits;
  uint32_t bmWidthPlanes;
  void* bmlpPDevice;
  int16_t bmSegmentIndex;
  int16_t bmScanSegment;
  int16_t bmFillBytes;
  int16_t bmReserved1;
  int16_t bmReserved2;
};

constexpr uint32_t kSegmentBytes = 65536;
// Selector increment between two 64 KiB segments of one huge block. With flat memory the value only
// marks the segmented layout; the step itself is kSegmentBytes.
constexpr int16_t kHugeSelectorIncrement = 8;

// Byte offset of row r in a bitmap, for both layouts.
inline size_t BitmapRowOffset(const BITMAP& bm, uint32_t row) {
  if (bm.bmSegmentIndex != 0 && bm.bmScanSegment > 0)
    return size_t(row / uint32_t(bm.bmScanSegment)) * kSegmentBytes +
           size_t(row % uint32_t(bm.bmScanSegment)) * uint32_t(uint16_t(bm.bmWidthBytes));
  return size_t(row) * uint32_t(uint16_t(bm.bmWidthBytes));
}

// Binary raster operations (Rop2 codes 1..16).
enum : int16_t {
  R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN,
  R2_NOTMASKPEN, R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT,
  R2_MERGEPEN, R2_WHITE
};

// Ternary raster operations used by name.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

enum : int16_t { TRANSPARENT = 1, OPAQUE = 2 };

// The drawing state handed with every drawing call. Colours are physical colours (COLORINFO).
struct DRAWMODE {
  int16_t Rop2;          // 1..16
  int16_t bkMode;        // TRANSPARENT or OPAQUE
  PCOLOR bkColor;        // background colour (hatches, styled lines, text cells)
  PCOLOR TextColor;      // text foreground colour
  int16_t TBreakExtra;
  int16_t BreakExtra;
  int16_t BreakErr;
  int16_t BreakRem;
  int16_t BreakCount;
  int16_t CharacterExtra;
  COLORREF LbkColor;     // logical background colour
  COLORREF LTextColor;   // logical text colour
};

// Pen styles.
enum : uint16_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME };
// Brush styles and hatches.
enum : uint16_t { BS_SOLID = 0, BS_HOLLOW = 1, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int16_t { HS_HORIZONTAL = 0, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };

#pragma pack(push, 1)
struct LOGPEN {
  uint16_t lopnStyle;
  POINT lopnWidth;       // x is the width; y unused
  COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 10);

// For BS_PATTERN, lbHatch is not enough to carry a bitmap on a flat platform: lbPattern points at
// the 8 x 8 (or larger) BITMAP whose top-left 8 x 8 pixels are the pattern.
struct LOGBRUSH {
  uint16_t lbStyle;
  COLORREF lbColor;      // at offset 2: its low word is what some hosts test
  int16_t lbHatch;
  const BITMAP* lbPattern;
};
static_assert(offsetof(LOGBRUSH, lbColor) == 2);

struct LOGFONT {
  int16_t lfHeight;
  int16_t lfWidth;
  int16_t lfEscapement;   // tenths of a degree, counter-clockwise
  int16_t lfOrientation;
  int16_t lfWeight;       // 400 normal, 700 bold
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 50);

// The capability block. 110 bytes; offsets as the comments give them.
struct GDIINFO {
  int16_t dpVersion;        // 0
  int16_t dpTechnology;     // 2
  int16_t dpHorzSize;       // 4
  int16_t dpVertSize;       // 6
  int16_t dpHorzRes;        // 8
  int16_t dpVertRes;        // 10
  int16_t dpBitsPixel;      // 12
  int16_t dpPlanes;         // 14
  int16_t dpNumBrushes;     // 16
  int16_t dpNumPens;        // 18
  int16_t dpFutureUse;      // 20
  int16_t dpNumFonts;       // 22
  int16_t dpNumColors;      // 24
  uint16_t dpDEVICEsize;    // 26
  int16_t dpCurves;         // 28
  int16_t dpLines;          // 30
  int16_t dpPolygonals;     // 32
  int16_t dpText;           // 34
  int16_t dpClip;           // 36
  int16_t dpRaster;         // 38
  int16_t dpAspectX;        // 40
  int16_t dpAspectY;        // 42
  int16_t dpAspectXY;       // 44
  int16_t dpStyleLen;       // 46
  POINT dpMLoWin;           // 48
  POINT dpMLoVpt;           // 52
  POINT dpMHiWin;           // 56
  POINT dpMHiVpt;           // 60
  POINT dpELoWin;           // 64
  POINT dpELoVpt;           // 68
  POINT dpEHiWin;           // 72
  POINT dpEHiVpt;           // 76
  POINT dpTwpWin;           // 80
  POINT dpTwpVpt;           // 84
  int16_t dpLogPixelsX;     // 88
  int16_t dpLogPixelsY;     // 90
  int16_t dpDCManage;       // 92
  int16_t dpCaps1;          // 94
  int16_t dpReserved[7];    // 96 .. 108
};
static_assert(sizeof(GDIINFO) == 110);
static_assert(offsetof(GDIINFO, dpLogPixelsX) == 88);

// Device-independent bitmap header (40 bytes), followed in memory by the colour table.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
#pragma pack(pop)

// A device-independent bitmap as the host hands it over: the header with its colour table, and the
// bits with their size, so that no reader goes past what the caller passed.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];    // really as many as the header says
};

// Object styles for REALIZEOBJECT and ENUMOBJ; negative styles delete.
enum : int16_t { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 3, OBJ_PBITMAP = 5 };

// Output styles of OUTPUT / DMOUTPUT.
enum : int16_t {
  OS_ARC = 3, OS_SCANLINES = 4, OS_RECTANGLE = 6, OS_ELLIPSE = 7, OS_POLYLINE = 18,
  OS_WINDPOLYGON = 20, OS_ALTPOLYGON = 22, OS_PIE = 23, OS_CHORD = 39, OS_CIRCLE = 55,
  OS_BEGINNSCAN = 80, OS_ENDNSCAN = 81
};

// ExtTextOut options.
enum : uint16_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

}  // namespace host
