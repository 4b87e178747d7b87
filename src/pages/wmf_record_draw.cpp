// WMF drawing and text records.
//
// Point counts are 16-bit and checked against the record before a point is read. Rectangles
// come bottom, right, top, left; arcs end point first.
#include <uwmf.h>

#include "pages/wmf_record.h"

namespace stamp::pages {
namespace {

// The y word is stored first and x two bytes later: words 5, 20 at `at` give PointD{20, 5}.
PointD YX(const RecordBytes& r, uint64_t at) { return PointD{double(r.I16(at + 2)), double(r.I16(at))}; }

// bottom, right, top, left from `at`
RectD Box(const RecordBytes& r, uint64_t at) {
  return RectD{double(r.I16(at + 6)), double(r.I16(at + 4)), double(r.I16(at + 2)), double(r.I16(at))};
}

}  // namespace

// Sets handled up front and clears it only in the default case, which sends Play on to TextOut. A
// false result means the record is damaged.
bool WmfDecoder::Drawing(uint8_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  std::vector<PointD> pts;
  switch (type) {
    case U_WMR_MOVETO: p_.MoveTo(YX(r, 6)); return true;
    case U_WMR_LINETO: p_.LineTo(YX(r, 6)); return true;
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
      const int16_t n = r.I16(6);
      // The sign test comes before the cast: -1 as uint64_t would be a huge count.
      if (n < 0 || !r.Points16(8, uint64_t(n), pts)) return false;
      if (type == U_WMR_POLYGON)
        p_.Polygon(pts);
      else
        p_.Polyline(pts);
      return true;
    }
    case U_WMR_POLYPOLYGON: {
      const uint16_t polys = r.U16(6);
      // The table of counts has to fit before it is summed. Two polygons of 3 and 4 points have
      // their counts at 8 and 10 and their seven points from 12.
      if (!r.Has(8, uint64_t(polys) * 2)) return false;
      // 64 bits wide because 65535 counts of 65535 points take more bytes than 32 bits can count.
      uint64_t total = 0;
      for (uint16_t i = 0; i < polys; ++i) total += r.U16(8 + 2 * uint64_t(i));
      std::vector<PointD> all;
      if (!r.Points16(8 + uint64_t(polys) * 2, total, all)) return false;
      std::vector<std::vector<PointD>> polygons;
      size_t next = 0;
      for (uint16_t i = 0; i < polys; ++i) {
        const uint16_t n = r.U16(8 + 2 * uint64_t(i));
        // The same counts were summed for the read above, so the slices use up `all` exactly:
        // counts 3 and 4 take [0, 3) and [3, 7).
        polygons.emplace_back(all.begin() + long(next), all.begin() + long(next + n));
        next += n;
      }
      p_.PolyPolygon(polygons);
      return true;
    }
    case U_WMR_RECTANGLE: p_.Rectangle(Box(r, 6)); return true;
    case U_WMR_ELLIPSE: p_.Ellipse(Box(r, 6)); return true;
    // The corner's height at 6 comes before its width at 8, so the two are swapped for the call
    // and the box starts at 10.
    case U_WMR_ROUNDRECT: p_.RoundRect(Box(r, 10), r.I16(8), r.I16(6)); return true;
    case U_WMR_ARC: p_.Arc(Box(r, 14), YX(r, 10), YX(r, 6)); return true;
    case U_WMR_PIE: p_.Pie(Box(r, 14), YX(r, 10), YX(r, 6)); return true;
    case U_WMR_CHORD: p_.Chord(Box(r, 14), YX(r, 10), YX(r, 6)); return true;
    // The 32-bit colour comes first, which puts the point at 10.
    case U_WMR_SETPIXEL: p_.SetPixel(YX(r, 10), r.U32(6)); return true;
    default:
      handled = false;
      return true;
  }
}

bool WmfDecoder::TextOut(uint8_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  switch (type) {
    case U_WMR_TEXTOUT: {
      const int16_t n = r.I16(6);
      if (n < 0 || !r.Has(8, uint64_t(n))) return false;
      // The position follows the string: 5 characters pad to 6 and put it at 14, 4 characters put
      // it at 12.
      const uint64_t after = 8 + (uint64_t(n) + 1) / 2 * 2;   // the string is padded to words
      const std::string text(reinterpret_cast<const char*>(r.data()) + 8, size_t(n));
      p_.Text(YX(r, after), text, 0, nullptr, {});
      return true;
    }
    case U_WMR_EXTTEXTOUT: {
      const PointD at = YX(r, 6);
      const int16_t n = r.I16(10);
      const uint16_t options = r.U16(12);
      const bool hasRect = (options & (host::ETO_OPAQUE | host::ETO_CLIPPED)) != 0;
      const RectD rect{double(r.I16(14)), double(r.I16(16)), double(r.I16(18)), double(r.I16(20))};
      // The rectangle's four words, 14 to 21, are there only with one of the two options; without
      // them the string moves up to 14.
      const uint64_t textAt = hasRect ? 22 : 14;
      if (n < 0 || !r.Has(textAt, uint64_t(n))) return false;
      const std::string text(reinterpret_cast<const char*>(r.data()) + textAt, size_t(n));
      // Advances follow the padded string when the record has room for them.
      std::vector<double> advances;
      const uint64_t dxAt = textAt + (uint64_t(n) + 1) / 2 * 2;
      // Three characters without a rectangle fill 14 to 16, so the advances are at 18, 20 and 22.
      // If they do not fit, the list stays empty and the text is still drawn.
      if (n > 0 && r.Has(dxAt, uint64_t(n) * 2))
        for (int16_t i = 0; i < n; ++i) advances.push_back(r.I16(dxAt + 2 * uint64_t(i)));
      p_.Text(at, text, options, hasRect ? &rect : nullptr, advances);
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

}  // namespace stamp::pages
