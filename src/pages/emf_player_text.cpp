// Text records: the selected font, the reference point and the advances, handed to the context.
//
// Text inside a path becomes the outlines of its glyphs in the path (emf_player_text_path.cpp), so
// that text a metafile strokes, fills or clips by is drawn as such.
#include <cmath>

#include "pages/emf_player.h"

namespace stamp::pages {

void MetafilePlayer::Text(PointD reference, const std::string& text, uint32_t options,
                          const RectD* rect, const std::vector<double>& advances) {
  if (!std::isfinite(reference.x) || !std::isfinite(reference.y)) return;
  if (text.empty() && (rect == nullptr || !(options & host::ETO_OPAQUE))) return;
  if (InPath()) {
    if (!TextToPath(reference, text, advances)) skipped_.Add("text in a path in a font that cannot be had");
    return;
  }
  dc().SelectFont(state_.font.font);
  // An empty rectangle paints and clips nothing (LibreOffice writes ETO_OPAQUE with (0,0,0,0)).
  const bool emptyRect = rect == nullptr || !(rect->right != rect->left && rect->bottom != rect->top);
  const uint16_t kept = emptyRect ? 0 : uint16_t(options & (host::ETO_OPAQUE | host::ETO_CLIPPED));
  const bool updateCp = (state_.textAlign & host::dc::TA_UPDATECP) != 0;
  if (updateCp) dc().MoveTo(state_.position.x, state_.position.y);
  const bool useRect = rect != nullptr && kept != 0;
  dc().ExtTextOut(reference.x, reference.y, kept, useRect ? rect : nullptr, text,
                  advances.empty() ? nullptr : &advances);
  if (updateCp) state_.position = dc().CurrentPosition();
}

}  // namespace stamp::pages
