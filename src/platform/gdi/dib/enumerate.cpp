// DMENUMOBJ and DMENUMDFONTS: what a one-bit bitmap offers.
//
// Pens and brushes: solid black and white, nothing else (every other colour only maps onto
// these two). Fonts: the families fontconfig knows (DejaVu Sans always among them), or the styles
// of one family when a face name is given. Each offer calls the callback; a result of 0 ends the
// enumeration and is returned, otherwise the last result (1 when nothing was offered).
#include <cstring>

#include "platform/gdi/dib/dib_engine.h"

namespace host {

int16_t DMENUMOBJ(BITMAP* /*dest*/, int16_t style, ENUMPROC callback, void* clientData) {
  if (callback == nullptr) return 0;
  int16_t result = 1;
  const COLORREF colours[2] = {0x00000000, 0x00FFFFFF};
  for (COLORREF colour : colours) {
    if (style == OBJ_PEN) {
      LOGPEN pen{};
      pen.lopnStyle = PS_SOLID;
      pen.lopnWidth = POINT{1, 0};
      pen.lopnColor = colour;
      result = callback(&pen, clientData);
    } else if (style == OBJ_BRUSH) {
      LOGBRUSH brush{};
      brush.lbStyle = BS_SOLID;
      brush.lbColor = colour;
      result = callback(&brush, clientData);
    } else {
      return 1;
    }
    if (result == 0) return 0;
  }
  return result;
}

int16_t DMENUMDFONTS(void* /*dest*/, const char* faceName, FONTENUMPROC callback,
                     void* clientData) {
  using namespace dib;
  if (callback == nullptr) return 0;
  int16_t result = 1;
  auto offer = [&](const std::string& family, int16_t weight, uint8_t italic) {
    LOGFONT font{};
    font.lfHeight = -16;
    font.lfWeight = weight;
    font.lfItalic = italic;
    std::strncpy(font.lfFaceName, family.c_str(), sizeof font.lfFaceName - 1);
    // The metrics pointer carries nothing: the engine's fonts are scalable outlines whose
    // metrics follow from the size asked for at realisation.
    result = callback(&font, nullptr, 4 /* scalable outline font */, clientData);
    return result != 0;
  };
  if (faceName == nullptr || faceName[0] == '\0') {
    for (const std::string& family : FontFamilies())
      if (!offer(family, 400, 0)) return 0;
    return result;
  }
  for (const FontStyle& style : FontStyles(faceName))
    if (!offer(faceName, style.weight, style.italic)) return 0;
  return result;
}

}  // namespace host
