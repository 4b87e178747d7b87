// Levels of the rows that leave the fast consumer, and of the rows still waiting at the end.
//
// A row r of block b - 1, k = s1 - r rows above block b, leaves with min(C(r), Z):
//
//   Z(x) = k + min(A(x - k .. x + k))         A: distance from row s1 to block b's image
//
// Moving the viewpoint k rows up turns the distance to an image pixel at depth a and column
// offset c from max(a, c) into max(k + a, c) = k + max(a, max(0, c - k)), and taking c - k is a
// minimum over 2k + 1 columns. That minimum is two lookups in a table of minima over windows of
// p = 2^floor(log2(2k + 1)) columns, built by halving steps (1, 2, 4, ... columns), two of them
// a pass: at most four passes of a few byte operations a pixel. (Keeping the table from row to
// row and building it anew only when p changes costs more: a row would have to tell the table
// which windows hold one of its image pixels.) The lookups, the minimum with C and the level
// table go in one pass. Only columns within D - 1 of block b's image can have Z below D; the
// rest is left out.
//
// At the end of a job the waiting rows are those of block b - 1 after the last row that left
// (Z with the rows of block b consumed so far) and those of block b (U, and Vb over the rows of
// block b consumed so far).
#include <algorithm>
#include <cstring>

#include "raster/fast_state.h"
#include "raster/raster.h"

namespace stamp::fast {
namespace {

// st.s over [zLo - k, zHi + k - p + 1): minima of A over windows of p columns, p the largest power
// of two up to 2k + 1 (returned): Z(x) = k + min(s[x - k], s[x + k - p + 1]).
int32_t WindowMinimaOfBlockBelow(JobState& st, int32_t k, int32_t zLo, int32_t zHi) {
  const Kernels& kern = ActiveKernels();
  int32_t p = 1;
  while (2 * p <= 2 * k + 1) p *= 2;
  // The windows read A over [zLo - k, zHi + k); A is the cap outside the page. The first pass
  // reads A, the others work in place; a pass makes windows four times as wide (two halvings),
  // the last one twice as wide where p is an odd power of two.
  const int32_t from = zLo - k;
  const int32_t span = zHi - zLo + 2 * k;
  int32_t step = 1;
  for (; 4 * step <= p; step *= 4)
    kern.halveTwice(st.s + from, (step == 1 ? st.a : st.s) + from, step, span - 4 * step + 1);
  if (step < p) kern.halve(st.s + from, (step == 1 ? st.a : st.s) + from, step, span - 2 * step + 1);
  return p;
}

}  // namespace

void LevelsOfLeavingRow(JobState& st, int32_t j, uint8_t* dest) {
  const Kernels& kern = ActiveKernels();
  const int32_t D = st.D;
  const int32_t lo = st.outLo, hi = st.outHi;   // the columns this state writes
  const DistanceRow& c = st.x[j];
  const uint8_t* cv = st.View(c);
  auto plain = [&](int32_t from, int32_t to) {
    if (to <= from) return;
    if (c.far)
      std::memset(dest + from, st.fill, size_t(to - from));
    else
      kern.levels(dest + from, cv + from, nullptr, st.table, st.tableBlocks, to - from);
  };
  if (j == 0 || st.aEmpty) {
    plain(lo, hi);
    return;
  }
  const int32_t k = D - j;
  const int32_t zLo = std::max<int32_t>(lo, st.aLo - (D - 1));
  const int32_t zHi = std::min<int32_t>(hi, st.aHi + D);
  if (zLo >= zHi) {
    plain(lo, hi);
    return;
  }
  const int32_t p = WindowMinimaOfBlockBelow(st, k, zLo, zHi);
  plain(lo, zLo);
  kern.levelsBelow(dest + zLo, cv + zLo, st.s + zLo, k, p, uint8_t(j), st.table, st.tableBlocks, zHi - zLo);
  plain(zHi, hi);
}

void WriteWaitingRows(JobState& st, DeviceRecord* device, bool future) {
  if (!st.stripes.empty()) {
    for (const auto& stripe : st.stripes) WriteWaitingRows(*stripe, device, future);
    return;
  }
  const Kernels& kern = ActiveKernels();
  const int32_t D = st.D, W = st.W;
  const int32_t lo = st.outLo, n = st.outHi - st.outLo;   // the columns this state writes
  if (st.consumed <= 0) return;
  const int32_t i = st.consumed - 1;
  const int32_t j = i % D;
  const int32_t s1 = i - j;

  if (future) {
    // The painter's ring holds nothing but these rows and fill.
    for (int32_t r = 0; r < RingRowCount(device); ++r)
      std::memset(device->ringRows[r] + st.colBase + lo, st.fill, size_t(n));
  }

  // Block b - 1: the rows after the one that left last.
  if (s1 >= D)
    for (int32_t m = j + 1; m < D; ++m) LevelsOfLeavingRow(st, m, st.Dest(device, s1 - D + m));

  // Block b: U, and Vb over its rows consumed so far (worked out in place, the state ends here).
  for (int32_t m = j; m >= 0; --m) {
    const bool belowFar = m == j || st.hb[m + 1].far;
    const uint8_t* below = m == j ? st.farRow : st.View(st.hb[m + 1]);
    DistanceRow& v = st.hb[m];
    if (!(v.far && belowFar)) {
      if (v.far)
        kern.up3Empty(v.data, below, uint8_t(D), W);
      else
        kern.up3(v.data, below, v.data, W);
      v.far = false;
    }
    const DistanceRow& u = st.x[m];
    uint8_t* dest = st.Dest(device, s1 + m) + lo;
    if (u.far && v.far)
      std::memset(dest, st.fill, size_t(n));
    else
      kern.levels(dest, st.View(u) + lo, st.View(v) + lo, st.table, st.tableBlocks, n);
  }

  // Rows below the last consumed one, as far as the image above reaches: distance from the
  // image of the rows consumed, one row further each time.
  if (future) {
    const DistanceRow& last = st.x[j];
    const uint8_t* above = st.View(last);
    uint8_t* rowsBelow[2] = {st.t, st.t2};
    const int32_t end = std::min<int32_t>(i + D - 1, st.H - 1);
    for (int32_t r = i + 1; r <= end; ++r) {
      uint8_t* cur = rowsBelow[(r - i) & 1];
      kern.up3Empty(cur, above, uint8_t(D), W);
      kern.levels(st.Dest(device, r) + lo, cur + lo, nullptr, st.table, st.tableBlocks, n);
      above = cur;
    }
  }
}

}  // namespace stamp::fast
