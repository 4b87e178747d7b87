// Text inside a path bracket: the glyphs' outlines added to the path, as the graphics layer adds
// them, so that a metafile's stroked text (a cut of each letter's outline), filled text and text
// used as a clip keep the letters' shapes.
//
// The outlines come from the face the font prints in (unhinted, from FreeType), placed as the
// context places text: the reference point under the alignment (left, centre, right along the
// baseline; top, baseline, bottom across it), the escapement turning the baseline, glyphs upright
// on the page whichever way the mapping mode's y runs, advances as the record gives them or the
// face's own.
#include <cmath>
#include <cstring>

#include "pages/emf_player.h"
#include "platform/gdi/dib/dib_engine.h"

namespace stamp::pages {

bool MetafilePlayer::TextToPath(PointD reference, const std::string& text, const std::vector<double>& advances) {
  const host::dc::Font font = state_.font.font ? state_.font.font : host::dc::StockFont();
  const host::LOGFONT& lf = font->logical;
  const std::string family(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  const int weight = lf.lfWeight <= 0 ? 400 : std::min<int>(lf.lfWeight, 1000);
  const bool italic = lf.lfItalic != 0;
  double ascent = 0, descent = 0;
  if (!host::dib::FaceMetrics(family, weight, italic, ascent, descent)) return false;
  const double height = lf.lfHeight == 0 ? 12 : std::fabs(double(lf.lfHeight));
  const double em = lf.lfHeight > 0 ? height / (ascent + descent) : height;   // logical units
  // Upright on the page: "up" is where the device's up lies in logical units.
  const PointD o = dc().LogicalToDevice(PointD{0, 0}), y1 = dc().LogicalToDevice(PointD{0, 1});
  const double ySign = y1.y > o.y ? -1 : 1;   // logical y of "up"
  const double e = lf.lfEscapement * 3.14159265358979323846 / 1800;
  const PointD along{std::cos(e), ySign * std::sin(e)};
  const PointD up{-std::sin(e), ySign * std::cos(e)};
  std::vector<uint32_t> cps;
  for (char c : text) cps.push_back(host::dib::Cp1252ToUnicode(uint8_t(c)));
  std::vector<double> own;
  if (!host::dib::GlyphAdvances(family, weight, italic, cps, own)) return false;
  std::vector<double> step(text.size());
  double width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    step[i] = i < advances.size() ? advances[i] : own[i] * em;
    width += step[i];
  }
  const uint16_t horizontal = state_.textAlign & host::dc::TA_CENTER;
  const uint16_t vertical = state_.textAlign & host::dc::TA_BASELINE;
  const double shiftAlong = horizontal == host::dc::TA_CENTER ? -width / 2 : horizontal == host::dc::TA_RIGHT ? -width : 0;
  const double shiftUp = vertical == host::dc::TA_BASELINE ? 0 : vertical == host::dc::TA_BOTTOM ? descent * em : -ascent * em;
  PointD pen{reference.x + shiftAlong * along.x + shiftUp * up.x, reference.y + shiftAlong * along.y + shiftUp * up.y};
  const double tolerance = canvas_.Tolerance() / (em > 0 ? em : 1);
  Figures figures;
  for (size_t i = 0; i < text.size(); ++i) {
    std::vector<std::vector<host::dib::OutlinePoint>> contours;
    if (host::dib::GlyphOutline(family, weight, italic, cps[i], tolerance, contours))
      for (const auto& contour : contours) {
        Figure f{{}, true};
        for (const host::dib::OutlinePoint& p : contour)
          f.points.push_back(PointD{pen.x + (p.x * along.x + p.y * up.x) * em, pen.y + (p.x * along.y + p.y * up.y) * em});
        if (f.points.size() >= 3) figures.push_back(std::move(f));
      }
    pen = PointD{pen.x + step[i] * along.x, pen.y + step[i] * along.y};
  }
  if (!AllFinite(figures)) return true;
  for (Figure& f : figures) building_->push_back(std::move(f));
  return true;
}

}  // namespace stamp::pages
