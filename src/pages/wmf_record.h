// The WMF decoder: 16-bit records into player calls (wmf_record_*.cpp).
//
// A WMF record is its size in 16-bit words, its function number (the low byte names the record,
// as libUEMF's U_WMR_* values do) and its parameters, most of them 16-bit and many in reverse
// order (y before x, bottom before top). Objects take the lowest free slot of the table.
#pragma once
#include <cstdint>
#include <string>

#include "pages/emf_record.h"

namespace stamp::pages {

// The name a skipped WMF record is listed under ("META_FLOODFILL").
std::string WmfRecordName(uint8_t type);

class WmfDecoder {
 public:
  WmfDecoder(MetafilePlayer& player, SkippedRecords& skipped) : p_(player), skipped_(skipped) {}
  // Plays one record whose size was checked. False when its fields do not fit it.
  bool Play(uint8_t type, const RecordBytes& r);

 private:
  bool State(uint8_t type, const RecordBytes& r, bool& handled);      // wmf_record_state.cpp
  bool Objects(uint8_t type, const RecordBytes& r, bool& handled);    // wmf_record_state.cpp
  bool Drawing(uint8_t type, const RecordBytes& r, bool& handled);    // wmf_record_draw.cpp
  bool Bitmaps(uint8_t type, const RecordBytes& r, bool& handled);    // wmf_record_bitmaps.cpp
  bool TextOut(uint8_t type, const RecordBytes& r, bool& handled);    // wmf_record_draw.cpp

  MetafilePlayer& p_;
  SkippedRecords& skipped_;
};

// A packed DIB (BITMAPINFOHEADER, colour table, bits) from `offset` to the end of the record,
// split into the context's two parts. False when the header does not fit.
// A BITMAP16 at `offset` (1 or 24 bits a pixel, one plane) as a DIB; false for any other
// (wmf_bitmap16.cpp).
bool Bitmap16ToDib(const RecordBytes& r, uint64_t offset, host::dc::Dib& out);
bool SplitPackedDib(const RecordBytes& r, uint64_t offset, host::dc::Dib& out);

}  // namespace stamp::pages
