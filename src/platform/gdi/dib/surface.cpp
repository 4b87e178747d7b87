// The engine's view of a BITMAP: where each row starts, and the box a drawing may touch.
//
//   one block:   row r at r * bmWidthBytes
//   segmented:   row r at (r / bmScanSegment) * 64 KiB + (r % bmScanSegment) * bmWidthBytes
//                [ rows 0 .. n-1 | fill bytes ][ rows n .. 2n-1 | fill bytes ] ...
//
// A row never straddles two segments, so once a row's start is known every pixel of it is at a
// plain offset; the fill bytes at a segment's end belong to no row and are never written.
#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {

bool MakeSurface(const BITMAP* bitmap, Surface& out) {
  if (bitmap == nullptr || bitmap->bmBits == nullptr) return false;
  if (bitmap->bmWidth <= 0 || bitmap->bmHeight <= 0 || bitmap->bmWidthBytes <= 0) return false;
  if (bitmap->bmPlanes != 1 || bitmap->bmBitsPixel != 1) return false;
  const uint32_t rowBytes = uint32_t(bitmap->bmWidthBytes);
  if (rowBytes * 8u < uint32_t(bitmap->bmWidth)) return false;
  uint32_t rowsPerSegment = 0;
  if (bitmap->bmSegmentIndex != 0) {
    if (bitmap->bmScanSegment <= 0) return false;
    rowsPerSegment = uint32_t(bitmap->bmScanSegment);
    if (uint64_t(rowsPerSegment) * rowBytes > kSegmentBytes) return false;
  }
  out.bits = bitmap->bmBits;
  out.width = bitmap->bmWidth;
  out.height = bitmap->bmHeight;
  out.rowBytes = rowBytes;
  out.rowsPerSegment = rowsPerSegment;
  return true;
}

Box BitmapBox(const Surface& surface) { return Box{0, 0, surface.width, surface.height}; }

Box Intersect(const Box& a, const Box& b) {
  Box r;
  r.left = a.left > b.left ? a.left : b.left;
  r.top = a.top > b.top ? a.top : b.top;
  r.right = a.right < b.right ? a.right : b.right;
  r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  if (r.Empty()) r = Box{};
  return r;
}

Box ClipBox(const Surface& surface, const RECT* clip) {
  Box box = BitmapBox(surface);
  if (clip == nullptr) return box;
  return Intersect(box, Box{clip->left, clip->top, clip->right, clip->bottom});
}

}  // namespace host::dib
