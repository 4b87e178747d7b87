// WMF state and object records, and the decoder's dispatch.
//
// Every create record takes a slot, also those that draw nothing here (palettes, regions,
// bitmaps), so that later indices name the right objects. ESCAPE records carry no drawing: the
// copy of an EMF that LibreOffice puts into them is ignored (the WMF records are played), and of
// the rest only the miter limit is kept.
#include <uwmf.h>

#include "pages/wmf_record.h"

namespace stamp::pages {
namespace {

constexpr uint16_t kEscapeSetMiterLimit = 0x0017;

PointD YX(const RecordBytes& r, uint64_t at) { return PointD{double(r.I16(at + 2)), double(r.I16(at))}; }

}  // namespace

// Offers the record to one handler after another until one leaves handled set; ok is then that
// handler's result. A type that none of them takes is noted in skipped_ and does not stop the
// playing.
bool WmfDecoder::Play(uint8_t type, const RecordBytes& r) {
  bool handled = false;
  bool ok = State(type, r, handled);
  if (!handled) ok = Objects(type, r, handled);
  if (!handled) ok = Drawing(type, r, handled);
  if (!handled) ok = TextOut(type, r, handled);
  if (!handled) ok = Bitmaps(type, r, handled);
  if (!handled) {
    skipped_.Add(WmfRecordName(type));
    return true;
  }
  // Handlers read most fixed fields without a check of their own, so the record's bad() flag
  // counts as a failure too.
  return ok && !r.bad();
}

bool WmfDecoder::State(uint8_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  host::dc::DeviceContext& dc = p_.dc();
  switch (type) {
    // Accepted without effect and, unlike unknown types, not noted as skipped.
    case U_WMR_SETRELABS: case U_WMR_SETSTRETCHBLTMODE: case U_WMR_SETMAPPERFLAGS:
    case U_WMR_SELECTPALETTE: case U_WMR_REALIZEPALETTE: case U_WMR_ANIMATEPALETTE:
    case U_WMR_SETPALENTRIES: case U_WMR_RESIZEPALETTE:
      return true;
    case U_WMR_SETTEXTCHAREXTRA:
    case U_WMR_SETTEXTJUSTIFICATION:
      // Zero is the default for both and changes nothing, so only another value is worth noting.
      if (r.U16(6) != 0) skipped_.Add(WmfRecordName(type));
      return true;
    // Keeps the three colour bytes and drops the flag byte on top: 0x02112233 becomes 0x00112233.
    case U_WMR_SETBKCOLOR: dc.SetBkColor(r.U32(6) & 0x00FFFFFF); return true;
    case U_WMR_SETTEXTCOLOR: dc.SetTextColor(r.U32(6) & 0x00FFFFFF); return true;
    case U_WMR_SETBKMODE: dc.SetBkMode(r.U16(6)); return true;
    case U_WMR_SETROP2: dc.SetROP2(r.U16(6)); return true;
    case U_WMR_SETMAPMODE: p_.SetMapMode(r.U16(6)); return true;
    case U_WMR_SETPOLYFILLMODE: p_.SetPolyFillMode(r.U16(6)); return true;
    case U_WMR_SETTEXTALIGN: p_.SetTextAlign(r.U16(6)); return true;
    case U_WMR_SETWINDOWORG: p_.SetWindowOrg(YX(r, 6)); return true;
    case U_WMR_SETWINDOWEXT: p_.SetWindowExt(YX(r, 6)); return true;
    case U_WMR_SETVIEWPORTORG: p_.SetViewportOrg(YX(r, 6)); return true;
    case U_WMR_SETVIEWPORTEXT: p_.SetViewportExt(YX(r, 6)); return true;
    case U_WMR_OFFSETWINDOWORG: p_.OffsetWindowOrg(YX(r, 6)); return true;
    case U_WMR_OFFSETVIEWPORTORG: p_.OffsetViewportOrg(YX(r, 6)); return true;
    case U_WMR_SCALEWINDOWEXT:
      // Parameters are stored last first: the x numerator is at 12, its denominator at 10, then y
      // at 8 and 6.
      p_.ScaleWindowExt(r.I16(12), r.I16(10), r.I16(8), r.I16(6));
      return true;
    case U_WMR_SCALEVIEWPORTEXT:
      p_.ScaleViewportExt(r.I16(12), r.I16(10), r.I16(8), r.I16(6));
      return true;
    case U_WMR_INTERSECTCLIPRECT:
      p_.IntersectClip(RectD{double(r.I16(12)), double(r.I16(10)), double(r.I16(8)), double(r.I16(6))});
      return true;
    case U_WMR_EXCLUDECLIPRECT:
      p_.ExcludeClip(RectD{double(r.I16(12)), double(r.I16(10)), double(r.I16(8)), double(r.I16(6))});
      return true;
    case U_WMR_SAVEDC: p_.SaveDC(); return true;
    // Read as signed because GDI counts negative values back from the current state: -1 is the one
    // saved last.
    case U_WMR_RESTOREDC: p_.RestoreDC(r.I16(6)); return true;
    case U_WMR_ESCAPE: {
      const uint16_t function = r.U16(6), count = r.U16(8);
      // Both the declared count and the record itself must hold the four bytes; otherwise the
      // escape is ignored, not failed.
      if (function == kEscapeSetMiterLimit && count >= 4 && r.Has(10, 4)) p_.SetMiterLimit(r.I32(10));
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

// Create records carry no index, hence the -1 given to Store. Every create case must reach exactly
// one Store, also when its data cannot be read, or later Select and Delete records would name the
// wrong slots.
bool WmfDecoder::Objects(uint8_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  switch (type) {
    case U_WMR_SELECTOBJECT: p_.Select(r.U16(6)); return true;
    case U_WMR_DELETEOBJECT: p_.Delete(r.U16(6)); return true;
    case U_WMR_CREATEPENINDIRECT: {
      // The pen's width is a point of which only x is used; its y at 10 is passed over, and the
      // colour follows at 12.
      const int16_t width = r.I16(8);
      p_.Store(-1, p_.MakePen(r.U16(6), width, r.U32(12), width > 0, {}));
      return true;
    }
    case U_WMR_CREATEBRUSHINDIRECT:
      p_.Store(-1, MetaBrush{p_.MakeBrush(r.U16(6), r.U32(8), r.U16(12))});
      return true;
    case U_WMR_DIBCREATEPATTERNBRUSH: {
      host::dc::Dib dib;
      host::dc::Brush brush;
      // Usage 0 means the colour table holds real colours, not palette indices. The test order
      // matters: dib is set only once SplitPackedDib has succeeded.
      if (r.U16(8) == 0 && SplitPackedDib(r, 10, dib)) brush = MetafilePlayer::PatternBrush(*dib);
      if (!brush) {
        skipped_.Add("pattern brush that cannot be read");
        // A hollow brush keeps the slot filled and paints nothing, where a substitute colour would
        // cover the drawing.
        brush = host::dc::StockBrush(host::dc::Stock::HollowBrush);
      }
      p_.Store(-1, MetaBrush{brush});
      return true;
    }
    case U_WMR_CREATEFONTINDIRECT: {
      std::string face;
      // The name ends at a zero byte, after 32 bytes or with the record, whichever comes first, so
      // a cut or unterminated name still works.
      for (uint64_t i = 24; i < 56 && i < r.size(); ++i) {
        const char c = char(r.U8(i));
        if (c == 0) break;
        face += c;
      }
      // The orientation word at 12, between escapement and weight, is not used.
      p_.Store(-1, p_.MakeFont(r.I16(6), r.I16(8), r.I16(10), r.I16(14), r.U8(16) != 0,
                               r.U8(17) != 0, r.U8(18) != 0, face));
      return true;
    }
    case U_WMR_CREATEPATTERNBRUSH:
      // A device-dependent bitmap of the 16-bit layer: not read.
      skipped_.Add(WmfRecordName(type));
      p_.Store(-1, MetaBrush{host::dc::StockBrush(host::dc::Stock::HollowBrush)});
      return true;
    case U_WMR_CREATEREGION: {
      // nextInChain, ObjectType, ObjectCount (32 bits), RegionSize, ScanCount, maxScan, the
      // bounding box, then ScanCount scans: Count, Top, Bottom, Count / 2 pairs Left, Right, Count.
      MetaRegion region;
      const uint16_t scans = r.U16(16);
      uint64_t at = 28;
      // Covers the fixed part, 22 bytes from 6 up to the first scan at 28. A region with no scans
      // passes and is stored empty.
      bool ok = r.Has(6, 22);
      for (uint16_t i = 0; ok && i < scans; ++i) {
        if (!r.Has(at, 6)) {
          ok = false;
          break;
        }
        const uint16_t count = r.U16(at);
        const double top = r.I16(at + 2), bottom = r.I16(at + 4);
        // count is the number of coordinates, not of pairs, so an odd one is damage. The extra 2
        // bytes are the count repeated after the scan.
        if (count % 2 != 0 || !r.Has(at + 6, uint64_t(count) * 2 + 2)) {
          ok = false;
          break;
        }
        // A count of 4 gives two rectangles, from the words at at + 6, at + 8 and at + 10, at +
        // 12; the scan then takes 6 + 8 + 2 = 16 bytes.
        for (uint16_t k = 0; k + 1 < count; k += 2)
          region.rects.push_back(RectD{double(r.I16(at + 6 + 2 * uint64_t(k))), top,
                                       double(r.I16(at + 8 + 2 * uint64_t(k))), bottom});
        at += 6 + uint64_t(count) * 2 + 2;
      }
      if (!ok) {
        skipped_.Add("damaged " + WmfRecordName(type));
        // The rectangles read before the damage are dropped, but the slot is still taken.
        p_.Store(-1, MetaOther{});
      } else {
        p_.Store(-1, std::move(region));
      }
      return true;
    }
    case U_WMR_SELECTCLIPREGION:
      if (!p_.SelectClipRegion(r.U16(6))) skipped_.Add(WmfRecordName(type) + " of something other than a region");
      return true;
    case U_WMR_CREATEPALETTE: case U_WMR_F8: case U_WMR_CREATEBITMAPINDIRECT:
    case U_WMR_CREATEBITMAP:
      p_.Store(-1, MetaOther{});
      return true;
    default:
      handled = false;
      return true;
  }
}

// Splits a bitmap stored in one piece into info (header, masks, colour table) and bits (the rest
// of the record). out is assigned only on success.
bool SplitPackedDib(const RecordBytes& r, uint64_t offset, host::dc::Dib& out) {
  if (!r.Has(offset, 40)) return false;
  const uint32_t headerSize = r.U32(offset);
  const uint16_t bits = r.U16(offset + 14);
  const uint32_t compression = r.U32(offset + 16);
  uint32_t colours = r.U32(offset + 32);
  if (headerSize < 40 || headerSize > 4096) return false;
  if (bits <= 8) {
    // Zero means a full table, and a larger claim is cut to that: 4 bits give 16 entries, and 300
    // claimed at 8 bits become 256.
    if (colours == 0 || colours > (1u << bits)) colours = bits == 0 ? 0 : (1u << bits);
  } else if (colours > 4096) {
    return false;
  }
  // Only a 40-byte header has its three masks behind it; longer ones hold them inside.
  const uint64_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;   // BI_BITFIELDS
  const uint64_t infoSize = headerSize + masks + uint64_t(colours) * 4;
  // For 8 bits with a full table this is 40 + 1024 = 1064 bytes. Passing it also keeps the
  // subtraction for the pixel bytes below from wrapping.
  if (!r.Has(offset, infoSize)) return false;
  auto dib = std::make_shared<host::dc::DibData>();
  r.Slice(offset, infoSize, dib->info);
  r.Slice(offset + infoSize, r.size() - offset - infoSize, dib->bits);
  out = std::move(dib);
  return true;
}

}  // namespace stamp::pages
