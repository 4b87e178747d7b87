// SVG images: PNG pictures embedded as data: URIs, drawn as device-independent bitmaps.
//
// Only "data:image/png;base64,..." is read. A reference to a file or to the network is never
// followed, whatever it names: a page must not make the printer read other files. The picture
// is fitted into its x, y, width and height by preserveAspectRatio (xMidYMid meet unless it says
// otherwise); a missing width or height is the picture's own size in px.
#include <cctype>
#include <cstring>

#include "pages/pages.h"
#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool DecodeBase64(std::string_view s, std::vector<uint8_t>& out) {
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '=') break;
    const int v = Base64Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t((acc >> bits) & 0xFF));
    }
  }
  return true;
}

}  // namespace

void Renderer::Image(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  if (!style.visible) return;
  std::string_view href = node.attribute("href") ? node.attribute("href").value()
                                                 : node.attribute("xlink:href").as_string();
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.front()))) href.remove_prefix(1);
  if (href.rfind("data:", 0) != 0) {
    Skip("image that is not embedded (not read)");
    return;
  }
  const size_t comma = href.find(',');
  if (comma == std::string_view::npos) {
    Skip("image with a damaged data URI");
    return;
  }
  std::string header(href.substr(5, comma - 5));
  for (char& c : header) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!EmbeddedImageType(header) || header.find(";base64") == std::string::npos) {
    Skip("image that is not a base64 PNG or JPEG");
    return;
  }
  std::vector<uint8_t> png;
  pages::Image picture;
  std::string why;
  if (!DecodeBase64(href.substr(comma + 1), png) || !ReadImage(png, picture, why)) {
    Skip("image that cannot be read");
    return;
  }
  const double fs = style.fontSize;
  const double x = Attr(node, "x", viewportW_, fs), y = Attr(node, "y", viewportH_, fs);
  const double w = Attr(node, "width", viewportW_, fs, picture.width);
  const double h = Attr(node, "height", viewportH_, fs, picture.height);
  if (!(w > 0) || !(h > 0) || picture.width <= 0 || picture.height <= 0) return;
  // The picture's own pixels mapped into the box as a viewBox would be.
  pugi::xml_document scratch;
  pugi::xml_node box = scratch.append_child("image");
  box.append_attribute("viewBox") =
      ("0 0 " + std::to_string(picture.width) + " " + std::to_string(picture.height)).c_str();
  box.append_attribute("preserveAspectRatio") = node.attribute("preserveAspectRatio").as_string("xMidYMid meet");
  const XFORM fit = Multiply(ViewBoxTransform(box, w, h), XFORM{1, 0, 0, 1, x, y});
  if (!SetTransform(Multiply(fit, ctm))) return;
  if (!canvas_.dc().StretchDIBits(0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height,
                                  canvas_.Picture(picture.dib), host::SRCCOPY))
    Skip("image that cannot be read");
}

}  // namespace stamp::pages::svg
