// Span lists and the one place that writes pixels of a shape.
//
// Every shape becomes spans (row, first column, one past the last), cut to the clip box when they
// are made. Normalising sorts them and merges overlaps, so a pixel covered by two pieces of one
// shape (the discs and bodies of a wide stroke, the runs of two crossing lines) is written once;
// subtracting the pen's spans from the fill keeps a shape's outline and interior apart.
//
// PaintSpan writes one row a byte at a time: a partial first byte, whole middle bytes, a partial
// last byte, each under a mask; a span inside one byte uses one mask for both ends.
//
//      x0                                   x1
//   [..xxxxx][xxxxxxxx][xxxxxxxx][xxxx....]
//     m0       whole     whole     m1
#include <algorithm>
#include <cstring>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {

void AddSpan(SpanList& list, const Box& box, int32_t y, int64_t x0, int64_t x1) {
  if (y < box.top || y >= box.bottom) return;
  if (x0 < box.left) x0 = box.left;
  if (x1 > box.right) x1 = box.right;
  if (x1 <= x0) return;
  list.push_back({y, int32_t(x0), int32_t(x1)});
}

namespace {

// Spans come from shapes cut to a clip box, so their rows lie in a range not much larger than
// their number: a counting sort by row, then a short sort within each row, beats a general sort.
template <class Before>
void SortByRow(SpanList& list, Before before) {
  int32_t lo = list[0].y, hi = list[0].y;
  for (const Span& s : list) {
    lo = std::min(lo, s.y);
    hi = std::max(hi, s.y);
  }
  const size_t rows = size_t(int64_t(hi) - lo + 1);
  if (rows > 4 * list.size() + 64) {
    std::sort(list.begin(), list.end(), before);
    return;
  }
  std::vector<uint32_t> start(rows + 1, 0);
  for (const Span& s : list) ++start[size_t(s.y - lo) + 1];
  for (size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
  SpanList sorted(list.size());
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (const Span& s : list) sorted[next[size_t(s.y - lo)]++] = s;
  for (size_t r = 0; r < rows; ++r)
    if (start[r + 1] - start[r] > 1)
      std::sort(sorted.begin() + start[r], sorted.begin() + start[r + 1], before);
  list.swap(sorted);
}

}  // namespace

void Normalize(SpanList& list) {
  if (list.empty()) return;
  const auto before = [](const Span& a, const Span& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  };
  // Lists are often normalised already (a polygon's rows come in order): check before sorting.
  if (!std::is_sorted(list.begin(), list.end(), before)) SortByRow(list, before);
  size_t out = 0;
  for (size_t i = 1; i < list.size(); ++i) {
    Span& last = list[out];
    const Span& s = list[i];
    if (s.y == last.y && s.x0 <= last.x1) {
      if (s.x1 > last.x1) last.x1 = s.x1;
    } else {
      list[++out] = s;
    }
  }
  list.resize(out + 1);
}

SpanList Subtract(const SpanList& a, const SpanList& b) {
  SpanList out;
  out.reserve(a.size());
  size_t j = 0;
  for (const Span& s : a) {
    while (j < b.size() && (b[j].y < s.y || (b[j].y == s.y && b[j].x1 <= s.x0))) ++j;
    int32_t x = s.x0;
    for (size_t k = j; k < b.size() && b[k].y == s.y && b[k].x0 < s.x1; ++k) {
      if (b[k].x0 > x) out.push_back({s.y, x, b[k].x0});
      if (b[k].x1 > x) x = b[k].x1;
      if (x >= s.x1) break;
    }
    if (x < s.x1) out.push_back({s.y, x, s.x1});
  }
  return out;
}

void PaintSpan(const Surface& surface, const Paint& paint, int32_t y, int32_t x0, int32_t x1) {
  if (x1 <= x0) return;
  uint8_t* row = surface.Row(y);
  const uint8_t a = paint.andBits[y & 7], x = paint.xorBits[y & 7];
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t m0 = uint8_t(0xFF >> (x0 & 7));
  const uint8_t m1 = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  auto apply = [&](uint8_t& d, uint8_t m) { d = uint8_t((d & (a | uint8_t(~m))) ^ (x & m)); };
  if (b0 == b1) {
    apply(row[b0], uint8_t(m0 & m1));
    return;
  }
  apply(row[b0], m0);
  uint8_t* p = row + b0 + 1;
  const size_t n = size_t(b1 - b0 - 1);
  if (a == 0) {
    std::memset(p, x, n);
  } else if (a == 0xFF && x == 0) {
    // leaves the destination as it is
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t((p[i] & a) ^ x);
  }
  apply(row[b1], m1);
}

int64_t PaintSpans(const Surface& surface, const SpanList& spans, const Paint& paint) {
  int64_t pixels = 0;
  for (const Span& s : spans) {
    PaintSpan(surface, paint, s.y, s.x0, s.x1);
    pixels += s.x1 - s.x0;
  }
  return pixels;
}

}  // namespace host::dib
