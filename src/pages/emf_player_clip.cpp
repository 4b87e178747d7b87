// Clip regions of metafiles as clip shapes of the context: a region's rectangles clip as their
// union, an excluded rectangle clips everything outside it.
#include "pages/emf_player.h"

namespace stamp::pages {

void MetafilePlayer::ClipToRects(const std::vector<RectD>& rects, bool replace) {
  if (replace) SelectClip(nullptr);
  if (rects.size() == 1) {
    IntersectClip(rects[0]);   // one rectangle stays a plain clip box
    return;
  }
  host::dc::DeviceContext::ClipArea area;
  area.winding = true;
  for (const RectD& r : rects)   // all turning the same way, so that winding unites them
    area.contours.push_back({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
  dc().IntersectClipPath({area});
}

void MetafilePlayer::ExcludeClip(const RectD& logical) { dc().ExcludeClipRect(logical); }

}  // namespace stamp::pages
