// Unicode text to the Windows-1252 bytes the context's text calls take.
//
// Characters the code page lacks become '?', one byte for one character, so that a metafile's
// advance array (one entry per UTF-16 unit) still lines up with the text.
#include "pages/emf_canvas.h"
#include "pages/pages.h"

namespace stamp::pages {
namespace {

char ByteOf(uint32_t cp) {
  const int b = Windows1252Byte(cp);
  return b < 0 ? '?' : char(b);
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
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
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
