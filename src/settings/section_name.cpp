// Profile section names: "DEVICE[:PRESET],PORT", at most 255 characters.
//
//   "Tessan Stamp" + ":Small" + ",LPT1:"       -> "Tessan Stamp:Small,LPT1"
//   "Tessan Stamp" + ",C:\OUT.PRN"             -> "Tessan Stamp,C:\OUT"
//
// The port loses everything from its first "." on, then a final ":", so "LPT1:" and "LPT1" share
// one section and a file port is named without its extension. A preset or port that does not fit
// in 255 characters is left out, so an overlong preset reads and writes the base section.
#include "settings/settings.h"

namespace stamp {

namespace {
constexpr size_t kSectionMax = 255;
}

std::string MakeSectionName(const char* deviceName, const char* presetName, const char* portName) {
  std::string name = deviceName != nullptr ? deviceName : "";
  if (name.size() > kSectionMax) name.resize(kSectionMax);
  const std::string preset = presetName != nullptr ? presetName : "";
  const std::string port = portName != nullptr ? portName : "NULL";

  if (!preset.empty() && name.size() + preset.size() + 1 < kSectionMax + 1) name += ":" + preset;

  if (name.size() + port.size() + 1 < kSectionMax + 1) {
    const size_t portStart = name.size() + 1;
    name += "," + port;
    size_t cut = name.find('.', portStart);
    if (cut == std::string::npos) cut = name.size();
    if (cut > 0 && name[cut - 1] == ':') --cut;
    name.resize(cut);
  }
  return name;
}

}  // namespace stamp
