// Designs printed with `stamp print` and read back: the engraved pixels of a job, and text laid
// out with FreeType in the test itself, to compare with where the job put the glyphs.
#pragma once
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "print/print_fixture.h"

namespace stamp::design_test {

using print_test::Folder;
using print_test::Piece;
using print_test::Result;

// Standard error without the warnings of features too fine to stand, which every page of fine
// text at a low resolution draws and which the tests here are not about.
inline std::string WithoutFeatureWarnings(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (line.rfind("stamp: warning: at ", 0) != 0 && line.rfind("stamp: warning: and ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

inline long Lines(const std::string& text) { return long(std::count(text.begin(), text.end(), '\n')); }

// The pixels engraved at full power (level 0 is the darkest a job writes): the design's own ink,
// without the shoulders around it.
struct Ink {
  int width = 0, height = 0;
  std::vector<uint8_t> black;   // width * height
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && black[size_t(y) * size_t(width) + size_t(x)] != 0;
  }
  long Count() const {
    long n = 0;
    for (uint8_t b : black) n += b;
    return n;
  }
};

inline Ink InkOf(const jobs::Job& job) {
  Ink ink;
  ink.width = job.header.rasterWidth;
  ink.height = job.header.rasterHeight;
  ink.black.assign(size_t(ink.width) * size_t(ink.height), 0);
  for (const jobs::RasterRow& row : job.rows)
    for (const jobs::RasterSpan& s : row.spans)
      for (size_t i = 0; i < s.levels.size(); ++i)
        if (s.levels[i] == 0 && row.row >= 0 && row.row < ink.height && s.column + int(i) >= 0 &&
            s.column + int(i) < ink.width)
          ink.black[size_t(row.row) * size_t(ink.width) + size_t(s.column) + i] = 1;
  return ink;
}

// The file fontconfig has for exactly this family; empty when it has none.
inline std::string FontFile(const std::string& family, bool italic = false, bool bold = false) {
  // fontconfig frees its configuration only in FcFini; the leak checker would report it.
  static const bool started = [] {
    if (FcInit()) std::atexit([] { FcFini(); });
    return true;
  }();
  (void)started;
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcPatternDestroy(p);
  std::string file;
  FcChar8* name = nullptr;
  FcChar8* path = nullptr;
  if (m && FcPatternGetString(m, FC_FAMILY, 0, &name) == FcResultMatch &&
      family == reinterpret_cast<const char*>(name) && FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (m) FcPatternDestroy(m);
  return file;
}

// One glyph of a face: its advance and outline box in ems (y upward).
struct GlyphBox {
  double advance = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

class Face {
 public:
  explicit Face(const std::string& file) {
    if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, file.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  bool ok() const { return face_ != nullptr; }
  GlyphBox Glyph(uint32_t cp) const {
    GlyphBox g;
    if (FT_Load_Char(face_, cp, FT_LOAD_NO_SCALE) != 0) return g;
    const double upem = face_->units_per_EM;
    FT_BBox box;
    FT_Outline_Get_CBox(&face_->glyph->outline, &box);
    g.advance = face_->glyph->advance.x / upem;
    g.xMin = box.xMin / upem;
    g.yMin = box.yMin / upem;
    g.xMax = box.xMax / upem;
    g.yMax = box.yMax / upem;
    return g;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A glyph where it belongs, in device pixels: its origin, baseline angle (y down) and box.
struct Expected {
  char ch = 0;
  double ox = 0, oy = 0, angle = 0, scale = 0;   // scale: pixels per em
  GlyphBox box;
  // Is the device pixel centre (x, y) inside the glyph's box grown by margin pixels?
  bool Holds(double x, double y, double margin) const {
    const double dx = x - ox, dy = y - oy, c = std::cos(angle), s = std::sin(angle);
    const double u = (dx * c + dy * s) / scale, v = -(-dx * s + dy * c) / scale;   // ems, y up
    const double m = margin / scale;
    return u >= box.xMin - m && u <= box.xMax + m && v >= box.yMin - m && v <= box.yMax + m;
  }
};

// Every engraved pixel belongs to a glyph (or to `extra`), and every glyph box holds ink.
inline void ExpectInkOnGlyphs(const Ink& ink, const std::vector<Expected>& glyphs, double margin,
                              const std::string& what,
                              const std::function<bool(double, double)>& considered = nullptr) {
  long stray = 0, firstX = -1, firstY = -1;
  std::vector<long> inside(glyphs.size(), 0);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      if (!ink.At(x, y) || (considered && !considered(x + 0.5, y + 0.5))) continue;
      bool held = false;
      for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].Holds(x + 0.5, y + 0.5, margin)) {
          held = true;
          ++inside[i];
        }
      if (!held && std::getenv("STAMP_DEBUG_INK")) {
        double need = 99;
        size_t which = 0;
        for (size_t i = 0; i < glyphs.size(); ++i)
          for (double m = margin; m < 20; m += 0.25)
            if (glyphs[i].Holds(x + 0.5, y + 0.5, m)) {
              if (m < need) { need = m; which = i; }
              break;
            }
        std::fprintf(stderr, "stray %d,%d needs %.2f of glyph %zu '%c'\n", x, y, need, which, glyphs[which].ch);
      }
      if (!held && stray++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  EXPECT_EQ(stray, 0) << what << ": ink outside every glyph, first at " << firstX << "," << firstY;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Expected& g = glyphs[i];
    const double area = (g.box.xMax - g.box.xMin) * (g.box.yMax - g.box.yMin) * g.scale * g.scale;
    EXPECT_GT(inside[i], long(area * 0.15)) << what << ": glyph " << i << " '" << g.ch << "' has too little ink";
  }
}

}  // namespace stamp::design_test
