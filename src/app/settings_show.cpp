// What each setting means, for `stamp settings show`: the value with its unit and a few words.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/settings_keys.h"
#include "driver/driver.h"

namespace stamp::app {
namespace {

// Expects a format that takes exactly one double. Output beyond 63 characters is cut by snprintf,
// not written past buf.
std::string Format(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Counts through names from 0 and returns the one at position v. A negative v or one past the end
// matches nothing and gets the fixed text, so a damaged record still prints. Lists for settings
// that start at 1 need a filler at 0, like the "?" of Orientation.
std::string Choice(int v, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* n : names)
    if (i++ == v) return n;
  return "not a choice of the driver";
}

}  // namespace

// Reads the value once, then tests the key's name branch by branch. A new setting needs a branch
// here, or it falls through to the empty string at the end.
std::string DescribeSetting(const DeviceSettings& record, const SettingKey& key) {
  const int v = ReadSetting(record, key);
  const std::string name = key.key;
  const int dpi = NominalDpi(record.dmPrintQuality);
  if (name == "Orientation") return Choice(v, {"?", "portrait", "landscape"}) + " (1 portrait, 2 landscape)";
  // Papers count from 1 but PaperTable from 0, so 1 reads PaperTable[0]. The range test must come
  // before the lookup. The range in the text is typed by hand and has to follow kPaperCount.
  if (name == "PaperType")
    return v == 0 ? "0: the piece of PieceWidth x PieceLength"
                  : (v >= 1 && v <= kPaperCount ? std::string("standard paper ") + PaperTable[v - 1].name
                                                : std::string("not a paper of the driver (0 to 41)"));
  if (name == "PieceLength") return Format("%.1f mm", v / 10.0) + ": the piece's length, down (tenths of a millimetre)";
  if (name == "PieceWidth") return Format("%.1f mm", v / 10.0) + ": the piece's width, across (tenths of a millimetre)";
  if (name == "Scale") return std::to_string(v) + " % of the page's size";
  if (name == "Copies") return std::to_string(v) + " cop" + (v == 1 ? "y" : "ies");
  if (name == "PrintQuality")
    return std::to_string(dpi) + " dpi: the engraving resolution (code " + std::to_string(v) +
           (IsResolutionCode(int16_t(v)) ? ")" : ", not one of the engraver's: " + ResolutionChoices() + ")");
  if (name == "RasterPower") return std::to_string(v) + " %: laser power engraving the background";
  if (name == "RasterSpeed") return std::to_string(v) + " %: head speed engraving (0 is announced as 25)";
  if (name == "VectorPower") return std::to_string(v) + " %: laser power cutting";
  if (name == "VectorSpeed") return std::to_string(v) + " %: head speed cutting";
  if (name == "JobType")
    return Choice(v, {"raster only", "vector only", "raster and vector"}) +
           " (0 raster only, 1 vector only: cuts, 2 both)";
  if (name == "Stamp.Mode") return "kept with the settings; no part of the job";
  if (name == "Stamp.Bits")
    return std::to_string(v) + " px: widening, image pixels added around every stroke before the shoulder";
  if (name == "Stamp.Edges") return "kept with the settings; no part of the job";
  // A mil is 0.001 inch, or 0.0254 mm. With v = 20 and dmPrintQuality = 500 this gives 0.508,
  // shown as "0.51 mm", and 20 * 0.001 * 500 = 10 px.
  if (name == "Stamp.Shoulders")
    return std::to_string(v) + " mil: shoulder width, sloped rubber around the image (" +
           Format("%.2f mm", v * 0.0254) + ", " + std::to_string(int(std::lround(v * 0.001 * record.dmPrintQuality))) +
           " px at this resolution)";
  if (name == "AutoFocus") return Choice(v, {"off", "on"}) + " (1: the engraver focuses itself)";
  if (name == "Compression") return v == 7 ? "7: raw raster rows" : std::to_string(v) + ": segment-encoded raster rows (7 is raw)";
  if (name == "VectorRate") return std::to_string(v) + " %: laser pulse rate cutting (when AutoRate is 0)";
  if (name == "AutoRate") return Choice(v, {"off", "on"}) + " (1: the engraver chooses the cutting rate, 0: VectorRate)";
  return "";
}

}  // namespace stamp::app
