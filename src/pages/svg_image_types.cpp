// The media types of embedded SVG images that are read: PNG and JPEG (image/jpg is what some
// editors write for JPEG). Which decoder reads the bytes is decided by their content.
#include "pages/svg_internal.h"

namespace stamp::pages::svg {

bool EmbeddedImageType(const std::string& header) {
  for (const char* type : {"image/png", "image/jpeg", "image/jpg", "image/pjpeg"}) {
    const std::string t = type;
    if (header.rfind(t, 0) == 0 && (header.size() == t.size() || header[t.size()] == ';')) return true;
  }
  return false;
}

}  // namespace stamp::pages::svg
