// Grey images made black and white for engraving: by a threshold (the default), or left grey for
// the driver's ordered dither.
#include <cstring>

#include "pages/pages.h"

namespace stamp::pages {

bool ParseImageRule(const std::string& text, ImageRule& out, std::string& error) {
  out = ImageRule{};
  if (text == "dither") {
    out.kind = ImageRule::Kind::Dither;
    return true;
  }
  if (text == "threshold") return true;
  if (text.rfind("threshold=", 0) == 0) {
    const std::string n = text.substr(10);
    if (!n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos) {
      const int v = std::stoi(n);
      if (v >= 0 && v <= 100) {
        out.percent = v;
        return true;
      }
    }
  }
  error = "--image takes threshold, threshold=N (N from 0 to 100 percent grey) or dither, not \"" + text + "\"";
  return false;
}

host::dc::Dib ToEngraving(const host::dc::Dib& dib, const ImageRule& rule) {
  if (!dib || rule.kind == ImageRule::Kind::Dither) return dib;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> grey;
  std::string why;
  if (!host::dc::DibGrey(*dib, w, h, grey, why) || w <= 0 || h <= 0) return dib;
  // Engraved where darker than the threshold: grey * 100 < percent * 255.
  const uint32_t stride = ((uint32_t(w) + 31) / 32) * 4;
  auto out = std::make_shared<host::dc::DibData>();
  out->bits.assign(size_t(stride) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = out->bits.data() + size_t(h - 1 - y) * stride;   // bottom-up
    const uint8_t* g = grey.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x)
      if (!(int(g[x]) * 100 < rule.percent * 255)) row[x / 8] |= uint8_t(0x80 >> (x % 8));   // white
  }
  host::BITMAPINFOHEADER head{};
  std::memcpy(&head, dib->info.data(), std::min(sizeof head, dib->info.size()));
  host::BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 1;
  hd.biSizeImage = uint32_t(out->bits.size());
  hd.biXPelsPerMeter = head.biXPelsPerMeter;
  hd.biYPelsPerMeter = head.biYPelsPerMeter;
  hd.biClrUsed = 2;
  out->info.assign(sizeof hd + 8, 0);
  std::memcpy(out->info.data(), &hd, sizeof hd);
  uint8_t* white = out->info.data() + sizeof hd + 4;   // entry 0 black, entry 1 white
  white[0] = white[1] = white[2] = 255;
  return out;
}

void ApplyImageRule(Script& script, const ImageRule& rule) {
  for (ScriptCall& call : script.calls)
    if (call.op == ScriptCall::Op::Image) call.image = ToEngraving(call.image, rule);
}

}  // namespace stamp::pages
