// One page row through the fast consumer: its distances, the row that leaves, the row above's
// recurrence, and at the end of a block the recurrence from below.
//
//   row i, offset j in block b:
//     h(i)         row distances (runs)                      -> hb[j]
//     A            min(A, max(j, h(i)))                      (distance from row s1 down)
//     row i - D    levels from x[j] = C and Z                -> RowRing, EmitRasterRow
//     U(i)         min(h(i), 1 + min3(U(i - 1)))             -> x[j] (its C has just left)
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
  DistanceRow& last = st.x[D - 1];
  st.ulast.far = last.far;
  if (!last.far) std::memcpy(st.ulast.data, last.data, size_t(W));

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
  if (hasImage) RowDistances(st.words.get(), W, uint8_t(D), st.rise, st.fall, h.data);

  if (j == 0) st.aEmpty = true;
  if (hasImage) {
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

  device->outputRow = i - D;
  if (i >= D) {
    LevelsOfLeavingRow(st, j, RingRow(device, i - D));
    EmitRasterRow(device);
  }

  const DistanceRow& above = j == 0 ? st.ulast : st.x[j - 1];
  DistanceRow& u = st.x[j];
  if (h.far && above.far) {
    u.far = true;
  } else if (h.far) {
    k.up3Empty(u.data, st.View(above), uint8_t(D), W);
    u.far = false;
  } else {
    k.up3(u.data, st.View(above), h.data, W);
    u.far = false;
  }

  if (j == D - 1) CompleteBlock(st);
  st.consumed = i + 1;
}

}  // namespace stamp::fast
