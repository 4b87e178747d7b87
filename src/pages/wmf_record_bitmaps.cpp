// WMF bitmap records: STRETCHDIB, DIBSTRETCHBLT, DIBBITBLT, SETDIBTODEV and PATBLT, and the
// forms of the block transfers that carry no bitmap (they paint with the brush).
//
// The 16-bit layer's own bitmaps (BITBLT and STRETCHBLT with a BITMAP16) are read when they are
// monochrome or of 24 bits (wmf_bitmap16.cpp); those of palette indices depend on a display and
// are listed as skipped. DIBs are packed: header, colour table and bits to the record's end.
#include <uwmf.h>

#include <cstdlib>

#include "pages/wmf_record.h"

namespace stamp::pages {
namespace {

RectD At(double x, double y, double w, double h) { return RectD{x, y, x + w, y + h}; }

}  // namespace

bool WmfDecoder::Bitmaps(uint8_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  host::dc::Dib dib;
  const size_t size = r.size();
  switch (type) {
    case U_WMR_PATBLT:
      p_.PatBlt(At(r.I16(16), r.I16(14), r.I16(12), r.I16(10)), r.U32(6));
      return true;
    case U_WMR_DIBBITBLT:
    case U_WMR_BITBLT:
      if (size == 24) {   // no bitmap: the brush alone
        p_.PatBlt(At(r.I16(22), r.I16(20), r.I16(18), r.I16(16)), r.U32(6));
        return true;
      }
      if (type == U_WMR_BITBLT && !Bitmap16ToDib(r, 22, dib)) {
        skipped_.Add(WmfRecordName(type) + " with a device bitmap of palette indices");
        return true;
      }
      if (type != U_WMR_BITBLT && !SplitPackedDib(r, 22, dib)) return false;
      p_.StretchDib(At(r.I16(20), r.I16(18), r.I16(16), r.I16(14)), r.I16(12), r.I16(10), r.I16(16),
                    r.I16(14), dib, r.U32(6));
      return true;
    case U_WMR_DIBSTRETCHBLT:
    case U_WMR_STRETCHBLT:
      if (size == 28) {
        p_.PatBlt(At(r.I16(26), r.I16(24), r.I16(22), r.I16(20)), r.U32(6));
        return true;
      }
      if (type == U_WMR_STRETCHBLT && !Bitmap16ToDib(r, 26, dib)) {
        skipped_.Add(WmfRecordName(type) + " with a device bitmap of palette indices");
        return true;
      }
      if (type != U_WMR_STRETCHBLT && !SplitPackedDib(r, 26, dib)) return false;
      p_.StretchDib(At(r.I16(24), r.I16(22), r.I16(20), r.I16(18)), r.I16(16), r.I16(14), r.I16(12),
                    r.I16(10), dib, r.U32(6));
      return true;
    case U_WMR_STRETCHDIB:
      if (r.U16(10) != 0) {
        skipped_.Add(WmfRecordName(type) + " with palette indices");
        return true;
      }
      if (!SplitPackedDib(r, 28, dib)) return false;
      p_.StretchDib(At(r.I16(26), r.I16(24), r.I16(22), r.I16(20)), r.I16(18), r.I16(16), r.I16(14),
                    r.I16(12), dib, r.U32(6));
      return true;
    case U_WMR_SETDIBTODEV: {
      if (r.U16(6) != 0) {
        skipped_.Add(WmfRecordName(type) + " with palette indices");
        return true;
      }
      if (!SplitPackedDib(r, 24, dib)) return false;
      const uint16_t scans = r.U16(8), start = r.U16(10);
      const double x = r.I16(22), y = r.I16(20), w = r.I16(18), h = r.I16(16);
      const int32_t rawHeight = int32_t(uint32_t(dib->info[8]) | uint32_t(dib->info[9]) << 8 |
                                        uint32_t(dib->info[10]) << 16 | uint32_t(dib->info[11]) << 24);
      if (rawHeight == INT32_MIN || scans == 0) return true;
      const int64_t height = std::llabs(int64_t(rawHeight));
      if (start == 0 && scans >= height) {
        p_.StretchDib(At(x, y, w, h), r.I16(14), r.I16(12), int32_t(w), int32_t(h), dib,
                      host::SRCCOPY);
        return true;
      }
      if (uint64_t(start) + scans > uint64_t(height)) return false;
      // Just these scan lines, placed where they lie in the whole bitmap.
      auto band = std::make_shared<host::dc::DibData>(*dib);
      const int32_t bandHeight = rawHeight < 0 ? -int32_t(scans) : int32_t(scans);
      std::memcpy(band->info.data() + 8, &bandHeight, 4);
      const double top = rawHeight < 0 ? double(start) : double(height - start - scans);
      p_.StretchDib(At(x, y + top, w, scans), r.I16(14), 0, int32_t(w), scans, band, host::SRCCOPY);
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

}  // namespace stamp::pages
