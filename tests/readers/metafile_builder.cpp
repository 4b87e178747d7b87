/*
 * Builds metafiles in a byte vector and returns them with the header's totals filled in. Each
 * constructor writes the header, later calls append records in order, and Finish adds the end
 * record and patches the totals into a copy, as they are not known earlier. Finish comes last and
 * once: its end record goes into bytes_ itself, so a second call would add another.
 */
#include "readers/metafile_builder.h"

#include <uemf.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace stamp::test {

// Low byte first, as metafiles store numbers; bits above the lowest 16 are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

EmfBuilder::EmfBuilder(double widthMm, double heightMm, int dpi) : dpi_(dpi) {
  const U_RECTL bounds{0, 0, Units(widthMm), Units(heightMm)};
  // The frame is in hundredths of a millimetre and includes its last unit: 40 mm become 0 to 3999.
  const U_RECTL frame{0, 0, int32_t(std::lround(widthMm * 100)) - 1, int32_t(std::lround(heightMm * 100)) - 1};
  const U_SIZEL device{Units(216), Units(279)};
  const U_SIZEL mm{216, 279};
  Add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, mm, 0));
}

int32_t EmfBuilder::Units(double mm) const { return int32_t(std::lround(mm * dpi_ / 25.4)); }

EmfBuilder& EmfBuilder::Add(char* record) {
  const uint32_t size = U_EMRSIZE(record);
  bytes_.insert(bytes_.end(), record, record + size);
  std::free(record);
  ++records_;
  return *this;
}

EmfBuilder& EmfBuilder::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  ++records_;
  return *this;
}

EmfBuilder& EmfBuilder::Words(uint32_t type, std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> r;
  Put32(r, type);
  Put32(r, uint32_t(8 + 4 * words.size()));
  for (uint32_t w : words) Put32(r, w);
  return Raw(r);
}

std::vector<uint8_t> EmfBuilder::Finish() {
  Words(U_EMR_EOF, {0, 16, 20});   // no palette; the last word repeats the record's size
  std::vector<uint8_t> out = bytes_;
  const uint32_t size = uint32_t(out.size());
  // Offsets 48 and 52 hold the header's byte and record counts; records_ already includes the
  // header and the EOF record.
  std::memcpy(out.data() + 48, &size, 4);
  std::memcpy(out.data() + 52, &records_, 4);
  return out;
}

WmfBuilder::WmfBuilder(int16_t width, int16_t height, uint16_t inch, bool placeable) {
  if (placeable) {
    Put32(bytes_, 0x9AC6CDD7);
    Put16(bytes_, 0);
    Put16(bytes_, 0), Put16(bytes_, 0), Put16(bytes_, uint16_t(width)), Put16(bytes_, uint16_t(height));
    Put16(bytes_, inch);
    Put32(bytes_, 0);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it, so it is written last.
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(bytes_[i] | bytes_[i + 1] << 8);
    Put16(bytes_, sum);
  }
  Put16(bytes_, 1);       // memory metafile
  Put16(bytes_, 9);       // header words
  Put16(bytes_, 0x0300);
  Put32(bytes_, 0);       // file size in words: filled in by Finish
  Put16(bytes_, 16);      // objects
  Put32(bytes_, 0);
  Put16(bytes_, 0);
  if (!placeable) {
    Add(0x020B, {0, 0});                 // SETWINDOWORG y, x
    Add(0x020C, {height, width});        // SETWINDOWEXT y, x
  }
}

WmfBuilder& WmfBuilder::Add(uint16_t function, std::initializer_list<int32_t> params) {
  // Sizes count 16-bit words: two for the size, one for the function, then the parameters. A
  // record without parameters has size 3.
  Put32(bytes_, uint32_t(3 + params.size()));
  Put16(bytes_, function);
  for (int32_t p : params) Put16(bytes_, uint32_t(p) & 0xFFFF);
  return *this;
}

WmfBuilder& WmfBuilder::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> WmfBuilder::Finish() {
  Add(0x0000, {});
  std::vector<uint8_t> out = bytes_;
  // The placeable prefix, known by the low half of its key, is 22 bytes long and not counted in
  // the size. The size field lies 6 bytes into the header after it.
  const size_t header = out.size() >= 4 && out[0] == 0xD7 && out[1] == 0xCD ? 22 : 0;
  const uint32_t words = uint32_t((out.size() - header) / 2);
  std::memcpy(out.data() + header + 6, &words, 4);
  return out;
}

}  // namespace stamp::test
