// SVG images: PNG pictures embedded as data: URIs, drawn as device-independent bitmaps. A
// picture is decoded once however many times it is drawn, and the pictures of a page together
// may hold kMaxPageImagePixels: the document's check refuses a page past that.
//
// Only "data:image/png;base64,..." is read. A reference to a file or to the network is never
// followed, whatever it names: a page must not make the printer read other files. The picture
// is fitted into its x, y, width and height by preserveAspectRatio (xMidYMid meet unless it says
// otherwise); a missing width or height is the picture's own size in px.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>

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

// The base64 text of an embedded PNG or JPEG; empty with the reason it is not one.
std::string_view PngData(const pugi::xml_node& node, const char*& why) {
  std::string_view href = node.attribute("href") ? node.attribute("href").value()
                                                 : node.attribute("xlink:href").as_string();
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.front()))) href.remove_prefix(1);
  why = "image that is not embedded (not read)";
  if (href.rfind("data:", 0) != 0) return {};
  why = "image with a damaged data URI";
  const size_t comma = href.find(',');
  if (comma == std::string_view::npos) return {};
  std::string header(href.substr(5, comma - 5));
  for (char& c : header) c = char(std::tolower(static_cast<unsigned char>(c)));
  why = "image that is not a base64 PNG or JPEG";
  if (!EmbeddedImageType(header) || header.find(";base64") == std::string::npos) return {};
  why = "image that cannot be read";
  return href.substr(comma + 1);
}

// The pixels a PNG will decode to, from its header alone (0 when the header is not a PNG's: a
// JPEG's size is checked by its reader before it decodes).
int64_t PngPixels(std::string_view base64) {
  std::string head;
  for (char c : base64) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    head += c;
    if (head.size() == 32) break;   // 24 bytes: signature, IHDR length and type, width, height
  }
  std::vector<uint8_t> b;
  if (!DecodeBase64(head, b) || b.size() < 24) return 0;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b.data(), kSignature, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return 0;
  auto be32 = [&](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
  };
  // Both sides are 32-bit, so their product fits 64 bits unsigned; no header claims more than 2^50.
  return int64_t(std::min<uint64_t>(uint64_t(be32(16)) * uint64_t(be32(20)), uint64_t{1} << 50));
}

}  // namespace

bool CheckImageBudget(const pugi::xml_node& root, std::string& error) {
  std::set<std::string_view> seen;
  int64_t total = 0;
  // Every element, walked without recursion (a document may nest without bound).
  for (pugi::xml_node node = root; node; node = NextInDocument(node, root)) {
    if (node.type() == pugi::node_element &&
        (std::strcmp(node.name(), "image") == 0 || std::strcmp(node.name(), "svg:image") == 0)) {
      const char* why = nullptr;
      const std::string_view data = PngData(node, why);
      if (!data.empty() && seen.insert(data).second) total += PngPixels(data);
      if (total > kMaxPageImagePixels) break;   // refused already; the sum stays far from overflow
    }
  }
  if (total > kMaxPageImagePixels) {
    error = "the page's images hold " + std::to_string(total / 1'000'000) + " million pixels, more than the " +
            std::to_string(kMaxPageImagePixels / 1'000'000) + " million a page may decode";
    return false;
  }
  return true;
}

void Renderer::Image(const pugi::xml_node& node, const Style& style, const XFORM& ctm) {
  if (!style.visible) return;
  const char* why = nullptr;
  const std::string_view data = PngData(node, why);
  if (data.empty()) {
    Skip(why);
    return;
  }
  // One picture however often it is drawn (<use> of one image, or the same data twice), within
  // the page's budget of decoded pixels as the document's check counted them.
  auto found = images_.find(data);
  if (found == images_.end()) {
    auto decoded = std::make_shared<pages::Image>();
    std::vector<uint8_t> png;
    std::string error;
    const int64_t pixels = PngPixels(data);
    if (pixels > kMaxPageImagePixels - imagePixels_ || !DecodeBase64(data, png) || !ReadImage(png, *decoded, error))
      decoded = nullptr;
    else
      imagePixels_ += pixels;
    found = images_.emplace(data, std::move(decoded)).first;
  }
  if (!found->second) {
    Skip("image that cannot be read");
    return;
  }
  const pages::Image& picture = *found->second;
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
