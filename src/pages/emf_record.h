// Reading the fields of one metafile record, and the EMF decoder that turns records into player
// calls (emf_record_*.cpp).
//
// A record is copied into a buffer of its own, aligned and padded with zeros, before anything
// looks at it: libUEMF's checks read a few bytes beyond the fields they test, and the fields of a
// record in a file need not be aligned. Every field is then read through RecordBytes, which
// answers 0 outside the record and remembers that it did (`bad()`), so a record that lies about
// its counts is skipped whatever the library's own check let through.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pages/emf_player.h"

namespace stamp::pages {

class RecordBytes {
 public:
  RecordBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  template <class T>
  T Get(uint64_t offset) const {
    T v{};
    if (Has(offset, sizeof(T)))
      std::memcpy(&v, data_ + offset, sizeof(T));
    else
      bad_ = true;
    return v;
  }
  uint32_t U32(uint64_t o) const { return Get<uint32_t>(o); }
  int32_t I32(uint64_t o) const { return Get<int32_t>(o); }
  uint16_t U16(uint64_t o) const { return Get<uint16_t>(o); }
  int16_t I16(uint64_t o) const { return Get<int16_t>(o); }
  uint8_t U8(uint64_t o) const { return Get<uint8_t>(o); }
  float F32(uint64_t o) const { return Get<float>(o); }
  PointD PointL(uint64_t o) const { return PointD{double(I32(o)), double(I32(o + 4))}; }
  PointD Point16(uint64_t o) const { return PointD{double(I16(o)), double(I16(o + 2))}; }
  RectD RectL(uint64_t o) const {
    return RectD{double(I32(o)), double(I32(o + 4)), double(I32(o + 8)), double(I32(o + 12))};
  }
  // `count` points from `offset`, when they lie inside the record.
  bool Points32(uint64_t offset, uint64_t count, std::vector<PointD>& out) const;
  bool Points16(uint64_t offset, uint64_t count, std::vector<PointD>& out) const;
  // Bytes [offset, offset + length) when they lie inside the record.
  bool Slice(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const;
  bool bad() const { return bad_; }
  void MarkBad() const { bad_ = true; }

 private:
  const uint8_t* data_;
  size_t size_;
  mutable bool bad_ = false;
};

// The name a skipped EMF record is listed under ("EMR_POLYGON").
std::string EmfRecordName(uint32_t type);

class EmfDecoder {
 public:
  EmfDecoder(MetafilePlayer& player, SkippedRecords& skipped) : p_(player), skipped_(skipped) {}
  // Plays one record that passed the library's check. False when the record's fields do not fit
  // it (then it is skipped as damaged).
  bool Play(uint32_t type, const RecordBytes& r);
  bool emfPlusOnly() const { return emfPlusOnly_; }

 private:
  bool State(uint32_t type, const RecordBytes& r, bool& handled);       // emf_record_state.cpp
  bool Objects(uint32_t type, const RecordBytes& r, bool& handled);     // emf_record_objects.cpp
  bool Drawing(uint32_t type, const RecordBytes& r, bool& handled);     // emf_record_draw.cpp
  bool Bitmaps(uint32_t type, const RecordBytes& r, bool& handled);     // emf_record_bitmaps.cpp
  bool TextOut(uint32_t type, const RecordBytes& r, bool& handled);     // emf_record_text.cpp
  bool Regions(uint32_t type, const RecordBytes& r, bool& handled);     // emf_record_draw.cpp
  // A DIB of a bitmap record: the header and bits at their offsets; false when they do not fit.
  bool TakeDib(const RecordBytes& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
               uint32_t cbBits, host::dc::Dib& out) const;
  // Rectangles of region data (device units) as logical rectangles.
  bool RegionRects(const RecordBytes& r, uint64_t offset, uint32_t cbRgnData,
                   std::vector<RectD>& out) const;

  MetafilePlayer& p_;
  SkippedRecords& skipped_;
  bool emfPlusOnly_ = false;
};

}  // namespace stamp::pages
