// The preview's canvas and its text. Glyphs come from FreeType as 8-bit coverage and are mixed
// over the canvas in the text's colour; the face is fontconfig's match for DejaVu Sans.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jobs/preview_frame.h"

namespace stamp::jobs::preview {

void Canvas::Make(int32_t w, int32_t h, Rgb fill) {
  width = w;
  height = h;
  // Pixels lie row by row, three bytes each with no padding, which is the layout Plot, Blend and
  // Paste compute their offsets from. The casts widen before multiplying, so the product isn't
  // formed in 32 bits.
  rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = fill.r;
    rgb[i + 1] = fill.g;
    rgb[i + 2] = fill.b;
  }
}

void Canvas::Plot(int32_t x, int32_t y, Rgb c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void Canvas::Blend(int32_t x, int32_t y, Rgb c, uint8_t alpha) {
  if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0) return;
  uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  // Adding 127 before dividing rounds to the nearest value: 200 under 0 at alpha 64 gives (38200 +
  // 127) / 255 = 150, where plain division would give 149. Alpha 255 yields the new colour
  // exactly.
  auto mix = [alpha](uint8_t under, uint8_t over) {
    return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
  };
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
}

void Canvas::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c) {
  // Clipping first keeps the loops to pixels that exist; a rectangle that is reversed or wholly
  // outside ends up empty and draws nothing.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) Plot(x, y, c);
}

// The far edges are exclusive, so the last row and column drawn are y1 - 1 and x1 - 1. Each side
// is clipped by itself: one that falls off the canvas vanishes instead of moving to its border.
void Canvas::Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c) {
  Fill(x0, y0, x1, y0 + 1, c);
  Fill(x0, y1 - 1, x1, y1, c);
  Fill(x0, y0, x0 + 1, y1, c);
  Fill(x1 - 1, y0, x1, y1, c);
}

void Canvas::Paste(const Canvas& other, int32_t x, int32_t y) {
  for (int32_t row = 0; row < other.height; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= height) continue;
    // The columns of the other canvas that land on this one. Pasting 10 wide at x = -3 onto a
    // width of 5 gives 3 to 8, so five pixels go to columns 0 to 4.
    const int32_t from = std::max(0, -x), to = std::min(other.width, width - x);
    if (from >= to) continue;
    std::memcpy(rgb.data() + (static_cast<size_t>(ty) * width + x + from) * 3,
                other.rgb.data() + (static_cast<size_t>(row) * other.width + from) * 3,
                static_cast<size_t>(to - from) * 3);
  }
}

namespace {

// The code point at text[i], advancing i; U+FFFD for bytes that are no UTF-8.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = byte(i);
  // The lead byte's high bits give the sequence length; 0 marks a continuation byte or an
  // impossible lead.
  int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For C3 A9, 0xC3 & 0x1F is 3, and the next byte
  // makes it (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = length == 1 ? b : (b & (0x7F >> length));
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so a valid character right after a broken sequence is
      // still read.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

std::string MatchFaceFile() {
  // fontconfig frees its configuration only in FcFini; without it every process that drew a
  // preview would leave it allocated at exit.
  static const bool initialised = [] {
    const bool ok = FcInit() != 0;
    if (ok) std::atexit([] { FcFini(); });
    return ok;
  }();
  if (!initialised) return "";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  if (pattern == nullptr) return "";
  // FcFontMatch expects both substitutions to have been applied to the pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* path = nullptr;
  // The path belongs to the match, so it is copied before the match is destroyed.
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (match != nullptr) FcPatternDestroy(match);
  return file;
}

}  // namespace

struct TextPainter::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first, because closing the library also frees the faces it owns.
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

TextPainter::TextPainter(int pixelSize) : face_(std::make_unique<Face>()), pixelSize_(pixelSize) {
  const std::string file = MatchFaceFile();
  // Each step needs the one before it. Any failure drops the Face, and the null pointer makes
  // Width and Draw return 0.
  if (file.empty() || FT_Init_FreeType(&face_->library) != 0 ||
      FT_New_Face(face_->library, file.c_str(), 0, &face_->face) != 0 ||
      FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    face_.reset();
  }
}

// Defined here because unique_ptr can delete Face only where the type is complete.
TextPainter::~TextPainter() = default;

int TextPainter::Width(const std::string& utf8) {
  if (!face_) return 0;
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    // NextCodePoint has already advanced i, so skipping a glyph that fails to load cannot loop
    // forever.
    if (FT_Load_Char(face_->face, NextCodePoint(utf8, i), FT_LOAD_DEFAULT) != 0) continue;
    // Advances are in 1/64 pixel. Draw drops the fraction per glyph in the same way, which keeps
    // measured and drawn widths in step.
    width += static_cast<int>(face_->face->glyph->advance.x >> 6);
  }
  return width;
}

int TextPainter::Draw(Canvas& canvas, int32_t x, int32_t y, const std::string& utf8, Rgb colour) {
  if (!face_) return 0;
  const int32_t start = x;
  for (size_t i = 0; i < utf8.size();) {
    if (FT_Load_Char(face_->face, NextCodePoint(utf8, i), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face_->face->glyph;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; ++row) {
      for (unsigned col = 0; col < b.width; ++col) {
        // Rows are pitch bytes apart, which may be more than the bitmap's width.
        const uint8_t alpha = b.buffer[row * b.pitch + col];
        // bitmap_top counts upwards from the baseline while canvas rows grow downwards: with y =
        // 20 and a top of 9, the first row lands on 11.
        canvas.Blend(x + g->bitmap_left + static_cast<int32_t>(col), y - g->bitmap_top + static_cast<int32_t>(row),
                     colour, alpha);
      }
    }
    x += static_cast<int32_t>(g->advance.x >> 6);
  }
  return x - start;
}

}  // namespace stamp::jobs::preview
