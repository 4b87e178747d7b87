// EMF text records: EXTTEXTOUTW (UTF-16) and EXTTEXTOUTA (bytes of the code page).
//
// The advance array has one entry per character (two with ETO_PDY, of which the horizontal one
// is taken). libUEMF checks the advances but not the string, so its offset and length are
// checked here. Glyph indices need the font file's own numbering and are listed as skipped.
#include <uemf.h>

#include "pages/emf_record.h"

namespace stamp::pages {

bool EmfDecoder::TextOut(uint32_t type, const RecordBytes& r, bool& handled) {
  if (type != U_EMR_EXTTEXTOUTW && type != U_EMR_EXTTEXTOUTA) {
    handled = false;
    return true;
  }
  handled = true;
  constexpr uint64_t text = 36;
  const PointD reference = r.PointL(text);
  const uint32_t count = r.U32(text + 8), offString = r.U32(text + 12), options = r.U32(text + 16);
  const bool hasRect = (options & U_ETO_NO_RECT) == 0;
  const RectD rect = hasRect ? r.RectL(text + 20) : RectD{};
  const uint32_t offDx = r.U32(text + (hasRect ? 36 : 20));
  if (options & U_ETO_GLYPH_INDEX) {
    skipped_.Add(EmfRecordName(type) + " with glyph indices");
    return true;
  }
  const bool wide = type == U_EMR_EXTTEXTOUTW;
  if (count > 65535 || !r.Has(offString, uint64_t(count) * (wide ? 2 : 1))) return false;
  std::string bytes;
  if (wide) {
    std::u16string s;
    for (uint32_t i = 0; i < count; ++i) s += char16_t(r.U16(offString + 2 * uint64_t(i)));
    bytes = Utf16ToWindows1252(s);
  } else {
    bytes.assign(reinterpret_cast<const char*>(r.data()) + offString, count);
  }
  std::vector<double> advances;
  if (offDx != 0 && count > 0) {
    const uint64_t step = (options & U_ETO_PDY) ? 8 : 4;
    if (!r.Has(offDx, uint64_t(count) * step)) return false;
    for (uint32_t i = 0; i < count; ++i) advances.push_back(r.I32(offDx + step * i));
  }
  p_.Text(reference, bytes, options, hasRect ? &rect : nullptr, advances);
  return true;
}

}  // namespace stamp::pages
