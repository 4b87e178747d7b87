// DrawDIB: a device-independent bitmap scaled, converted to grey and thresholded into the band.
//
//   destination (band)            source (bottom-up rows)
//   clip top    ┌────────┐        row srcY + n  ┌────────┐
//               │        │  <──   ...           │        │
//   clip bottom └────────┘        row srcY + m  └────────┘  (row 0 is the bitmap's bottom)
//
// Rows are walked from the clip's bottom up, pixels from its left to its right. Source rows and
// pixels are stepped with integer accumulators, so the k-th row (pixel) of the whole destination,
// counted from its bottom (left), reads source row (pixel)
// ceil((k + 1) * source extent / destination extent) - 1 from the source origin, whatever part
// of it the clip and the band leave; one division per call, none per pixel. The colour table becomes grey once per call; pure white and pure
// black skip the dither matrix.
//
// What is read is bounded by what the caller passed:
// - the stride is worked out in 64 bits, so any width is safe;
// - a source pixel is read only when it lies inside the bitmap (0 .. biWidth - 1, rows
//   0 .. biHeight - 1) and inside bitsBytes; any other destination pixel stays white. A DIB whose
//   bits are shorter than its header says is drawn with the rows that are there;
// - colour table entries are read only as far as infoBytes reaches; entries the table does not
//   hold read as grey 0 (black).
// The top-right corner of a bitmap needs no guard: the stepping never reads past the clipped
// source rectangle, so every pixel, the last ones of the top rows included, gets its own grey.
#include <algorithm>

#include "driver/entry.h"
#include "host/dib.h"
#include "host/spool.h"
#include "raster/raster.h"

namespace stamp {
namespace {

constexpr int16_t kAbortDoc = 2;

struct Box {
  int32_t left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
};

Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool SupportedBitCount(uint16_t bitCount) {
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// Accumulator stepping of source rows (or pixels) over destination rows (or pixels). Before
// destination step k the source accumulator is source * (k + 1); the source index advances, and
// the destination accumulator grows by dest, while the source accumulator exceeds the destination
// one. Step k therefore reads index ceil((k + 1) * source / dest) - 1 from the origin.
struct Stepper {
  int64_t index;
  int64_t sourceAcc;
  int64_t destAcc;
};

// The state at step `skipped`, already advanced for it. source and dest are positive.
Stepper StartStepping(int64_t origin, int64_t skipped, int32_t source, int32_t dest) {
  const int64_t sourceAcc = int64_t(source) * (skipped + 1);
  const int64_t advanced = (sourceAcc + dest - 1) / dest - 1;
  return {origin + advanced, sourceAcc, int64_t(dest) * (advanced + 1)};
}

inline uint8_t GreyOf(uint8_t red, uint8_t green, uint8_t blue) {
  return uint8_t((5u * red + 9u * green + 2u * blue) / 16u);
}

}  // namespace

int16_t DrawDIB(DeviceRecord* device, int16_t destX, int16_t destY, int16_t destWidth,
                int16_t destHeight, int16_t srcX, int16_t srcY, int16_t srcWidth, int16_t srcHeight,
                const DibSource& dib, const host::DRAWMODE* drawMode, const host::RECT* clip) {
  if (device == nullptr) return -1;
  // Clip and destination, page coordinates; an empty one draws nothing whatever the bitmap.
  const Box destination{destX, destY, int32_t(destX) + destWidth, int32_t(destY) + destHeight};
  const Box given = clip != nullptr ? Box{clip->left, clip->top, clip->right, clip->bottom}
                                    : destination;
  Box area = Intersect(given, destination);
  if (area.Empty()) return 0;

  if (dib.info == nullptr || dib.bits == nullptr) return -1;
  if (dib.infoBytes < sizeof(host::BITMAPINFOHEADER)) return -1;
  const host::BITMAPINFOHEADER& header = dib.info->bmiHeader;
  if (header.biSize < sizeof(host::BITMAPINFOHEADER) || header.biSize > dib.infoBytes) return -1;
  if (header.biWidth <= 0 || header.biHeight <= 0) return -1;
  if (!SupportedBitCount(header.biBitCount)) return -1;

  // Colour table: the header promises biClrUsed entries (all 2^n when 0); refuse a table that is
  // shorter than that, read as many of the 2^n entries as the block holds.
  uint8_t greyTable[256] = {};
  const uint16_t bitCount = header.biBitCount;
  if (bitCount <= 8) {
    const uint32_t entries = 1u << bitCount;
    const uint32_t promised =
        header.biClrUsed != 0 ? std::min<uint32_t>(header.biClrUsed, entries) : entries;
    const uint64_t room = (uint64_t(dib.infoBytes) - header.biSize) / sizeof(host::RGBQUAD);
    if (room < promised) return -1;
    const auto* table = reinterpret_cast<const host::RGBQUAD*>(
        reinterpret_cast<const uint8_t*>(dib.info) + header.biSize);
    const uint32_t present = uint32_t(std::min<uint64_t>(room, entries));
    for (uint32_t k = 0; k < present; ++k)
      greyTable[k] = GreyOf(table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue);
  }

  // A mirrored or empty source is left to the host.
  if (srcWidth <= 0 || srcHeight <= 0) return -1;

  // Band coordinates.
  const int32_t bandLeft = device->bandRect.left, bandTop = device->bandRect.top;
  const Box bandDest{destination.left - bandLeft, destination.top - bandTop,
                     destination.right - bandLeft, destination.bottom - bandTop};
  area = {area.left - bandLeft, area.top - bandTop, area.right - bandLeft,
          area.bottom - bandTop};
  host::BITMAP* band = &device->band;
  area = Intersect(area, Box{0, 0, band->bmWidth, int32_t(uint16_t(band->bmHeight))});
  if (!area.Empty())
    host::DMBITBLT(band, int16_t(area.left), int16_t(area.top), nullptr, 0, 0,
                   int16_t(area.right - area.left), int16_t(area.bottom - area.top),
                   host::WHITENESS, nullptr, drawMode);

  // The stepping starts where the walk over the whole destination would stand after the rows
  // (pixels) the clip cut off: a bitmap drawn across several bands, or clipped, reads the same
  // source rows and pixels as drawn whole. Moving only the source origin by the truncated ratio
  // and starting the accumulators afresh would repeat or drop a source row at every band
  // boundary of a scaled bitmap. Rows count from the bitmap's bottom.
  const Stepper rows = StartStepping(srcY, int64_t(bandDest.bottom) - area.bottom, srcHeight, destHeight);
  const Stepper columns = StartStepping(srcX, int64_t(area.left) - bandDest.left, srcWidth, destWidth);
  const uint64_t stride = ((uint64_t(bitCount) * uint64_t(header.biWidth) + 7) / 8 + 3) & ~uint64_t(3);

  if (device->abortDC != 0 && host::QueryAbort(device->abortDC, 0) == 0) {
    CONTROL(device, kAbortDoc, nullptr, nullptr);
    return srcHeight;
  }
  if (area.Empty() || band->bmBits == nullptr) return srcHeight;
  // Bit counts without a grey rule here leave the area white.
  if (bitCount == 16 || bitCount == 32) return srcHeight;

  const int32_t bytesPerPixelCeil = (bitCount + 7) / 8;
  int64_t sourceRow = rows.index;
  int64_t rowSourceAcc = rows.sourceAcc, rowDestAcc = rows.destAcc;
  for (int32_t y = area.bottom - 1; y >= area.top; --y) {
    while (rowSourceAcc > rowDestAcc) {
      ++sourceRow;
      rowDestAcc += destHeight;
    }
    rowSourceAcc += srcHeight;

    // The bytes of this source row that the caller passed, if the row is in the bitmap at all.
    const uint8_t* source = nullptr;
    uint64_t available = 0;
    if (sourceRow >= 0 && sourceRow < header.biHeight) {
      const uint64_t offset = uint64_t(sourceRow) * stride;
      if (offset < dib.bitsBytes) {
        source = dib.bits + offset;
        available = std::min<uint64_t>(stride, dib.bitsBytes - offset);
      }
    }
    if (source == nullptr) continue;
    uint8_t* target = band->bmBits + host::BitmapRowOffset(*band, uint32_t(y));

    int64_t sourceCol = columns.index;
    int64_t colSourceAcc = columns.sourceAcc, colDestAcc = columns.destAcc;
    for (int32_t x = area.left; x < area.right; ++x) {
      while (colSourceAcc > colDestAcc) {
        ++sourceCol;
        colDestAcc += destWidth;
      }
      colSourceAcc += srcWidth;
      if (sourceCol < 0 || sourceCol >= header.biWidth) continue;
      // Last byte this pixel needs must lie within what was passed.
      const uint64_t firstByte = uint64_t(sourceCol) * bitCount / 8;
      if (firstByte + uint64_t(bytesPerPixelCeil) > available) continue;

      bool black;
      if (bitCount == 1) {
        const unsigned bit = (source[firstByte] >> (7 - (sourceCol & 7))) & 1u;
        black = greyTable[bit] == 0;
      } else {
        uint8_t grey;
        if (bitCount == 4) {
          const uint8_t byte = source[firstByte];
          grey = greyTable[(sourceCol & 1) != 0 ? (byte & 0x0F) : (byte >> 4)];
        } else if (bitCount == 8) {
          grey = greyTable[source[firstByte]];
        } else {
          const uint8_t* bgr = source + firstByte;
          grey = GreyOf(bgr[2], bgr[1], bgr[0]);
        }
        if (grey == 255)
          black = false;
        else if (grey == 0)
          black = true;
        else
          black = DitherMatrix[(x % 8) * 8 + (y % 8)] > grey;
      }
      if (black) target[x >> 3] = uint8_t(target[x >> 3] & ~(0x80u >> (x & 7)));
    }
  }
  return srcHeight;
}

}  // namespace stamp
