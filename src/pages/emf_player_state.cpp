// The player's graphics state: mapping modes, window and viewport, world transform, clip, and
// the SaveDC stack.
//
// The context always runs in MM_ANISOTROPIC; the player works out the window and viewport that
// the metafile's own mode stands for and hands those on:
//
//   MM_TEXT          one logical unit = one reference unit
//   MM_LOMETRIC ...  fixed millimetres or inches on the reference device, y upward
//   MM_ISOTROPIC     the file's extents, the viewport shrunk on one axis to keep the aspect
//   MM_ANISOTROPIC   the file's extents as they stand
#include <cmath>

#include "pages/emf_player.h"

namespace stamp::pages {
namespace {

using namespace host::dc;

// Millimetres per logical unit of the fixed metric and English modes.
double MmPerUnit(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 0.1;
    case MM_HIMETRIC: return 0.01;
    case MM_LOENGLISH: return 0.254;
    case MM_HIENGLISH: return 0.0254;
    case MM_TWIPS: return 25.4 / 1440;
    // Zero stands for a mode without a fixed metric unit, MM_TEXT among them; Effective then maps
    // one to one.
    default: return 0;
  }
}

void MakeIsotropic(Mapping& m) {
  const double sx = m.viewportExt.x / m.windowExt.x;
  const double sy = m.viewportExt.y / m.windowExt.y;
  // A zero window extent makes a scale infinite or NaN, and the extents are then left as they are.
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  if (std::fabs(sx) < std::fabs(sy))
    m.viewportExt.y = std::copysign(std::fabs(sx) * std::fabs(m.windowExt.y), sy);
  else
    m.viewportExt.x = std::copysign(std::fabs(sy) * std::fabs(m.windowExt.x), sx);
}

// Extents are divided by, so zero is refused. Negative ones pass, as they flip an axis.
bool Usable(PointD e) { return e.x != 0 && e.y != 0 && std::isfinite(e.x) && std::isfinite(e.y); }

}  // namespace

MetafilePlayer::MetafilePlayer(Canvas& canvas, const PlayerSetup& setup, SkippedRecords& skipped)
    : canvas_(canvas), setup_(setup), skipped_(skipped) {
  state_.mapping = setup.initial;
  state_.pen = MakePen(host::PS_SOLID, 0, 0, false, {});
  state_.brush.brush = StockBrush(Stock::WhiteBrush);
  state_.font.font = StockFont();
  dc().SetMapMode(MM_ANISOTROPIC);
  // Comes last, because it hands the mapping stored above to the context.
  ApplyMapping();
}

// Works on a copy, so the extents the file set survive in the state while another mode is in
// force.
Mapping MetafilePlayer::Effective(const Mapping& m) const {
  Mapping e = m;
  if (m.mode == MM_ISOTROPIC) {
    MakeIsotropic(e);
    return e;
  }
  // Without fixed modes every mode but MM_ISOTROPIC uses the stored extents as they stand.
  if (!setup_.fixedModes || m.mode == MM_ANISOTROPIC) return e;
  e.windowExt = PointD{1, 1};
  const double mm = MmPerUnit(m.mode);
  // At 10 reference units per millimetre, MM_LOMETRIC gives a viewport of 1 by -1 for a window of
  // 1 by 1; the minus sign turns y upward.
  e.viewportExt = mm > 0 ? PointD{setup_.unitsPerMmX * mm, -setup_.unitsPerMmY * mm} : PointD{1, 1};
  return e;
}

void MetafilePlayer::ApplyMapping() {
  const Mapping e = Effective(state_.mapping);
  dc().SetWindowOrg(e.windowOrg.x, e.windowOrg.y);
  dc().SetViewportOrg(e.viewportOrg.x, e.viewportOrg.y);
  // Both extents must be usable, or neither is set and the context keeps its earlier scale. The
  // origins are set in either case.
  if (Usable(e.windowExt) && Usable(e.viewportExt)) {
    dc().SetWindowExt(e.windowExt.x, e.windowExt.y);
    dc().SetViewportExt(e.viewportExt.x, e.viewportExt.y);
  }
}

void MetafilePlayer::SaveDC() {
  if (saved_.size() >= size_t(kMaxSaveDepth)) {
    // Refused saves are counted, so that the restores belonging to them do not pop states saved
    // earlier.
    ++refusedSaves_;
    skipped_.Add("SaveDC beyond " + std::to_string(kMaxSaveDepth) + " levels");
    return;
  }
  saved_.push_back(state_);
  // The player's stack and the context's grow together; RestoreDC relies on their depths matching.
  dc().SaveDC();
}

void MetafilePlayer::RestoreDC(int level) {
  int depth = int(saved_.size());
  if (level < 0 && refusedSaves_ > 0) {
    // Saves that were refused are undone first, without effect.
    const int undo = int(std::min<int64_t>(refusedSaves_, -int64_t(level)));   // -INT_MIN overflows
    refusedSaves_ -= undo;
    // With two refused saves, a level of -3 spends two on them and restores one real state.
    level += undo;
    if (level == 0) return;
  } else if (level > 0) {
    // A positive level names a state directly, so the refused saves above it no longer matter.
    refusedSaves_ = 0;
  }
  // Target is the one-based level to return to. With three states saved, -1 gives 3 and -3 gives
  // 1, while a level of 2 stays 2 and reaches the context as -2.
  const int64_t target = level < 0 ? int64_t(depth) + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) {
    skipped_.Add("RestoreDC beyond the saved states");
    return;
  }
  state_ = saved_[size_t(target - 1)];
  // The restored state leaves the stack along with those saved after it.
  saved_.resize(size_t(target - 1));
  // Relative, so that a caller's own save below the page's is left alone.
  dc().RestoreDC(int(target - depth - 1));
  ApplyMapping();
  dc().SetTextAlign(state_.textAlign);
}

void MetafilePlayer::SetMapMode(int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    skipped_.Add("SetMapMode of an unknown mode");
    return;
  }
  Mapping& m = state_.mapping;
  if (setup_.fixedModes) {
    if (mode == MM_ANISOTROPIC) {
      // The extents in force stay, as the graphics layer keeps them.
      const Mapping e = Effective(m);
      m.windowExt = e.windowExt;
      m.viewportExt = e.viewportExt;
    } else if (mode == MM_ISOTROPIC) {
      // MM_ISOTROPIC starts from the extents of MM_LOMETRIC, worked out on a copy so that the
      // state never passes through that mode.
      Mapping metric = m;
      metric.mode = MM_LOMETRIC;
      const Mapping e = Effective(metric);
      m.windowExt = e.windowExt;
      m.viewportExt = e.viewportExt;
    }
  }
  m.mode = mode;
  ApplyMapping();
}

void MetafilePlayer::SetWindowOrg(PointD p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  state_.mapping.windowOrg = p;
  ApplyMapping();
}

void MetafilePlayer::SetViewportOrg(PointD p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  state_.mapping.viewportOrg = p;
  ApplyMapping();
}

void MetafilePlayer::OffsetWindowOrg(PointD d) {
  // Going through the setter means a sum that is not finite is dropped and the old origin stays.
  SetWindowOrg(PointD{state_.mapping.windowOrg.x + d.x, state_.mapping.windowOrg.y + d.y});
}

void MetafilePlayer::OffsetViewportOrg(PointD d) {
  SetViewportOrg(PointD{state_.mapping.viewportOrg.x + d.x, state_.mapping.viewportOrg.y + d.y});
}

namespace {

// The fixed modes own their extents, so a file's attempt to set them there is ignored.
bool TakesExtents(const Mapping& m, bool fixedModes) {
  return !fixedModes || m.mode == MM_ISOTROPIC || m.mode == MM_ANISOTROPIC;
}

}  // namespace

void MetafilePlayer::SetWindowExt(PointD e) {
  if (!Usable(e) || !TakesExtents(state_.mapping, setup_.fixedModes)) return;
  state_.mapping.windowExt = e;
  ApplyMapping();
}

void MetafilePlayer::SetViewportExt(PointD e) {
  if (!Usable(e) || !TakesExtents(state_.mapping, setup_.fixedModes)) return;
  state_.mapping.viewportExt = e;
  ApplyMapping();
}

void MetafilePlayer::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
  if (xDen == 0 || yDen == 0) return;
  const PointD e = state_.mapping.windowExt;
  // The product may still be zero or not finite; SetWindowExt refuses it then. An extent of 100
  // scaled by 3 / 2 becomes 150.
  SetWindowExt(PointD{e.x * xNum / xDen, e.y * yNum / yDen});
}

void MetafilePlayer::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
  if (xDen == 0 || yDen == 0) return;
  const PointD e = state_.mapping.viewportExt;
  SetViewportExt(PointD{e.x * xNum / xDen, e.y * yNum / yDen});
}

void MetafilePlayer::SetWorldTransform(const XFORM& m) {
  // The matrix is not kept in state_; the context alone holds it, and LogicalToReference reads it
  // back from there.
  if (!dc().SetWorldTransform(m)) skipped_.Add("world transform that cannot be inverted");
}

void MetafilePlayer::ModifyWorldTransform(const XFORM& m, int mode) {
  if (!dc().ModifyWorldTransform(m, mode)) skipped_.Add("world transform that cannot be inverted");
}

XFORM MetafilePlayer::LogicalToReference() const {
  const Mapping e = Effective(state_.mapping);
  const double sx = e.viewportExt.x / e.windowExt.x, sy = e.viewportExt.y / e.windowExt.y;
  // With window origin 10, viewport origin 100 and a scale of 2, the offset is 80, so logical 10
  // lands on 100. The world transform applies before this page mapping.
  const XFORM page{sx, 0, 0, sy, e.viewportOrg.x - e.windowOrg.x * sx,
                   e.viewportOrg.y - e.windowOrg.y * sy};
  return Combine(canvas_.dc().WorldTransform(), page);
}

RectD MetafilePlayer::ReferenceToLogical(const RectD& r) const {
  XFORM inverse;
  // A mapping that cannot be inverted yields an empty rectangle at the origin.
  if (!InvertTransform(LogicalToReference(), inverse)) return RectD{};
  RectD out{};
  bool first = true;
  // All four corners are needed: under a rotation or a flip, two opposite ones would not give the
  // bounds.
  for (PointD p : {PointD{r.left, r.top}, PointD{r.right, r.top}, PointD{r.right, r.bottom},
                   PointD{r.left, r.bottom}}) {
    const PointD q = Transform(inverse, p);
    // The first corner seeds the bounds, or the zeros of the empty rectangle would be counted in.
    if (first) {
      out = RectD{q.x, q.y, q.x, q.y};
      first = false;
    }
    out.left = std::min(out.left, q.x);
    out.top = std::min(out.top, q.y);
    out.right = std::max(out.right, q.x);
    out.bottom = std::max(out.bottom, q.y);
  }
  return out;
}

void MetafilePlayer::IntersectClip(const RectD& logical) { dc().IntersectClipRect(logical); }

void MetafilePlayer::SelectClip(const RectD* logical) { dc().SelectClipRect(logical); }

// Any value other than WINDING means alternate filling.
void MetafilePlayer::SetPolyFillMode(int mode) { state_.winding = mode == WINDING; }

void MetafilePlayer::SetArcDirection(bool clockwise) { state_.clockwise = clockwise; }

void MetafilePlayer::SetMiterLimit(double limit) {
  // Limits below 1, NaN and infinity leave the old limit in force.
  if (std::isfinite(limit) && limit >= 1) state_.miterLimit = limit;
}

void MetafilePlayer::SetTextAlign(uint16_t align) {
  // Kept in the state too, because RestoreDC sets the alignment again from there.
  state_.textAlign = align;
  dc().SetTextAlign(align);
}

}  // namespace stamp::pages
