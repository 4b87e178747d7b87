// The resolution list and the scroll bars of the setup dialog, as data.
//
// The resolution labels are added in descending order; the three-digit ones start with a blank so
// that the host's sorted list orders them by value: position 0 is " 160 DPI", 13 is "1200 DPI".
// The scroll bars keep their fields within limits of their own: the shoulder bar is given the range
// 1 to 50 but its field may go down to 0.
#include "dialog/dialog.h"
#include "driver/driver.h"

namespace stamp {

const char* const ResolutionList[kResolutionListCount] = {
    "1200 DPI", " 800 DPI", " 600 DPI", " 500 DPI", " 400 DPI", " 350 DPI", " 300 DPI",
    " 275 DPI", " 250 DPI", " 220 DPI", " 200 DPI", " 190 DPI", " 175 DPI", " 160 DPI",
};

const int16_t kResolutionByPosition[kResolutionListCount] = {
    161, 173, 186, 202, 220, 242, 269, 302, 345, 403, 484, 605, 806, 1209,
};

int16_t ResolutionPosition(int16_t printQuality) {
  int16_t code = printQuality;
  NormalizeResolution(printQuality, &code, nullptr);
  for (int16_t p = kResolutionListCount - 1; p >= 1; --p)
    if (kResolutionByPosition[p] == code) return p;
  return 0;
}

int16_t ResolutionCode(int32_t position) {
  if (position >= 1 && position < kResolutionListCount) return kResolutionByPosition[position];
  return kResolutionByPosition[0];
}

const ScrollBarSpec kScrollBars[kScrollBarCount] = {
    {IDC_RASTER_SPEED, ScrollField::RasterSpeed, 0, 100, 1, 100, 10, IDC_RASTER_SPEED_VALUE, "%d%%"},
    {IDC_RASTER_POWER, ScrollField::RasterPower, 0, 100, 0, 100, 10, IDC_RASTER_POWER_VALUE, "%d%%"},
    {IDC_VECTOR_SPEED, ScrollField::VectorSpeed, 0, 100, 1, 100, 10, IDC_VECTOR_SPEED_VALUE, "%d%%"},
    {IDC_VECTOR_POWER, ScrollField::VectorPower, 0, 100, 0, 100, 10, IDC_VECTOR_POWER_VALUE, "%d%%"},
    {IDC_VECTOR_RATE, ScrollField::VectorRate, 0, 100, 1, 100, 10, IDC_RATE_VALUE, "%d"},
    {IDC_SHOULDERS, ScrollField::StampShoulders, 1, 50, 0, 50, 5, IDC_SHOULDER_VALUE, "%d"},
    {IDC_WIDENING, ScrollField::StampBits, 0, 6, 0, 6, 2, IDC_WIDENING_VALUE, "%d"},
};

const ScrollBarSpec* FindScrollBar(int16_t id) {
  for (const ScrollBarSpec& bar : kScrollBars)
    if (bar.id == id) return &bar;
  return nullptr;
}

int16_t& ScrollFieldOf(DeviceSettings& record, ScrollField field) {
  switch (field) {
    case ScrollField::RasterSpeed: return record.RasterSpeed;
    case ScrollField::RasterPower: return record.RasterPower;
    case ScrollField::VectorSpeed: return record.VectorSpeed;
    case ScrollField::VectorPower: return record.VectorPower;
    case ScrollField::VectorRate: return record.VectorRate;
    case ScrollField::StampShoulders: return record.StampShoulders;
    case ScrollField::StampBits: break;
  }
  return record.StampBits;
}

}  // namespace stamp
