// Clip regions of metafiles as clip shapes of the context: a region's rectangles clip as their
// union, an excluded rectangle clips everything outside it. A WMF region object is read into its
// rectangles when it is made (wmf_record_state.cpp) and clips when selected.
#include "pages/emf_player.h"

namespace stamp::pages {

void MetafilePlayer::ClipToRects(const std::vector<RectD>& rects, bool replace) {
  if (replace) SelectClip(nullptr);
  if (rects.empty()) {
    const RectD nothing{0, 0, 0, 0};
    IntersectClip(nothing);   // an empty region clips everything away
    return;
  }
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

bool MetafilePlayer::SelectClipRegion(uint32_t index) {
  if (index >= objects_.size()) return false;
  const auto* region = std::get_if<MetaRegion>(&objects_[index]);
  if (region == nullptr) return false;
  ClipToRects(region->rects, true);
  return true;
}

void MetafilePlayer::ExcludeClip(const RectD& logical) { dc().ExcludeClipRect(logical); }

}  // namespace stamp::pages
