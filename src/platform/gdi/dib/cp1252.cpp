// Windows-1252 to Unicode: the text bytes applications hand over are in this code page. Bytes
// below 0x80 and from 0xA0 are Latin-1; 0x80..0x9F hold the typographic extras, and the five
// bytes the code page leaves undefined map to themselves (C1 controls), which fonts lack and draw
// as their missing-glyph shape.
#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,   // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,   // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,   // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,   // 98..9F
};

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

}  // namespace host::dib
