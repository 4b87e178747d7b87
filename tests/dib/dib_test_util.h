// Helpers for the DIB engine's tests: physical objects realised through DMREALIZEOBJECT, draw
// modes, and output calls on a TestBitmap.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/bitmap_image.h"
#include "host/dib.h"

namespace dibtest {

using stamp::test::Layout;
using stamp::test::TestBitmap;

constexpr host::COLORREF kBlack = 0x000000;
constexpr host::COLORREF kWhite = 0xFFFFFF;

inline host::PCOLOR Physical(host::COLORREF colour) {
  host::PCOLOR p = 0;
  host::DMCOLORINFO(nullptr, colour, &p);
  return p;
}

// A physical object in memory of the size the engine asks for.
class Object {
 public:
  const void* get() const { return bytes_.data(); }
  void* data() { return bytes_.data(); }
  int16_t result() const { return result_; }
  size_t size() const { return size_; }

 protected:
  void Realize(int16_t style, const void* logical) {
    const int16_t size = host::DMREALIZEOBJECT(nullptr, style, logical, nullptr, nullptr);
    // Exactly the size asked for (rounded to whole words), so that a write past it is caught.
    size_ = size > 0 ? size_t(size) : 0;
    bytes_.assign((size_ + 7) / 8 + (size_ == 0 ? 1 : 0), 0);
    result_ = host::DMREALIZEOBJECT(nullptr, style, logical, bytes_.data(), nullptr);
  }
  std::vector<uint64_t> bytes_;   // 8-byte aligned
  size_t size_ = 0;
  int16_t result_ = 0;
};

class Pen : public Object {
 public:
  explicit Pen(uint16_t style = host::PS_SOLID, int16_t width = 1, host::COLORREF colour = kBlack) {
    host::LOGPEN pen{};
    pen.lopnStyle = style;
    pen.lopnWidth = host::POINT{width, 0};
    pen.lopnColor = colour;
    Realize(host::OBJ_PEN, &pen);
  }
};

class Brush : public Object {
 public:
  static Brush Solid(host::COLORREF colour) { return Brush(host::BS_SOLID, colour, 0, nullptr); }
  static Brush Hatched(int16_t hatch, host::COLORREF colour = kBlack) {
    return Brush(host::BS_HATCHED, colour, hatch, nullptr);
  }
  static Brush Hollow() { return Brush(host::BS_HOLLOW, 0, 0, nullptr); }
  static Brush Pattern(const host::BITMAP* bitmap) {
    return Brush(host::BS_PATTERN, 0, 0, bitmap);
  }
  Brush(uint16_t style, host::COLORREF colour, int16_t hatch, const host::BITMAP* pattern) {
    host::LOGBRUSH brush{};
    brush.lbStyle = style;
    brush.lbColor = colour;
    brush.lbHatch = hatch;
    brush.lbPattern = pattern;
    Realize(host::OBJ_BRUSH, &brush);
  }
};

class Font : public Object {
 public:
  Font(const char* face, int16_t height, int16_t weight = 400, bool italic = false,
       int16_t escapement = 0, int16_t width = 0) {
    host::LOGFONT font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    font.lfEscapement = escapement;
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    Realize(host::OBJ_FONT, &font);
  }
  ~Font() { host::DMREALIZEOBJECT(nullptr, -host::OBJ_FONT, get(), nullptr, nullptr); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

inline host::DRAWMODE Mode(int16_t rop2 = host::R2_COPYPEN, int16_t bkMode = host::TRANSPARENT,
                           host::COLORREF bk = kWhite, host::COLORREF text = kBlack) {
  host::DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = bkMode;
  m.bkColor = Physical(bk);
  m.TextColor = Physical(text);
  m.LbkColor = bk;
  m.LTextColor = text;
  return m;
}

inline int16_t Output(TestBitmap& bm, int16_t style, std::vector<host::POINT> points,
                      const void* pen, const void* brush, const host::DRAWMODE& mode,
                      const host::RECT* clip = nullptr) {
  return host::DMOUTPUT(bm.get(), style, int16_t(points.size()), points.data(), pen, brush, &mode,
                        clip);
}

// The black pixels of a bitmap as (x, y) pairs, row by row.
inline std::vector<std::pair<int, int>> BlackPixels(const TestBitmap& bm) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x)
      if (!bm.White(x, y)) out.push_back({x, y});
  return out;
}

// Compares the bitmap with a picture ('#' black, '.' white); on a mismatch the message shows
// both and the bitmap is saved as an image.
inline ::testing::AssertionResult Matches(const TestBitmap& bm, const std::string& picture,
                                          const std::string& name) {
  std::string want;
  for (char c : picture)
    if (c == '#' || c == '.' || c == '\n') want += c;
  while (!want.empty() && want.front() == '\n') want.erase(want.begin());
  const std::string got = bm.Ascii();
  if (got == want) return ::testing::AssertionSuccess();
  const std::string path = stamp::test::SaveTestImage(bm.bitmap(), name);
  return ::testing::AssertionFailure() << "expected\n" << want << "got\n" << got << "(saved " << path << ")";
}

}  // namespace dibtest
