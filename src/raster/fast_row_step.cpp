// One page row through the fast consumer: its distances, the row that leaves, the row above's
// recurrence, and at the end of a block the recurrence from below.
//
//   row i, offset j in block b:
//     h(i)         row distances (runs)                      -> hb[j]
//     A            min(A, max(j, h(i)))                      (distance from row s1 down)
//     row i - D    levels from x[j] = C and Z                -> RowRing, EmitRasterRow
//     U(i)         min(h(i), 1 + min3(U(i - 1)))             -> x[j] (its C has just left)
//                  (for j = 0 from C of the row above, the last of block b - 1)
//   j = D - 1:     Vb from the block's last row up, in hb; x[m] = min(U, Vb) = C
#include <algorithm>
#include <bit>
#include <cstring>

#include "raster/fast_rows.h"
#include "raster/fast_state.h"
#include "raster/raster.h"

namespace stamp::fast {
namespace {

// Columns of the first and last image pixel of a row that has one.
void ImageExtent(const uint64_t* words, int32_t width, int32_t* lo, int32_t* hi) {
  *lo = NextImage(words, width, 0);
  int32_t w = (width + 63) / 64 - 1;
  while (w > 0 && words[w] == 0) --w;
  *hi = 64 * w + 63 - std::countr_zero(words[w]);
}

void CompleteBlock(JobState& st) {
  const Kernels& k = ActiveKernels();
  const int32_t D = st.D, W = st.W;
  for (int32_t m = D - 1; m >= 0; --m) {
    const bool belowFar = m == D - 1 || st.hb[m + 1].far;
    const uint8_t* below = m == D - 1 ? st.farRow : st.View(st.hb[m + 1]);
    DistanceRow& v = st.hb[m];
    DistanceRow& c = st.x[m];
    if (v.far && belowFar) continue;   // Vb all cap: C stays U
    if (v.far) {
      k.up3Empty(v.data, below, uint8_t(D), W);
      v.far = false;
    } else if (!c.far) {
      k.up3Min(v.data, below, c.data, W);
      continue;
    } else {
      k.up3(v.data, below, v.data, W);
    }
    if (c.far) {
      std::memcpy(c.data, v.data, size_t(W));
      c.far = false;
    } else {
      k.lowerCapped(c.data, v.data, 0, W);
    }
  }
}

}  // namespace

void ConsumeRow(JobState& st, DeviceRecord* device, int32_t i, bool hasImage) {
  const Kernels& k = ActiveKernels();
  const int32_t D = st.D, W = st.W;
  const int32_t j = i % D;

  DistanceRow& h = st.hb[j];
  h.far = !hasImage;
  if (hasImage) RowDistances(st.words.get(), W, st.rows, h.data);

  // A serves the rows that leave at offsets 1 .. D - 1: none when D is 1.
  if (j == 0) st.aEmpty = true;
  if (hasImage && D > 1) {
    int32_t lo = 0, hi = 0;
    ImageExtent(st.words.get(), W, &lo, &hi);
    if (st.aEmpty) {
      std::memset(st.a, D, size_t(W));
      st.aEmpty = false;
      st.aLo = lo;
      st.aHi = hi;
    } else {
      st.aLo = std::min(st.aLo, lo);
      st.aHi = std::max(st.aHi, hi);
    }
    k.lowerCapped(st.a, h.data, uint8_t(j), W);
  }

  if (st.emits) device->outputRow = i - D;
  if (i >= D) {
    uint8_t* dest = st.Dest(device, i - D);
    LevelsOfLeavingRow(st, j, dest);
    if (st.standing != nullptr) {
      // This state's own columns start on a byte of the row's bits (see fast_stripes.cpp).
      const int32_t from = st.colBase + st.outLo;
      k.zeroBits(reinterpret_cast<uint8_t*>(st.StandingRow(i - D)) + from / 8, dest + st.outLo,
                 st.outHi - st.outLo);
    }
    if (st.emits) EmitRasterRow(device);
  }

  // Above row i: U of the row before, or for a block's first row C of the block before's last
  // row (no larger than its U and no smaller than its distance, so the rows' distances come out
  // the same). U goes to the scratch row, which then changes places with x[j].
  const DistanceRow& above = st.x[j == 0 ? D - 1 : j - 1];
  DistanceRow& u = st.x[j];
  if (h.far && above.far) {
    u.far = true;
  } else {
    if (h.far)
      k.up3Empty(st.t, st.View(above), uint8_t(D), W);
    else
      k.up3(st.t, st.View(above), h.data, W);
    std::swap(u.data, st.t);
    u.far = false;
  }

  if (j == D - 1) CompleteBlock(st);
  st.consumed = i + 1;
}

}  // namespace stamp::fast
