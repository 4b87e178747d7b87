// EMF state and object records, and the decoder's dispatch.
//
// Records that change nothing a one-bit page shows (palettes, colour adjustment, stretch modes,
// colour spaces) are taken without effect; a record no part of the decoder takes is listed as
// skipped. Field offsets follow libUEMF's record layouts (checked at compile time where the
// record has a fixed part).
#include <uemf.h>

#include <cstddef>

#include "pages/emf_record.h"

namespace stamp::pages {
namespace {

// Turns EMF records into calls on the player p_, which keeps the drawing state and the objects.
// Play offers a record to one group of handlers after another until one leaves handled true.
// Create records store an object under an index that later select and delete records name again,
// so records must be played in file order. The RecordBytes readers at the end check bounds before
// copying and set bad_ on failure, which makes Play fail the record.
static_assert(offsetof(U_EMREXTCREATEPEN, elp) == 28);
static_assert(offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw) == 12);
static_assert(offsetof(U_LOGFONT, lfFaceName) == 28);
static_assert(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, offBmi) == 16);
static_assert(offsetof(U_EMRMODIFYWORLDTRANSFORM, iMode) == 32);

// The top bit of a handle marks a stock object; the bits below it are then the stock number, not a
// table index.
constexpr uint32_t kStock = 0x80000000;
constexpr uint32_t kEmfPlus = 0x2B464D45;   // "EMF+"
constexpr uint16_t kEmfPlusHeader = 0x4001;

XFORM ReadXform(const RecordBytes& r, uint64_t at) {
  return XFORM{r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

// Reads at most 32 UTF-16 units, so a name that fills the whole field needs no terminating zero.
std::string FaceName(const RecordBytes& r, uint64_t at) {
  std::u16string face;
  for (int i = 0; i < 32; ++i) {
    const char16_t c = r.U16(at + 2 * i);
    if (c == 0) break;
    face += c;
  }
  return Utf16ToWindows1252(face);
}

}  // namespace

// An unclaimed record counts as success, so unknown types don't fail the file. A handler that
// declines also returns true, but that value is overwritten by the next handler's.
bool EmfDecoder::Play(uint32_t type, const RecordBytes& r) {
  bool handled = false;
  bool ok = State(type, r, handled);
  if (!handled) ok = Objects(type, r, handled);
  if (!handled) ok = Drawing(type, r, handled);
  if (!handled) ok = Regions(type, r, handled);
  if (!handled) ok = Bitmaps(type, r, handled);
  if (!handled) ok = TextOut(type, r, handled);
  if (!handled) {
    skipped_.Add(EmfRecordName(type));
    return true;
  }
  // A handler may return true after a read has gone out of bounds; the bad mark still fails the
  // record.
  return ok && !r.bad();
}

bool EmfDecoder::State(uint32_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  host::dc::DeviceContext& dc = p_.dc();
  switch (type) {
    case U_EMR_EOF: case U_EMR_SETBRUSHORGEX: case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETSTRETCHBLTMODE: case U_EMR_SETCOLORADJUSTMENT: case U_EMR_SETMETARGN:
    case U_EMR_SETICMMODE: case U_EMR_SETCOLORSPACE: case U_EMR_PIXELFORMAT:
    case U_EMR_SELECTPALETTE: case U_EMR_SETPALETTEENTRIES: case U_EMR_RESIZEPALETTE:
    case U_EMR_REALIZEPALETTE:
      return true;
    case U_EMR_SETWINDOWEXTEX: p_.SetWindowExt(r.PointL(8)); return true;
    case U_EMR_SETWINDOWORGEX: p_.SetWindowOrg(r.PointL(8)); return true;
    case U_EMR_SETVIEWPORTEXTEX: p_.SetViewportExt(r.PointL(8)); return true;
    case U_EMR_SETVIEWPORTORGEX: p_.SetViewportOrg(r.PointL(8)); return true;
    case U_EMR_SCALEVIEWPORTEXTEX:
      // The record holds x numerator, x denominator, y numerator and y denominator, in that order.
      p_.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      return true;
    case U_EMR_SCALEWINDOWEXTEX:
      p_.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      return true;
    case U_EMR_SETMAPMODE: p_.SetMapMode(int(r.U32(8))); return true;
    case U_EMR_SETBKMODE: dc.SetBkMode(int(r.U32(8))); return true;
    case U_EMR_SETPOLYFILLMODE: p_.SetPolyFillMode(int(r.U32(8))); return true;
    case U_EMR_SETROP2: dc.SetROP2(int(r.U32(8))); return true;
    case U_EMR_SETTEXTALIGN: p_.SetTextAlign(uint16_t(r.U32(8))); return true;
    // The mask drops the top byte of the COLORREF and keeps the blue, green and red bytes.
    case U_EMR_SETTEXTCOLOR: dc.SetTextColor(r.U32(8) & 0x00FFFFFF); return true;
    case U_EMR_SETBKCOLOR: dc.SetBkColor(r.U32(8) & 0x00FFFFFF); return true;
    case U_EMR_INTERSECTCLIPRECT: p_.IntersectClip(r.RectL(8)); return true;
    case U_EMR_EXCLUDECLIPRECT: p_.ExcludeClip(r.RectL(8)); return true;
    case U_EMR_SAVEDC: p_.SaveDC(); return true;
    // Read as signed because a negative value counts back from the current state: -1 is the latest
    // save.
    case U_EMR_RESTOREDC: p_.RestoreDC(r.I32(8)); return true;
    case U_EMR_SETWORLDTRANSFORM: p_.SetWorldTransform(ReadXform(r, 8)); return true;
    // The mode follows the six floats of the matrix: 8 + 6 * 4 = 32.
    case U_EMR_MODIFYWORLDTRANSFORM: p_.ModifyWorldTransform(ReadXform(r, 8), int(r.U32(32))); return true;
    case U_EMR_SETARCDIRECTION: p_.SetArcDirection(r.U32(8) == U_AD_CLOCKWISE); return true;
    case U_EMR_SETMITERLIMIT: {
      // libUEMF writes a whole number; the graphics layer writes a float. A whole number that
      // large would be no sensible limit, so such bits are read as the float.
      const uint32_t v = r.U32(8);
      // 0x3F800000 is the bit pattern of 1.0f, so a float limit of 1 or more lands at or above it.
      // A stored 10 gives 10.0, and so does 0x41200000, the bits of 10.0f.
      p_.SetMiterLimit(v >= 0x3F800000u ? double(r.F32(8)) : double(v));
      return true;
    }
    case U_EMR_SETLAYOUT:
      if (r.U32(8) != 0) skipped_.Add("EMR_SETLAYOUT (right to left)");
      return true;
    case U_EMR_COMMENT: {
      // EMF+ records ride in comments beside the EMF records that draw the same page; only an
      // EMF+ header that says the file is not dual leaves the EMF records without drawing.
      const uint32_t cb = r.U32(8);
      // The comment's data starts at 12: identifier, then record type at 16 and flags at 18. The
      // size test comes first, so shorter comments are not looked into. Flags of 1 mean a dual
      // file and change nothing; flags of 0 set emfPlusOnly_.
      if (cb >= 16 && r.U32(12) == kEmfPlus && r.U16(16) == kEmfPlusHeader && (r.U16(18) & 1) == 0)
        emfPlusOnly_ = true;
      return true;
    }
    default:
      handled = false;
      return true;
  }
}

bool EmfDecoder::Objects(uint32_t type, const RecordBytes& r, bool& handled) {
  handled = true;
  switch (type) {
    case U_EMR_SELECTOBJECT: {
      const uint32_t ih = r.U32(8);
      if ((ih & kStock) == 0) {
        p_.Select(ih);
        return true;
      }
      // Indexed by stock number, so the order must stay: 0x80000007 gives 7, BlackPen. Entry 9
      // fills a hole in the Windows numbering. The 18 entries end at 17, so 0x80000012 is listed
      // as skipped.
      static constexpr StockObject kStocks[] = {
          StockObject::WhiteBrush, StockObject::LtGrayBrush, StockObject::GrayBrush,
          StockObject::DkGrayBrush, StockObject::BlackBrush, StockObject::NullBrush,
          StockObject::WhitePen, StockObject::BlackPen, StockObject::NullPen,
          StockObject::DefaultFont, StockObject::DefaultFont, StockObject::DefaultFont,
          StockObject::DefaultFont, StockObject::DefaultFont, StockObject::DefaultFont,
          StockObject::Palette, StockObject::DefaultFont, StockObject::DefaultFont};
      const uint32_t which = ih & ~kStock;
      if (which < std::size(kStocks))
        p_.SelectStock(kStocks[which]);
      else
        skipped_.Add("selection of an unknown stock object");
      return true;
    }
    case U_EMR_DELETEOBJECT:
    case U_EMR_DELETECOLORSPACE: {
      const uint32_t ih = r.U32(8);
      // Stock objects own no slot in the table, so deleting one does nothing.
      if ((ih & kStock) == 0) p_.Delete(ih);
      return true;
    }
    case U_EMR_CREATEPEN: {
      // The LOGPEN width is a point: x is at 16, the y at 20 is not read, and the colour follows
      // at 24. A width of 0 or less makes the pen non-geometric.
      const int32_t width = r.I32(16);
      p_.Store(r.U32(8), p_.MakePen(r.U32(12), width, r.U32(24), width > 0, {}));
      return true;
    }
    case U_EMR_EXTCREATEPEN: {
      constexpr uint64_t elp = 28;
      const uint32_t style = r.U32(elp), width = r.U32(elp + 4), brushStyle = r.U32(elp + 8);
      const uint32_t colour = r.U32(elp + 12), entries = r.U32(elp + 20);
      const bool geometric = (style & U_PS_TYPE_MASK) == U_PS_GEOMETRIC;
      std::vector<double> user;
      if ((style & U_PS_STYLE_MASK) == U_PS_USERSTYLE) {
        // The product is taken in 64 bits so that a huge count cannot wrap past the check. The
        // whole array must lie in the record, though at most 64 entries are kept.
        if (!r.Has(elp + 24, uint64_t(entries) * 4)) return false;
        for (uint32_t i = 0; i < entries && i < 64; ++i) user.push_back(r.U32(elp + 24 + 4 * i));
      }
      // For pattern brushes the colour field does not hold a colour, so 0 (black) stands in.
      MetaPen pen = p_.MakePen(style, width, brushStyle == U_BS_SOLID || brushStyle == U_BS_HATCHED ? colour : 0,
                               geometric, user);
      if (brushStyle == U_BS_NULL) pen.null = true;
      p_.Store(r.U32(8), std::move(pen));
      return true;
    }
    case U_EMR_CREATEBRUSHINDIRECT:
      p_.Store(r.U32(8), MetaBrush{p_.MakeBrush(r.U32(12), r.U32(16), r.U32(20))});
      return true;
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
      host::dc::Dib dib;
      host::dc::Brush brush;
      // Only bitmaps with their own RGB colours are taken; palette indices would need the selected
      // palette, which is not tracked. Otherwise brush stays empty and the hollow one below fills
      // the slot, so a later selection of this index still finds a brush.
      if (r.U32(12) == U_DIB_RGB_COLORS && TakeDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), dib))
        brush = MetafilePlayer::PatternBrush(*dib);
      if (!brush) {
        skipped_.Add("pattern brush that cannot be read");
        brush = host::dc::StockBrush(host::dc::Stock::HollowBrush);
      }
      p_.Store(r.U32(8), MetaBrush{brush});
      return true;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      constexpr uint64_t lf = 12;
      // Offsets within LOGFONT: height 0, width 4, escapement 8, weight 16, then italic, underline
      // and strikeout bytes. The orientation at 12 is passed over.
      p_.Store(r.U32(8), p_.MakeFont(r.I32(lf), r.I32(lf + 4), r.I32(lf + 8), r.I32(lf + 16),
                                     r.U8(lf + 20) != 0, r.U8(lf + 21) != 0, r.U8(lf + 22) != 0,
                                     FaceName(r, lf + 28)));
      return true;
    }
    case U_EMR_CREATEPALETTE:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_CREATECOLORSPACEW:
      // The placeholder occupies the slot, so that a later selection or deletion of the index has
      // an entry to refer to.
      p_.Store(r.U32(8), MetaOther{});
      return true;
    default:
      handled = false;
      return true;
  }
}

// Copies header and pixels into a new bitmap; out is set only when both copies succeed. The 40 is
// the size of BITMAPINFOHEADER, so the older 12-byte core header is refused.
bool EmfDecoder::TakeDib(const RecordBytes& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                         uint32_t cbBits, host::dc::Dib& out) const {
  auto dib = std::make_shared<host::dc::DibData>();
  if (cbBmi < 40 || !r.Slice(offBmi, cbBmi, dib->info) || !r.Slice(offBits, cbBits, dib->bits))
    return false;
  out = std::move(dib);
  return true;
}

bool RecordBytes::Points32(uint64_t offset, uint64_t count, std::vector<PointD>& out) const {
  // Dividing first keeps count * 8 from overflowing: a count of 2^61 would wrap to 0 bytes and
  // pass Has. It also bounds the reserve below by the record's size.
  if (count > size_ / 8 || !Has(offset, count * 8)) {
    bad_ = true;
    return false;
  }
  out.clear();
  out.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) out.push_back(PointL(offset + 8 * i));
  return true;
}

bool RecordBytes::Points16(uint64_t offset, uint64_t count, std::vector<PointD>& out) const {
  // Same guard as Points32, with 4 bytes a point: two 16-bit coordinates.
  if (count > size_ / 4 || !Has(offset, count * 4)) {
    bad_ = true;
    return false;
  }
  out.clear();
  out.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) out.push_back(Point16(offset + 4 * i));
  return true;
}

bool RecordBytes::Slice(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const {
  if (!Has(offset, length)) {
    bad_ = true;
    return false;
  }
  out.assign(data_ + offset, data_ + offset + length);
  return true;
}

}  // namespace stamp::pages
