// The values the engraver accepts. Rules run in a fixed order, each on the record as the earlier
// ones left it; a violated rule shows its message (when it has one and report is on) before the
// next rule is looked at, and puts its repair value in (when repair is on). Comparisons are on the
// signed 16-bit fields, ranges inclusive.
#include <cstddef>
#include <cstring>

#include "driver/driver.h"
#include "host/user.h"
#include "settings/settings.h"

namespace stamp {

namespace {

// Fields are named by offset and read and written by copy: the record is packed and may sit at any
// address.
struct Rule {
  size_t field;
  bool (*valid)(int16_t);
  const char* message;  // null: repaired without a word
  int16_t repair;
};

constexpr bool IsZero(int16_t v) { return v == 0; }
constexpr bool Is100(int16_t v) { return v == 100; }
constexpr bool IsOne(int16_t v) { return v == 1; }
constexpr bool Percent(int16_t v) { return v >= 0 && v <= 100; }
constexpr bool NonZeroPercent(int16_t v) { return v >= 1 && v <= 100; }
constexpr bool KnownJobType(int16_t v) { return v >= 0 && v <= 2; }
bool EngravingCode(int16_t v) { return IsResolutionCode(v); }

const Rule kRules[] = {
    {offsetof(DeviceSettings, dmPaperSize), IsZero, "Error: paper size, must be 0", 0},
    {offsetof(DeviceSettings, dmScale), Is100, "Error: scale, must be 100", 100},
    {offsetof(DeviceSettings, dmCopies), IsOne, "Error: number of copies, must be 1", 1},
    {offsetof(DeviceSettings, dmPrintQuality), EngravingCode,
     "Error: print quality, invalid resolution", 161},
    {offsetof(DeviceSettings, RasterPower), Percent, nullptr, 50},
    {offsetof(DeviceSettings, RasterSpeed), NonZeroPercent, nullptr, 50},
    {offsetof(DeviceSettings, VectorPower), Percent, nullptr, 50},
    {offsetof(DeviceSettings, VectorSpeed), NonZeroPercent, nullptr, 50},
    {offsetof(DeviceSettings, VectorRate), NonZeroPercent, nullptr, 50},
    {offsetof(DeviceSettings, JobType), KnownJobType, "Error: job type, must be 0, 1 or 2", 2},
};

int16_t Field(const DeviceSettings* record, size_t offset) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(record) + offset, sizeof v);
  return v;
}

void SetField(DeviceSettings* record, size_t offset, int16_t v) {
  std::memcpy(reinterpret_cast<char*>(record) + offset, &v, sizeof v);
}

}  // namespace

int16_t ValidateSettings(DeviceSettings* record, bool report, bool repair) {
  if (record == nullptr) return 0;
  int16_t repaired = 0;
  for (const Rule& rule : kRules) {
    if (rule.valid(Field(record, rule.field))) continue;
    if (report && rule.message != nullptr) ShowSettingsError(rule.message);
    if (repair) {
      SetField(record, rule.field, rule.repair);
      repaired = 1;
    }
  }
  return repaired;
}

void ShowSettingsError(const char* text) { host::MessageBox(0, text, kModelName, host::MB_OK); }

}  // namespace stamp
