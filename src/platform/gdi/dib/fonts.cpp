// Fonts: LOGFONT to a FreeType face found by fontconfig, one size object per realised font, and
// the cache of one-bit glyphs.
//
//   LOGFONT ──fontconfig──► face file ──FT_New_Face (cached per file)──► FT_Face
//                                                         │ FT_New_Size per realised font
//   PhysFont {id} ──► font entry {size, transform, glyph cache} ◄┘
//
// One FreeType library serves the process. Faces are shared between font entries and are not
// thread-safe, so every use of the library, of a face or of an entry holds one mutex; a print
// runs one call at a time, which this serialises without cost.
//
// Choices:
// - The face is the one ResolveFont finds (font_resolve.cpp): the family asked for, else its
//   substitutes as fontconfig's configuration lists them (metric-compatible ones first), else
//   DejaVu Sans; an empty name is DejaVu Sans. Each of that weight and slant.
// - Height: negative, the character height (the em) in pixels; positive, the cell height
//   (Windows ascent + descent); 0, a character height of 16 pixels. Sizes are kept to 1..8192
//   pixels, so that no glyph bitmap can exhaust memory.
// - Width: 0 keeps the face's proportions; otherwise the em is stretched so that the face's
//   average character width becomes the width asked for.
// - Weight 600 and more asks for a bold face, and emboldens the outlines when the face found is
//   not bold; italic likewise asks for an italic face and slants by 0.2 when there is none.
// - Escapement turns the glyphs and the baseline counter-clockwise.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <unordered_map>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";   // listed by FontFamilies
constexpr int kDefaultEm = 16;
constexpr int kMaxEm = 8192;
// Glyphs larger than this are rendered each time instead of being kept.
constexpr size_t kMaxCachedGlyphBytes = 64 * 1024;

struct FontEntry {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  bool transformed = false;
  FT_Pos embolden = 0;   // 26.6 strength, 0 for none
  double cosAngle = 1.0, sinAngle = 0.0;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

struct Engine {
  std::mutex mutex;
  FT_Library library = nullptr;
  bool started = false;
  std::map<std::pair<std::string, int>, FT_Face> faces;
  std::unordered_map<uint32_t, FontEntry> fonts;
  uint32_t nextId = 1;
};

// Never destroyed: fonts may be deleted by other objects' destructors at exit, and what it holds
// stays reachable for the leak checker.
Engine& TheEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

bool Start(Engine& e) {
  if (!e.started) {
    e.started = true;
    if (FT_Init_FreeType(&e.library) != 0) e.library = nullptr;
    // fontconfig frees what loading its configuration allocated only in FcFini; without it the
    // leak checker reports the configuration as lost at exit.
    if (FcInit()) std::atexit([] { FcFini(); });
  }
  return e.library != nullptr;
}

FT_Face OpenFace(Engine& e, const std::string& file, int index) {
  const auto key = std::make_pair(file, index);
  auto it = e.faces.find(key);
  if (it != e.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(e.library, file.c_str(), index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  e.faces.emplace(key, face);
  return face;
}

FT_Face FindFace(Engine& e, const std::string& family, int weight, bool italic) {
  ResolvedFont resolved;
  if (!ResolveFont(family, weight, italic, resolved)) return nullptr;
  return OpenFace(e, resolved.file, resolved.index);
}

int16_t Short(double v) {
  const double r = std::floor(v + 0.5);
  return int16_t(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

bool RenderGlyph(FontEntry& f, uint32_t codePoint, Glyph& out) {
  FT_Face face = f.face;
  if (FT_Activate_Size(f.size) != 0) return false;
  FT_Set_Transform(face, f.transformed ? &f.matrix : nullptr, nullptr);
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (f.embolden != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&slot->outline, f.embolden);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  out.advance = int32_t((slot->metrics.horiAdvance + f.embolden + 32) >> 6);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = int32_t(bm.width);
  out.rows = int32_t(bm.rows);
  out.pitch = int32_t((bm.width + 7) / 8);
  out.bits.assign(size_t(out.pitch) * size_t(out.rows), 0);
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.buffer == nullptr) {
    out.width = out.rows = 0;
    out.bits.clear();
    return true;
  }
  for (int32_t r = 0; r < out.rows; ++r) {
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + size_t(r) * size_t(bm.pitch)
                                             : bm.buffer + size_t(out.rows - 1 - r) * size_t(-bm.pitch);
    std::memcpy(out.bits.data() + size_t(r) * size_t(out.pitch), src, size_t(out.pitch));
  }
  return true;
}

class EntryGlyphs : public GlyphSource {
 public:
  explicit EntryGlyphs(FontEntry& entry) : entry_(entry) {
    cosAngle = entry.cosAngle;
    sinAngle = entry.sinAngle;
  }
  const Glyph* Get(uint32_t codePoint) override {
    auto it = entry_.glyphs.find(codePoint);
    if (it != entry_.glyphs.end()) return &it->second;
    if (!RenderGlyph(entry_, codePoint, scratch_)) return nullptr;
    if (scratch_.bits.size() > kMaxCachedGlyphBytes) return &scratch_;
    return &entry_.glyphs.emplace(codePoint, std::move(scratch_)).first->second;
  }

 private:
  FontEntry& entry_;
  Glyph scratch_;
};

}  // namespace

bool ReadFont(const void* object, PhysFont& out) {
  if (object == nullptr) return false;
  std::memcpy(&out, object, sizeof out);
  return out.magic == kFontMagic;
}

bool RealizeFont(const LOGFONT* logical, PhysFont* out) {
  std::memset(out, 0, sizeof *out);
  if (logical == nullptr) return false;
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (!Start(e)) return false;

  const std::string family(logical->lfFaceName, strnlen(logical->lfFaceName, sizeof logical->lfFaceName));
  const int weight = logical->lfWeight <= 0 ? 400 : (logical->lfWeight > 1000 ? 1000 : logical->lfWeight);
  const bool italic = logical->lfItalic != 0;
  FT_Face face = FindFace(e, family, weight, italic);
  if (face == nullptr) return false;

  // Windows metrics: the cell is usWinAscent + usWinDescent; without an OS/2 table, the face's
  // ascender and descender.
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double winAscent = face->ascender, winDescent = -double(face->descender);
  double avgUnits = upem / 2;
  if (os2 != nullptr && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) avgUnits = os2->xAvgCharWidth;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 0.8;
    winDescent = upem * 0.2;
  }

  const int32_t h = logical->lfHeight;
  double em = kDefaultEm;
  if (h < 0) em = -double(h);
  if (h > 0) em = h * upem / (winAscent + winDescent);
  em = std::floor(em + 0.5);
  if (em < 1) em = 1;
  if (em > kMaxEm) em = kMaxEm;
  double xem = em;
  if (logical->lfWidth != 0) {
    const double natural = avgUnits * em / upem;
    xem = std::floor(std::abs(double(logical->lfWidth)) * em / (natural > 0 ? natural : 1) + 0.5);
    if (xem < 1) xem = 1;
    if (xem > kMaxEm) xem = kMaxEm;
  }

  FontEntry entry;
  entry.face = face;
  if (FT_New_Size(face, &entry.size) != 0) return false;
  if (FT_Activate_Size(entry.size) != 0 ||
      FT_Set_Pixel_Sizes(face, FT_UInt(xem), FT_UInt(em)) != 0) {
    FT_Done_Size(entry.size);
    return false;
  }
  const bool wantBold = weight >= 600;
  if (wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) entry.embolden = FT_Pos(em * 64 / 24);
  const double slant = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0.2 : 0.0;
  const double angle = logical->lfEscapement / 10.0 * M_PI / 180.0;
  entry.cosAngle = std::cos(angle);
  entry.sinAngle = std::sin(angle);
  if (logical->lfEscapement % 3600 == 0) {
    entry.cosAngle = 1.0;
    entry.sinAngle = 0.0;
  }
  // Rotation after slant, in FreeType's y-up space: M = R * [1 slant; 0 1].
  const double c = entry.cosAngle, s = entry.sinAngle;
  entry.matrix.xx = FT_Fixed(std::lround(c * 65536.0));
  entry.matrix.xy = FT_Fixed(std::lround((c * slant - s) * 65536.0));
  entry.matrix.yx = FT_Fixed(std::lround(s * 65536.0));
  entry.matrix.yy = FT_Fixed(std::lround((s * slant + c) * 65536.0));
  entry.transformed = slant != 0.0 || s != 0.0 || c != 1.0;

  PhysFont font{};
  font.magic = kFontMagic;
  font.id = e.nextId++;
  if (e.nextId == 0) e.nextId = 1;
  if (h > 0) {
    font.height = Short(h);
    font.ascent = Short(h * winAscent / (winAscent + winDescent));
    font.descent = int16_t(font.height - font.ascent);
  } else {
    font.ascent = Short(winAscent * em / upem);
    font.descent = Short(winDescent * em / upem);
    font.height = int16_t(font.ascent + font.descent);
  }
  font.avgWidth = Short(avgUnits * xem / upem);
  font.maxWidth = Short(double(face->max_advance_width) * xem / upem);
  font.escapement = logical->lfEscapement;
  font.weight = int16_t(weight);
  font.italic = italic ? 1 : 0;
  font.decorations = uint8_t((logical->lfUnderline ? kUnderline : 0) |
                             (logical->lfStrikeOut ? kStrikeOut : 0));
  e.fonts.emplace(font.id, std::move(entry));
  std::memcpy(out, &font, sizeof font);
  return true;
}

void DeleteFont(const PhysFont* font) {
  if (font == nullptr) return;
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  auto it = e.fonts.find(font->id);
  if (it == e.fonts.end()) return;
  FT_Done_Size(it->second.size);
  e.fonts.erase(it);
}

bool WithGlyphs(const PhysFont& font, const std::function<void(GlyphSource&)>& fn) {
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  auto it = e.fonts.find(font.id);
  if (it == e.fonts.end()) return false;
  EntryGlyphs glyphs(it->second);
  fn(glyphs);
  return true;
}

std::vector<std::string> FontFamilies() {
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Start(e);
  std::vector<std::string> families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
      families.emplace_back(reinterpret_cast<const char*>(name));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  families.emplace_back(kFallbackFamily);
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

std::vector<FontStyle> FontStyles(const char* family) {
  std::vector<FontStyle> styles;
  if (family == nullptr) return styles;
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Start(e);
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
  if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    styles.push_back({int16_t(FcWeightToOpenType(weight)), uint8_t(slant != FC_SLANT_ROMAN)});
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  std::sort(styles.begin(), styles.end(), [](const FontStyle& a, const FontStyle& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.italic < b.italic;
  });
  styles.erase(std::unique(styles.begin(), styles.end(),
                           [](const FontStyle& a, const FontStyle& b) {
                             return a.weight == b.weight && a.italic == b.italic;
                           }),
               styles.end());
  return styles;
}

void StartFonts() {
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Start(e);
}

namespace {

// The face a family prints in, unscaled: outlines and advances in font units.
FT_Face UnscaledFace(Engine& e, const std::string& family, int weight, bool italic) {
  if (!Start(e)) return nullptr;
  return FindFace(e, family, weight, italic);
}

struct OutlineWalk {
  double scale = 1, slant = 0, tolerance = 0.01;
  std::vector<std::vector<OutlinePoint>>* contours = nullptr;
  OutlinePoint last;
  OutlinePoint Map(const FT_Vector* v) const {
    const double y = v->y * scale;
    return OutlinePoint{v->x * scale + slant * y, y};
  }
  void Add(OutlinePoint p) {
    contours->back().push_back(p);
    last = p;
  }
  void Curve(OutlinePoint c1, OutlinePoint c2, OutlinePoint to) {
    const OutlinePoint p0 = last;
    const double d = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                     std::hypot(to.x - c2.x, to.y - c2.y);
    const int n = std::clamp(int(std::ceil(std::sqrt(d / tolerance))), 1, 64);
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, k = t * t * t;
      Add(OutlinePoint{a * p0.x + b * c1.x + c * c2.x + k * to.x, a * p0.y + b * c1.y + c * c2.y + k * to.y});
    }
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  w->contours->emplace_back();
  w->Add(w->Map(to));
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  w->Add(w->Map(to));
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  const OutlinePoint p0 = w->last, c = w->Map(control), p = w->Map(to);
  w->Curve(OutlinePoint{p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)},
           OutlinePoint{p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y)}, p);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  w->Curve(w->Map(c1), w->Map(c2), w->Map(to));
  return 0;
}

}  // namespace

bool GlyphAdvances(const std::string& family, int weight, bool italic,
                   const std::vector<uint32_t>& codePoints, std::vector<double>& advances) {
  advances.clear();
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  FT_Face face = UnscaledFace(e, family, weight, italic);
  if (face == nullptr) return false;
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
  const bool embolden = weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  for (uint32_t cp : codePoints) {
    FT_Fixed advance = 0;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    advances.push_back(advance / upem + (embolden ? 1.0 / 24 : 0.0));
  }
  return true;
}

bool FaceMetrics(const std::string& family, int weight, bool italic, double& ascent, double& descent) {
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  FT_Face face = UnscaledFace(e, family, weight, italic);
  if (face == nullptr) return false;
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
  double a = face->ascender, d = -double(face->descender);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    a = os2->usWinAscent;
    d = os2->usWinDescent;
  }
  if (a + d <= 0) {
    a = upem * 0.8;
    d = upem * 0.2;
  }
  ascent = a / upem;
  descent = d / upem;
  return true;
}

bool GlyphOutline(const std::string& family, int weight, bool italic, uint32_t codePoint,
                  double tolerance, std::vector<std::vector<OutlinePoint>>& contours) {
  contours.clear();
  Engine& e = TheEngine();
  std::lock_guard<std::mutex> lock(e.mutex);
  FT_Face face = UnscaledFace(e, family, weight, italic);
  if (face == nullptr) return false;
  FT_Set_Transform(face, nullptr, nullptr);
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
  if (weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD))
    FT_Outline_Embolden(&slot->outline, FT_Pos(upem / 24));
  OutlineWalk walk;
  walk.scale = 1.0 / upem;
  walk.slant = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0.2 : 0.0;
  walk.tolerance = tolerance > 1e-6 ? tolerance : 1e-6;
  walk.contours = &contours;
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  return FT_Outline_Decompose(&slot->outline, &funcs, &walk) == 0;
}

}  // namespace host::dib
