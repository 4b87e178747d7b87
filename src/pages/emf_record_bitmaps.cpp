// EMF bitmap records: BITBLT and STRETCHBLT (with or without a source bitmap), STRETCHDIBITS,
// SETDIBITSTODEVICE.
//
// SETDIBITSTODEVICE gives its size in device units of the reference device, 1:1 with the
// bitmap's pixels; played on a page of another scale it becomes a stretch to the logical
// rectangle that covers those device units (as a metafile played into a rectangle does). A record
// that sets only some scan lines of a bitmap places them from the bitmap's left edge.
#include <uemf.h>

#include <cstddef>
#include <cstdlib>

#include "pages/emf_record.h"

namespace stamp::pages {
namespace {

static_assert(offsetof(U_EMRBITBLT, offBmiSrc) == 84);
static_assert(offsetof(U_EMRSTRETCHBLT, cSrc) == 100);
static_assert(offsetof(U_EMRSTRETCHDIBITS, cDest) == 72);
static_assert(offsetof(U_EMRSETDIBITSTODEVICE, cScans) == 72);

RectD At(PointD p, PointD size) { return RectD{p.x, p.y, p.x + size.x, p.y + size.y}; }

}  // namespace

bool EmfDecoder::Bitmaps(uint32_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  host::dc::Dib dib;
  switch (type) {
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
      const RectD dest = At(r.PointL(24), r.PointL(32));
      const uint32_t rop = r.U32(40);
      const PointD src = r.PointL(44);
      if (r.U32(88) == 0) {   // no source: the brush alone
        p_.PatBlt(dest, rop);
        return true;
      }
      if (r.U32(80) != U_DIB_RGB_COLORS) {
        skipped_.Add(EmfRecordName(type) + " with palette indices");
        return true;
      }
      if (!TakeDib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), dib)) return false;
      const PointD size = type == U_EMR_STRETCHBLT ? r.PointL(100) : r.PointL(32);
      p_.StretchDib(dest, int32_t(src.x), int32_t(src.y), int32_t(size.x), int32_t(size.y), dib, rop);
      return true;
    }
    case U_EMR_STRETCHDIBITS: {
      if (r.U32(64) != U_DIB_RGB_COLORS) {
        skipped_.Add("EMR_STRETCHDIBITS with palette indices");
        return true;
      }
      if (!TakeDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), dib)) return false;
      const PointD src = r.PointL(32), cSrc = r.PointL(40);
      p_.StretchDib(At(r.PointL(24), r.PointL(72)), int32_t(src.x), int32_t(src.y), int32_t(cSrc.x),
                    int32_t(cSrc.y), dib, r.U32(68));
      return true;
    }
    case U_EMR_SETDIBITSTODEVICE: {
      if (r.U32(64) != U_DIB_RGB_COLORS) {
        skipped_.Add("EMR_SETDIBITSTODEVICE with palette indices");
        return true;
      }
      if (!TakeDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), dib)) return false;
      const PointD dest = r.PointL(24), src = r.PointL(32), cSrc = r.PointL(40);
      const uint32_t start = r.U32(68), scans = r.U32(72);
      const int32_t rawHeight = int32_t(uint32_t(dib->info[8]) | uint32_t(dib->info[9]) << 8 |
                                        uint32_t(dib->info[10]) << 16 | uint32_t(dib->info[11]) << 24);
      if (rawHeight == INT32_MIN || scans == 0) return true;
      const int64_t height = std::llabs(int64_t(rawHeight));
      XFORM toRef = p_.LogicalToReference(), toLogical;
      if (!InvertTransform(toRef, toLogical)) return true;
      const PointD refTop = Transform(toRef, dest);
      auto logical = [&](double dx, double dy) {
        return Transform(toLogical, PointD{refTop.x + dx, refTop.y + dy});
      };
      if (start == 0 && scans >= height) {
        const PointD end = logical(cSrc.x, cSrc.y);
        p_.StretchDib(RectD{dest.x, dest.y, end.x, end.y}, int32_t(src.x), int32_t(src.y),
                      int32_t(cSrc.x), int32_t(cSrc.y), dib, U_SRCCOPY);
        return true;
      }
      if (uint64_t(start) + scans > uint64_t(height)) return false;
      // Just these lines: a bitmap of `scans` rows whose bits the record holds.
      auto band = std::make_shared<host::dc::DibData>(*dib);
      const int32_t bandHeight = rawHeight < 0 ? -int32_t(scans) : int32_t(scans);
      std::memcpy(band->info.data() + 8, &bandHeight, 4);
      const double top = rawHeight < 0 ? double(start) : double(height - start - scans);
      const PointD a = logical(0, top), b = logical(cSrc.x, top + scans);
      p_.StretchDib(RectD{a.x, a.y, b.x, b.y}, int32_t(src.x), 0, int32_t(cSrc.x), int32_t(scans),
                    band, U_SRCCOPY);
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

}  // namespace stamp::pages
