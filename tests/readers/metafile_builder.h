// Small metafiles made in the tests: EMF records from libUEMF's own record makers, WMF records
// written word by word, and hand-made (damaged) records of either.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace stamp::test {

// An EMF page of the given size on a reference device of `dpi` (MM_TEXT: one logical unit is one
// reference pixel).
class EmfBuilder {
 public:
  EmfBuilder(double widthMm, double heightMm, int dpi = 1200);
  // Appends a record made by a U_EMR*_set function (and frees it).
  EmfBuilder& Add(char* record);
  // Appends raw bytes as they stand (a record's size is whatever they say).
  EmfBuilder& Raw(const std::vector<uint8_t>& bytes);
  // A record of the given type from 32-bit words (size filled in).
  EmfBuilder& Words(uint32_t type, std::initializer_list<uint32_t> words);
  // EOF, then the header's byte and record counts.
  std::vector<uint8_t> Finish();
  int32_t Units(double mm) const;   // millimetres in logical units

 private:
  std::vector<uint8_t> bytes_;
  uint32_t records_ = 0;
  int dpi_;
};

// A placeable WMF of the given box in units per inch.
class WmfBuilder {
 public:
  WmfBuilder(int16_t width, int16_t height, uint16_t unitsPerInch, bool placeable = true);
  // A record: function, then its parameters as 16-bit words (size filled in).
  WmfBuilder& Add(uint16_t function, std::initializer_list<int32_t> params);
  WmfBuilder& Raw(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Finish();   // META_EOF

 private:
  std::vector<uint8_t> bytes_;
};

void Put16(std::vector<uint8_t>& b, uint32_t v);
void Put32(std::vector<uint8_t>& b, uint32_t v);

}  // namespace stamp::test
