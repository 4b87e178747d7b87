// Unicode text to the Windows-1252 bytes the context's text calls take.
//
// Characters the code page lacks become '?', one byte for one character, so that a metafile's
// advance array (one entry per UTF-16 unit) still lines up with the text.
#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

// Code points of the bytes 0x80 .. 0x9F; 0 where the code page has none.
constexpr uint16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

char ByteOf(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return char(0x80 + i);
  return '?';
}

}  // namespace

std::string Utf16ToWindows1252(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // A surrogate is half of a character no code page of one byte holds.
    if (unit >= 0xD800 && unit <= 0xDFFF)
      out += '?';
    else
      out += ByteOf(unit);
  }
  return out;
}

std::string Utf8ToWindows1252(const std::string& text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    size_t len = 0;
    uint32_t cp = 0;
    if (s[i] < 0x80) {
      len = 1;
      cp = s[i];
    } else if ((s[i] & 0xE0) == 0xC0) {
      len = 2;
      cp = s[i] & 0x1F;
    } else if ((s[i] & 0xF0) == 0xE0) {
      len = 3;
      cp = s[i] & 0x0F;
    } else if ((s[i] & 0xF8) == 0xF0) {
      len = 4;
      cp = s[i] & 0x07;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += ByteOf(cp);
    i += len;
  }
  return out;
}

}  // namespace stamp::pages
