// The player's object table: pens, brushes and fonts created, selected and deleted by index.
//
// Selecting copies the object into the state, as the graphics layer keeps what is selected even
// when the slot is later reused, and SaveDC keeps the selection with the rest of the state.
// A metafile pen becomes a Stroke: its width, caps and joins, and its dashes. Geometric pens
// measure their dashes in their own width (dash 3, dot and gap 1); a cosmetic pen keeps its
// style for the driver.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages/emf_player.h"

namespace stamp::pages {
namespace {

using namespace host::dc;

// One style word packs three choices: the line kind in the lowest four bits, the cap in bits 8 to
// 11 and the join in bits 12 to 15. So 0x2201 is a dashed line with flat caps and miter joins.
constexpr uint32_t kStyleMask = 0x0000000F, kCapMask = 0x00000F00, kJoinMask = 0x0000F000;
constexpr uint32_t kCapSquare = 0x00000100, kCapFlat = 0x00000200;
constexpr uint32_t kJoinBevel = 0x00001000, kJoinMiter = 0x00002000;
// The order matters: MakePen tests dash to dash-dot-dot as a range.
enum : uint32_t { kSolid = 0, kDash, kDot, kDashDot, kDashDotDot, kNull, kInsideFrame, kUser, kAlternate };

}  // namespace

MetaPen MetafilePlayer::MakePen(uint32_t style, double width, COLORREF colour, bool geometric,
                                const std::vector<double>& userStyle) {
  MetaPen pen;
  const uint32_t kind = style & kStyleMask;
  pen.null = kind == kNull;
  Stroke& s = pen.stroke;
  s.colour = colour & 0x00FFFFFF;
  width = std::fabs(width);
  // A width of zero, NaN or infinity makes even a geometric pen cosmetic. The negated comparison
  // is what catches NaN.
  s.cosmetic = !geometric || !(width > 0) || !std::isfinite(width);
  s.shape.width = s.cosmetic ? 0 : width;
  switch (style & kCapMask) {
    case kCapSquare: s.shape.cap = LineCap::Square; break;
    case kCapFlat: s.shape.cap = LineCap::Butt; break;
    default: s.shape.cap = LineCap::Round; break;
  }
  switch (style & kJoinMask) {
    case kJoinBevel: s.shape.join = LineJoin::Bevel; break;
    case kJoinMiter: s.shape.join = LineJoin::Miter; break;
    default: s.shape.join = LineJoin::Round; break;
  }
  if (s.cosmetic) {
    // Solid and inside-frame pens leave both the cut style and the dashes unset.
    if (kind >= kDash && kind <= kDashDotDot) s.cutStyle = uint16_t(kind);
    if (kind == kAlternate) s.cutStyle = host::PS_DOT;
    if (kind == kUser && !userStyle.empty()) s.dashes = userStyle;
    return pen;
  }
  // Dash lengths grow with the pen: a dash-dot pen of width 2 gets 6, 2, 2, 2. A user style is
  // taken as given, without this scaling.
  const double w = s.shape.width;
  switch (kind) {
    case kDash: s.dashes = {3 * w, w}; break;
    case kDot: s.dashes = {w, w}; break;
    case kDashDot: s.dashes = {3 * w, w, w, w}; break;
    case kDashDotDot: s.dashes = {3 * w, w, w, w, w, w}; break;
    case kUser: s.dashes = userStyle; break;
    default: break;
  }
  return pen;
}

// A hatch number above 5 and any style not listed fall back to a solid brush of the same colour.
host::dc::Brush MetafilePlayer::MakeBrush(uint32_t style, COLORREF colour, uint32_t hatch) {
  colour &= 0x00FFFFFF;
  switch (style) {
    case host::BS_NULL: return StockBrush(Stock::HollowBrush);
    case host::BS_HATCHED:
      if (hatch <= 5) return CreateHatchBrush(int16_t(hatch), colour);
      return CreateSolidBrush(colour);
    default: return CreateSolidBrush(colour);
  }
}

MetaFont MetafilePlayer::MakeFont(int32_t height, int32_t width, int32_t escapement, int32_t weight,
                                  bool italic, bool underline, bool strikeOut,
                                  const std::string& face) {
  host::LOGFONT f{};
  // Clamped before the cast, as a plain cast to 16 bits would wrap: -40000 would turn into 25536
  // and change sign, where the clamp gives -32767.
  f.lfHeight = int16_t(std::clamp<int32_t>(height, -32767, 32767));
  f.lfWidth = int16_t(std::clamp<int32_t>(width, -32767, 32767));
  // Angles are in tenths of a degree, so whole turns drop out: 4500 becomes 900. The remainder
  // also fits into 16 bits.
  f.lfEscapement = int16_t(escapement % 3600);
  f.lfOrientation = f.lfEscapement;
  f.lfWeight = int16_t(std::clamp<int32_t>(weight, 0, 1000));
  f.lfItalic = italic ? 1 : 0;
  f.lfUnderline = underline ? 1 : 0;
  f.lfStrikeOut = strikeOut ? 1 : 0;
  // The structure starts zeroed and its last byte is left alone, so a longer name is cut but still
  // terminated.
  std::strncpy(f.lfFaceName, face.c_str(), sizeof f.lfFaceName - 1);
  return MetaFont{CreateFont(f)};
}

// A negative index asks for the first free slot, or a new one at the end if none is free. Any
// other index names its slot, and what was there is replaced.
bool MetafilePlayer::Store(int64_t index, MetaObject object) {
  if (index < 0) {
    auto free = std::find_if(objects_.begin(), objects_.end(),
                             [](const MetaObject& o) { return std::holds_alternative<std::monostate>(o); });
    if (free != objects_.end()) {
      *free = std::move(object);
      return true;
    }
    index = int64_t(objects_.size());
  }
  // Checked before the table grows, so an index from the file cannot force a huge allocation. It
  // also covers an index just chosen at the end.
  if (index >= int64_t(kMaxObjects)) {
    skipped_.Add("object beyond " + std::to_string(kMaxObjects) + " slots");
    return false;
  }
  // Index 7 in a table of 3 grows it to 8.
  if (size_t(index) >= objects_.size()) objects_.resize(size_t(index) + 1);
  objects_[size_t(index)] = std::move(object);
  return true;
}

void MetafilePlayer::Select(uint32_t index) {
  if (index >= objects_.size() || std::holds_alternative<std::monostate>(objects_[index])) {
    skipped_.Add("selection of an object that does not exist");
    return;
  }
  const MetaObject& o = objects_[index];
  // At most one of these matches. A region matches none, so selecting it here changes nothing;
  // SelectClipRegion handles regions.
  if (const auto* pen = std::get_if<MetaPen>(&o)) state_.pen = *pen;
  if (const auto* brush = std::get_if<MetaBrush>(&o)) state_.brush = *brush;
  if (const auto* font = std::get_if<MetaFont>(&o)) state_.font = *font;
}

void MetafilePlayer::SelectStock(StockObject which) {
  switch (which) {
    case StockObject::WhiteBrush: state_.brush.brush = CreateSolidBrush(0x00FFFFFF); break;
    case StockObject::LtGrayBrush: state_.brush.brush = CreateSolidBrush(0x00C0C0C0); break;
    case StockObject::GrayBrush: state_.brush.brush = CreateSolidBrush(0x00808080); break;
    case StockObject::DkGrayBrush: state_.brush.brush = CreateSolidBrush(0x00404040); break;
    case StockObject::BlackBrush: state_.brush.brush = CreateSolidBrush(0); break;
    case StockObject::NullBrush: state_.brush.brush = StockBrush(Stock::HollowBrush); break;
    // Stock pens have width 0, which makes them cosmetic.
    case StockObject::WhitePen: state_.pen = MakePen(host::PS_SOLID, 0, 0x00FFFFFF, false, {}); break;
    case StockObject::BlackPen: state_.pen = MakePen(host::PS_SOLID, 0, 0, false, {}); break;
    case StockObject::NullPen: state_.pen = MakePen(host::PS_NULL, 0, 0, false, {}); break;
    case StockObject::DefaultFont: state_.font.font = StockFont(); break;
    case StockObject::Palette: break;
  }
}

host::dc::Brush MetafilePlayer::ObjectBrush(uint32_t index) const {
  constexpr uint32_t kStock = 0x80000000;
  // The top bit marks a stock brush and the rest is its number: 0x80000002 is the mid grey,
  // 0x80000005 the hollow brush. Other stock numbers give null, as does a table slot that holds no
  // brush.
  if (index & kStock) {
    static constexpr COLORREF kGreys[] = {0x00FFFFFF, 0x00C0C0C0, 0x00808080, 0x00404040, 0};
    const uint32_t which = index & ~kStock;
    if (which < 5) return CreateSolidBrush(kGreys[which]);
    if (which == 5) return StockBrush(Stock::HollowBrush);
    return nullptr;
  }
  if (index >= objects_.size()) return nullptr;
  if (const auto* brush = std::get_if<MetaBrush>(&objects_[index])) return brush->brush;
  return nullptr;
}

void MetafilePlayer::Delete(uint32_t index) {
  // The slot is emptied but not removed, so that the other indices stay valid, and Store may hand
  // it out again.
  if (index < objects_.size()) objects_[index] = std::monostate{};
}

}  // namespace stamp::pages
