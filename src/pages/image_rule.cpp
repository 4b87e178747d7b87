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

namespace {

// The rows of greys of a bitmap, from the top: an 8-bit bitmap's straight from its palette, one
// row at a time (the pages' own images are such bitmaps, and the largest), any other decoded
// whole by the context's decoder.
class GreyRows {
 public:
  explicit GreyRows(const host::dc::DibData& dib) : dib_(dib) {
    if (Palette()) return;
    std::string why;
    if (!host::dc::DibGrey(dib, w_, h_, whole_, why)) w_ = h_ = 0;
  }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  const uint8_t* Row(int32_t y) {
    if (!palette_) return whole_.data() + size_t(y) * size_t(w_);
    const uint8_t* bits = dib_.bits.data() + size_t(h_ - 1 - y) * stride_;
    for (int32_t x = 0; x < w_; ++x) row_[size_t(x)] = table_[bits[x]];
    return row_.data();
  }

 private:
  bool Palette() {
    host::BITMAPINFOHEADER hd{};
    if (dib_.info.size() < sizeof hd) return false;
    std::memcpy(&hd, dib_.info.data(), sizeof hd);
    if (hd.biSize != sizeof hd || hd.biBitCount != 8 || hd.biCompression != 0 || hd.biWidth <= 0 || hd.biHeight <= 0)
      return false;
    const uint32_t colours = hd.biClrUsed == 0 ? 256 : hd.biClrUsed;
    if (colours > 256 || dib_.info.size() < sizeof hd + 4 * size_t(colours)) return false;
    stride_ = (size_t(hd.biWidth) + 3) & ~size_t(3);
    if (dib_.bits.size() / stride_ < size_t(hd.biHeight)) return false;
    for (uint32_t i = 0; i < colours; ++i) {
      const uint8_t* q = dib_.info.data() + sizeof hd + 4 * i;   // blue, green, red
      table_[i] = uint8_t((5 * q[2] + 9 * q[1] + 2 * q[0]) / 16);
    }
    w_ = hd.biWidth;
    h_ = hd.biHeight;
    row_.resize(size_t(w_));
    palette_ = true;
    return true;
  }
  const host::dc::DibData& dib_;
  int32_t w_ = 0, h_ = 0;
  bool palette_ = false;
  size_t stride_ = 0;
  uint8_t table_[256] = {};
  std::vector<uint8_t> row_, whole_;
};

}  // namespace

host::dc::Dib ToEngraving(const host::dc::Dib& dib, const ImageRule& rule) {
  if (!dib || rule.kind == ImageRule::Kind::Dither) return dib;
  GreyRows greys(*dib);
  const int32_t w = greys.width(), h = greys.height();
  if (w <= 0 || h <= 0) return dib;
  // Engraved where darker than the threshold: grey * 100 < percent * 255.
  const uint32_t stride = ((uint32_t(w) + 31) / 32) * 4;
  auto out = std::make_shared<host::dc::DibData>();
  out->bits.assign(size_t(stride) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = out->bits.data() + size_t(h - 1 - y) * stride;   // bottom-up
    const uint8_t* g = greys.Row(y);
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
