// Engraving resolutions. Inside the driver a resolution is always its code, the pixels per inch the
// page is rendered at (2418 / k for k = 2 .. 15, halves rounded up). The nominal dpi is the round
// number the job announces and the user sees; it is not always the code rounded to ten
// (242 -> 250, 484 -> 500, 1209 -> 1200).
//
// Aspect values feed the capability block only. Rows up to 605 give x = y = code and a diagonal of
// code * sqrt(2), rounded. The two finest codes use a tenth of the code's scale with the fraction
// cut (1209 -> 120, 170), which keeps the diagonal and its doubled style length small.
//
// Code 806 is reported as 80, 80, 113: the tenth-scale triple worked out as for 1209
// (80.6 -> 80, 80.6 * sqrt(2) = 113.98 -> 113). The diagonal 113 and style length 226 are the
// long-standing values of this row; an x and y of 806 beside that diagonal would tell the host
// that diagonal steps are seven times shorter than horizontal ones.
#include "driver/driver.h"

namespace stamp {

// Declared extern in driver.h, so the constexpr definition keeps external linkage.
constexpr ResolutionEntry kResolutions[kResolutionCount] = {
    {161, 160, 161, 228}, {173, 175, 173, 245},   {186, 190, 186, 263}, {202, 200, 202, 286},
    {220, 220, 220, 311}, {242, 250, 242, 342},   {269, 275, 269, 380}, {302, 300, 302, 427},
    {345, 350, 345, 488}, {403, 400, 403, 570},   {484, 500, 484, 684}, {605, 600, 605, 856},
    {806, 800, 80, 113},  {1209, 1200, 120, 170},
};

constexpr bool CodesFollowTheRule() {
  for (int k = 2; k <= 15; ++k) {
    // 2418 / k rounded half up, in integers: (2 * 2418 + k) / (2 * k).
    if (kResolutions[15 - k].code != (2 * 2418 + k) / (2 * k)) return false;
  }
  return true;
}
static_assert(CodesFollowTheRule(), "resolution codes are 2418 / k, k = 15 .. 2");

namespace {

// The host's standard print-quality values: draft, low, medium, high.
constexpr struct {
  int16_t alias;
  int16_t code;
} kAliases[] = {{-1, 161}, {-2, 161}, {-3, 403}, {-4, 1209}};

constexpr int16_t ResolveAlias(int16_t value) {
  for (const auto& a : kAliases)
    if (a.alias == value) return a.code;
  return value;
}

constexpr const ResolutionEntry* FindRow(int16_t code) {
  for (const auto& row : kResolutions)
    if (row.code == code) return &row;
  return nullptr;
}

// What the capability block keeps for a code the table does not know.
constexpr int16_t kTemplateAspect = 302;
constexpr int16_t kTemplateAspectXY = 427;

}  // namespace

void NormalizeResolution(int16_t value, int16_t* horizontal, int16_t* vertical) {
  const int16_t code = ResolveAlias(value);
  if (horizontal != nullptr) *horizontal = code;
  if (vertical != nullptr) *vertical = code;
}

int16_t NominalDpi(int16_t code) {
  const ResolutionEntry* row = FindRow(ResolveAlias(code));
  return row != nullptr ? row->nominal : code;
}

bool LookupAspect(int16_t code, int16_t* aspectX, int16_t* aspectY, int16_t* aspectXY) {
  const ResolutionEntry* row = FindRow(code);
  if (aspectX != nullptr) *aspectX = row != nullptr ? row->aspect : kTemplateAspect;
  if (aspectY != nullptr) *aspectY = row != nullptr ? row->aspect : kTemplateAspect;
  if (aspectXY != nullptr) *aspectXY = row != nullptr ? row->aspectXY : kTemplateAspectXY;
  return row != nullptr;
}

bool IsResolutionCode(int16_t code) { return FindRow(code) != nullptr; }

}  // namespace stamp
