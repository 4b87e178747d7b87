// The fast band consumer: band rows to RowRing rows of levels, in time independent of D.
//
// The painter reference lowers every cell to the level of the image pixels around it, up to
// D - 1 rows and columns away; once every row within reach is consumed a cell holds
// table[d], d the Chebyshev distance (larger of row and column offset) to the nearest image
// pixel, capped at D, and table[d] = min(L, ProfileLevels[d]) non-decreasing. The last row of a
// run counts as having background below (EdgeBelow): that paints more cells, never with a level
// below the one of the nearest image pixel, so rows that leave the ring hold exactly table[d].
// Rows still waiting at the end hold table[d] with d measured to the rows consumed so far.
//
// Here d is computed instead of painted, from three distances, each exact and each found with a
// few byte operations a pixel whatever D:
//
//   rows above r ............ U(r) = min(h(r), 1 + min3(U(r - 1)))      (h: distance within
//   r and below, same block ... Vb(r) = min(h(r), 1 + min3(Vb(r + 1)))     the row, from its runs;
//   block below ............. Z = k + min over k columns of A             min3: the pixel and its
//                                                                          two neighbours)
//        block b-1  ┌───────────┐ s0
//                   │  r ─ ─ ─ ─│─ ─ row leaving now, k = s1 - r rows above block b
//                   │     Vb ↑  │
//                   ├───────────┤ s1
//        block b    │  A: seen  │   A(x) = min over m of max(m, h(s1 + m, x)) is the distance
//                   │  from s1  │   from (s1, x) to the image of block b consumed so far
//                   │  i ←──────│── row consumed now (i = r + D)
//                   └───────────┘
//
// Blocks are D rows from the page top, so the row leaving (i - D) lies in the block before the
// one being consumed. Moving a viewpoint k rows away from an image is k + a minimum over k
// columns (each column step of the Chebyshev ball); that minimum comes from a table of minima
// over power-of-two windows, two lookups a pixel. Rows and stretches with no image within D are
// skipped whole: background words of the band are tested 64 pixels at a time, rows with no
// image near them are kept as "far" and written as one fill.
//
// What stays as the painter does it: the RowRing slot of each row, outputRow after every row,
// EmitRasterRow right after row i is consumed for row i - D, the band wiped white, PreviousRow
// holding the last row, and rows outside the page only wiped. The rows waiting at ENDDOC are
// written into their ring rows by FinishPendingRows, which FlushRowRing calls first. A job this
// consumer cannot continue exactly (rows not consumed in order, a level table that falls, no
// memory) goes to the painter, with the ring first brought to the painter's state.
#include "raster/fast_consume.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "raster/fast_rows.h"
#include "raster/fast_state.h"
#include "raster/raster.h"

namespace stamp {
namespace {

inline uint8_t PadMask(int32_t b, int32_t width) {
  const int32_t firstPixel = 8 * b;
  if (firstPixel >= width) return 0xFF;
  if (firstPixel + 8 <= width) return 0;
  return uint8_t(0xFF >> (width - firstPixel));
}

void KeepPreviousRow(DeviceRecord* device, const uint8_t* row) {
  const int32_t width = uint16_t(device->bandWidth);
  for (int32_t b = 0; b < device->rowBytes; ++b)
    device->previousRow[b] = uint8_t(row[b] | PadMask(b, width));
}

// D = 0: no shoulder and no widening; each row leaves as soon as it is consumed.
void ConsumeWithoutDelay(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                         int32_t stride, int32_t inEnd, uint64_t* words) {
  const int32_t W = uint16_t(device->bandWidth);
  const int32_t H = device->pixelsDown;
  const uint8_t fill = uint8_t(device->RasterPower);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = first + k;
    uint8_t* row = rows + size_t(k) * size_t(stride);
    if (i < 0 || i >= H) {
      std::memset(row, 0xFF, size_t(stride));
      continue;
    }
    const bool image = fast::LoadImageBits(row, device->rowBytes, W, words);
    if (i + 1 == inEnd) KeepPreviousRow(device, row);
    std::memset(row, 0xFF, size_t(device->rowBytes));
    uint8_t* levels = RingRow(device, i);
    std::memset(levels, fill, size_t(W));
    for (int32_t x = image ? fast::NextImage(words, W, 0) : W; x < W;) {
      const int32_t end = fast::NextBackground(words, W, x);
      std::memset(levels + x, 0, size_t(end - x));
      x = fast::NextImage(words, W, end);
    }
    device->outputRow = i;
    EmitRasterRow(device);
    std::memset(levels, fill, size_t(W));
  }
}

}  // namespace

void ConsumeBandRowsFast(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                         int32_t stride) {
  if (device == nullptr || count <= 0 || rows == nullptr) return;
  if (ConsumeBandStriped(device, first, count, BandRows{rows, stride, 0})) return;
  if (!RowRingReady(device)) {
    ConsumeBandRowsPainter(device, first, count, rows, stride);
    return;
  }
  const int32_t D = device->rowDelay;
  const int32_t H = device->pixelsDown;
  const int32_t inFirst = std::max<int32_t>(first, 0);
  const int32_t inEnd =
      int32_t(std::clamp<int64_t>(int64_t(first) + count, 0, std::max<int32_t>(H, 0)));
  if (inFirst >= inEnd) {
    // No row of the page: the rows are only wiped.
    for (int32_t k = 0; k < count; ++k)
      std::memset(rows + size_t(k) * size_t(stride), 0xFF, size_t(stride));
    return;
  }

  if (D == 0) {
    // Rows do not reach each other: no state, any order.
    const size_t words = size_t((uint16_t(device->bandWidth) + 63) / 64) + 1;
    std::unique_ptr<uint64_t[]> bits(new (std::nothrow) uint64_t[words]);
    if (bits == nullptr)
      ConsumeBandRowsPainter(device, first, count, rows, stride);
    else
      ConsumeWithoutDelay(device, first, count, rows, stride, inEnd, bits.get());
    return;
  }

  const int32_t consumed = RowsConsumed(device);
  fast::JobState* st = fast::FindJobState(device);
  if (consumed == 0 && inFirst == 0) {
    // A job starting: whatever was kept for the device belonged to an earlier one.
    std::unique_ptr<fast::JobState> fresh = fast::NewJobState(device);
    if (fresh == nullptr) {
      fast::DropJobState(device);
      ConsumeBandRowsPainter(device, first, count, rows, stride);
      return;
    }
    st = fast::KeepJobState(std::move(fresh));
  } else {
    const bool ours = st != nullptr && st->key == fast::KeyOf(device) && st->consumed == consumed;
    if (!ours || inFirst != consumed || !st->stripes.empty()) {
      // Rows out of order, rows this consumer did not see, or a job begun in stripes: the
      // painter carries on, from the ring state it would have left itself.
      if (ours) fast::WriteWaitingRows(*st, device, true);
      if (st != nullptr) fast::DropJobState(device);
      ConsumeBandRowsPainter(device, first, count, rows, stride);
      return;
    }
  }

  const int32_t W = st->W;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = first + k;
    uint8_t* row = rows + size_t(k) * size_t(stride);
    if (i < 0 || i >= H) {
      std::memset(row, 0xFF, size_t(stride));
      continue;
    }
    const bool image = fast::LoadImageBits(row, device->rowBytes, W, st->words.get());
    if (i + 1 == inEnd) KeepPreviousRow(device, row);
    std::memset(row, 0xFF, size_t(device->rowBytes));
    fast::ConsumeRow(*st, device, i, image);
  }
}

void FinishPendingRows(DeviceRecord* device) {
  if (device == nullptr) return;
  fast::JobState* st = fast::FindJobState(device);
  if (st == nullptr) return;
  if (st->key == fast::KeyOf(device) && st->consumed > 0 && st->consumed == RowsConsumed(device))
    fast::WriteWaitingRows(*st, device, false);
  fast::DropJobState(device);
}

void DropFastConsumerJob(DeviceRecord* device) {
  if (device != nullptr) fast::DropJobState(device);
}

int32_t FastConsumerJobCount() { return fast::KeptJobStates(); }

}  // namespace stamp
