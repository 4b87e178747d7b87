// Scroll notifications of the setup dialog. A bar never moves by itself: the dialog works out the
// new value of the bar's field from the scroll code, keeps it within the bar's own limits, and then
// sets the bar and its value label.
//
// Page steps fall back to a line step near the ends instead of jumping to the limit, so a raster
// speed of 10 pages left to 9 and 91 pages right to 92.
#include "dialog/dialog.h"
#include "host/dialog.h"
#include "host/user.h"

namespace stamp {

int16_t ScrollValue(const ScrollBarSpec& bar, int16_t value, uint16_t code, int16_t thumbPos) {
  int32_t v = value;   // 32-bit so that v + pageStep cannot overflow
  const auto lineLeft = [&] { if (v > bar.lowest) v -= 1; };
  const auto lineRight = [&] { if (v < bar.highest) v += 1; };
  switch (code) {
    case host::SB_LINELEFT: lineLeft(); break;
    case host::SB_LINERIGHT: lineRight(); break;
    case host::SB_PAGELEFT:
      if (v > bar.pageStep) v -= bar.pageStep; else lineLeft();
      break;
    case host::SB_PAGERIGHT:
      if (v + bar.pageStep < bar.highest) v += bar.pageStep; else lineRight();
      break;
    case host::SB_THUMBPOSITION:
    case host::SB_THUMBTRACK: v = thumbPos; break;
    case host::SB_LEFT: v = bar.lowest; break;
    case host::SB_RIGHT: v = bar.highest; break;
    default: break;   // end of scrolling and unknown codes
  }
  if (v < bar.lowest) v = bar.lowest;
  if (v > bar.highest) v = bar.highest;
  return int16_t(v);
}

int16_t OnHScroll(host::HWND dialog, uint16_t code, intptr_t lParam) {
  const ScrollBarSpec* bar = FindScrollBar(int16_t(host::HighWord(lParam)));
  if (bar == nullptr) return 0;
  int16_t& field = ScrollFieldOf(SetupWorkingRecord(), bar->field);
  field = ScrollValue(*bar, field, code, int16_t(host::LowWord(lParam)));
  host::SetScrollPos(dialog, bar->id, field, true);
  char text[host::kFormatBufferSize];
  host::FormatPrint(text, bar->format, int(field));
  host::SetDlgItemText(dialog, bar->label, text);
  return 1;
}

}  // namespace stamp
