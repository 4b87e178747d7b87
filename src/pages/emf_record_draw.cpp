// EMF drawing records: points (32- and 16-bit), shapes, paths, regions.
//
// Every count is checked against the record with 64-bit sums before a point is read; libUEMF's
// own check multiplies counts in `int` and can be fooled by counts near 2^29.
#include <uemf.h>

#include "pages/emf_record.h"

namespace stamp::pages {
namespace {

// The polygons of a poly-poly record: nPolys counts at `countsAt`, then the points.
bool PolyPoints(const RecordBytes& r, bool sixteen, std::vector<std::vector<PointD>>& out) {
  const uint32_t polys = r.U32(24), total = r.U32(28);
  constexpr uint64_t countsAt = 32;
  // The table of counts must lie inside the record before the loop trusts polys. This also keeps 4
  // * i from wrapping in 32 bits, since no record is larger than its 32-bit size.
  if (!r.Has(countsAt, uint64_t(polys) * 4)) return false;
  // Summed in 64 bits: two counts of 2147483649 would wrap to 2 in 32 bits and pass, whereas here
  // they give 4294967298, more than any total can hold.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < polys; ++i) sum += r.U32(countsAt + 4 * i);
  // A sum below total is accepted; the points left over are not read.
  if (sum > total) return false;
  std::vector<PointD> all;
  // The points follow the last count, so three polygons put them at 32 + 12 = 44.
  const uint64_t pointsAt = countsAt + uint64_t(polys) * 4;
  if (!(sixteen ? r.Points16(pointsAt, sum, all) : r.Points32(pointsAt, sum, all))) return false;
  out.clear();
  size_t next = 0;
  for (uint32_t i = 0; i < polys; ++i) {
    const uint32_t n = r.U32(countsAt + 4 * i);
    // Counts 3 and 4 take points [0, 3) and [3, 7). A count of 0 yields an empty polygon, which
    // keeps its place in the list.
    out.emplace_back(all.begin() + long(next), all.begin() + long(next + n));
    next += n;
  }
  return true;
}

}  // namespace

// Works in two passes: the first switch reads and checks the point arrays, the second makes the
// player call, so the 16- and 32-bit forms share one call. The return value says whether the
// fields fit the record; handled says whether the type belongs to this group, so an unknown type
// returns true with handled false.
bool EmfDecoder::Drawing(uint32_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  std::vector<PointD> pts;
  std::vector<std::vector<PointD>> polys;
  switch (type) {
    case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
      // The count at 24 and the points at 28 come after the 8-byte type and size and the 16-byte
      // bounds.
      if (!r.Points32(28, r.U32(24), pts)) return false;
      break;
    case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16: case U_EMR_POLYLINETO16:
      if (!r.Points16(28, r.U32(24), pts)) return false;
      break;
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYGON:
      if (!PolyPoints(r, false, polys)) return false;
      break;
    case U_EMR_POLYPOLYLINE16: case U_EMR_POLYPOLYGON16:
      if (!PolyPoints(r, true, polys)) return false;
      break;
    default:
      break;
  }
  switch (type) {
    case U_EMR_POLYBEZIER: case U_EMR_POLYBEZIER16: p_.PolyBezier(pts); return true;
    case U_EMR_POLYGON: case U_EMR_POLYGON16: p_.Polygon(pts); return true;
    case U_EMR_POLYLINE: case U_EMR_POLYLINE16: p_.Polyline(pts); return true;
    case U_EMR_POLYBEZIERTO: case U_EMR_POLYBEZIERTO16: p_.PolyBezierTo(pts); return true;
    case U_EMR_POLYLINETO: case U_EMR_POLYLINETO16: p_.PolylineTo(pts); return true;
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYLINE16: p_.PolyPolyline(polys); return true;
    case U_EMR_POLYPOLYGON: case U_EMR_POLYPOLYGON16: p_.PolyPolygon(polys); return true;
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16: {
      const uint32_t n = r.U32(24);
      const bool sixteen = type == U_EMR_POLYDRAW16;
      if (!(sixteen ? r.Points16(28, n, pts) : r.Points32(28, n, pts))) return false;
      std::vector<uint8_t> kinds;
      // One type byte per point follows the points, whose size sets the offset: five 16-bit points
      // end at 28 + 20 = 48, five 32-bit ones at 28 + 40 = 68.
      if (!r.Slice(28 + uint64_t(n) * (sixteen ? 4 : 8), n, kinds)) return false;
      p_.PolyDraw(pts, kinds);
      return true;
    }
    // Records with fixed fields are not tested here. A field past the end reads as 0 and sets
    // bad() on the record, so true from these cases does not by itself mean the record was whole.
    case U_EMR_MOVETOEX: p_.MoveTo(r.PointL(8)); return true;
    case U_EMR_LINETO: p_.LineTo(r.PointL(8)); return true;
    case U_EMR_RECTANGLE: p_.Rectangle(r.RectL(8)); return true;
    case U_EMR_ELLIPSE: p_.Ellipse(r.RectL(8)); return true;
    case U_EMR_ROUNDRECT: p_.RoundRect(r.RectL(8), r.I32(24), r.I32(28)); return true;
    case U_EMR_ARC: p_.Arc(r.RectL(8), r.PointL(24), r.PointL(32)); return true;
    case U_EMR_ARCTO: p_.ArcTo(r.RectL(8), r.PointL(24), r.PointL(32)); return true;
    case U_EMR_CHORD: p_.Chord(r.RectL(8), r.PointL(24), r.PointL(32)); return true;
    case U_EMR_PIE: p_.Pie(r.RectL(8), r.PointL(24), r.PointL(32)); return true;
    case U_EMR_ANGLEARC:
      p_.AngleArc(r.PointL(8), double(r.U32(16)), r.F32(20), r.F32(24));
      return true;
    case U_EMR_SETPIXELV: p_.SetPixel(r.PointL(8), r.U32(16)); return true;
    case U_EMR_BEGINPATH: p_.BeginPath(); return true;
    case U_EMR_ENDPATH: p_.EndPath(); return true;
    case U_EMR_CLOSEFIGURE: p_.CloseFigure(); return true;
    case U_EMR_ABORTPATH: p_.AbortPath(); return true;
    case U_EMR_FLATTENPATH: p_.FlattenPath(); return true;
    case U_EMR_WIDENPATH: p_.WidenPath(); return true;
    // The bounds these records carry are not read: the path's own points give them.
    case U_EMR_STROKEPATH: p_.StrokePath(); return true;
    case U_EMR_FILLPATH: p_.FillPath(); return true;
    case U_EMR_STROKEANDFILLPATH: p_.StrokeAndFillPath(); return true;
    case U_EMR_SELECTCLIPPATH: p_.SelectClipPath(int(r.U32(8))); return true;
    default:
      handled = false;
      return true;
  }
}

bool EmfDecoder::RegionRects(const RecordBytes& r, uint64_t offset, uint32_t cbRgnData,
                             std::vector<RectD>& out) const {
  constexpr uint64_t kHeader = 32;
  // The minimum size also keeps the subtraction below from going under zero.
  if (cbRgnData < kHeader || !r.Has(offset, cbRgnData)) return false;
  const uint32_t count = r.U32(offset + 8);
  // With 64 bytes of region data, 32 remain after the header: two rectangles fit, while a count of
  // three needs 48 and is refused.
  if (uint64_t(count) * 16 > cbRgnData - kHeader) return false;
  out.clear();
  for (uint32_t i = 0; i < count; ++i)
    out.push_back(p_.ReferenceToLogical(r.RectL(offset + kHeader + 16 * uint64_t(i))));
  return true;
}

bool EmfDecoder::Regions(uint32_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  std::vector<RectD> rects;
  switch (type) {
    case U_EMR_FILLRGN: {
      // The brush index at 28 pushes the region data to 32; EMR_PAINTRGN has no index, so its data
      // starts at 28.
      if (!RegionRects(r, 32, r.U32(24), rects)) return false;
      const host::dc::Brush brush = p_.ObjectBrush(r.U32(28));
      // A missing brush is listed under its own message and returns true, because the record's
      // fields did fit.
      if (!brush) {
        skipped_.Add("EMR_FILLRGN with a brush that does not exist");
        return true;
      }
      p_.FillRects(rects, brush);
      return true;
    }
    case U_EMR_PAINTRGN:
      if (!RegionRects(r, 28, r.U32(24), rects)) return false;
      p_.FillRects(rects, p_.state().brush.brush);
      return true;
    case U_EMR_EXTSELECTCLIPRGN: {
      const uint32_t cb = r.U32(8), mode = r.U32(12);
      // Copy without region data removes the clip. This must come before RegionRects, which
      // refuses anything shorter than its 32-byte header.
      if (mode == U_RGN_COPY && cb == 0) {
        p_.SelectClip(nullptr);
        return true;
      }
      if (!RegionRects(r, 16, cb, rects)) return false;
      if (rects.empty()) return true;
      // The region's own rectangles clip.
      constexpr uint32_t kDiff = 4;
      // Copy passes true and intersection false, with the rectangles handed over together.
      // Difference can go one rectangle at a time, since excluding each in turn excludes their
      // union.
      if (mode == U_RGN_COPY || mode == U_RGN_AND)
        p_.ClipToRects(rects, mode == U_RGN_COPY);
      else if (mode == kDiff)
        for (const RectD& q : rects) p_.ExcludeClip(q);
      else
        skipped_.Add("EMR_EXTSELECTCLIPRGN combined other than by intersection or copy");
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

}  // namespace stamp::pages
