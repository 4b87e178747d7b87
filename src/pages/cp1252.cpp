// Unicode into the Windows-1252 bytes that text calls take, and the one UTF-8 decoder the page
// readers share.
#include "pages/pages.h"

namespace stamp::pages {
namespace {

// Code points of bytes 0x80 .. 0x9F; 0 where the code page has none.
constexpr uint16_t k80to9F[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                  0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

// Bytes 0x00-0x7F and 0xA0-0xFF equal their code points, so U+00E9 gives 0xE9. The rest goes
// through the table: U+20AC sits at index 0 and gives 0x80, while U+0081 matches no entry and
// gives -1.
int Windows1252Byte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (k80to9F[i] != 0 && k80to9F[i] == cp) return 0x80 + i;
  return -1;
}

// Needs i below text.size(), since the lead byte is read unchecked. The lead byte's payload goes
// into cp and each further byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC. On a 0 return cp
// may hold a partial value.
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t len;
  if (s[i] < 0x80) {
    cp = s[i];
    len = 1;
  } else if ((s[i] & 0xE0) == 0xC0) {
    cp = s[i] & 0x1F;
    len = 2;
  } else if ((s[i] & 0xF0) == 0xE0) {
    cp = s[i] & 0x0F;
    len = 3;
  } else if ((s[i] & 0xF8) == 0xF0) {
    cp = s[i] & 0x07;
    len = 4;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to len - 1 bytes past the lead.
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  return len;
}

bool Utf8ToCp1252(const std::string& utf8, std::string& out, size_t& badOffset) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, i, cp);
    const int b = len == 0 ? -1 : Windows1252Byte(cp);
    // A NUL character is refused too, although it has a byte. On failure out keeps the text
    // converted so far, and badOffset counts bytes, not characters.
    if (b < 0 || cp == 0) {
      badOffset = i;
      return false;
    }
    out += char(b);
    i += len;
  }
  return true;
}

}  // namespace stamp::pages
