// The profile's setting keys as a table over the record's fields. Values are parsed strictly: an
// optional sign and decimal digits, nothing else, within -32768 .. 32767, so that a typing slip
// never turns into a silent 0 the way the profile's own lenient read would. A value may carry the
// unit a person thinks in (600dpi, 60mm, 2.5in, 80%, 25mil): it is turned into the field's own.
#include "app/settings_keys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

namespace stamp::app {

#define STAMP_FIELD(f) offsetof(DeviceSettings, f)

// The array size comes from the header: a row more than kSettingKeyCount does not compile, and a
// row fewer leaves a null key that SameKey would pass to strlen. Each offset must be that of an
// int16_t field, because reading and writing copy exactly two bytes. The piece's length and width
// also carry DM_PAPERSIZE, so changing either marks the paper size as set.
constexpr SettingKey kSettingKeys[kSettingKeyCount] = {
    {"Orientation", STAMP_FIELD(dmOrientation), DM_ORIENTATION, false},
    {"PaperType", STAMP_FIELD(dmPaperSize), DM_PAPERSIZE, true},
    {"PieceLength", STAMP_FIELD(dmPaperLength), DM_PAPERSIZE | DM_PAPERLENGTH, true},
    {"PieceWidth", STAMP_FIELD(dmPaperWidth), DM_PAPERSIZE | DM_PAPERWIDTH, true},
    {"Scale", STAMP_FIELD(dmScale), DM_SCALE, true},
    {"Copies", STAMP_FIELD(dmCopies), DM_COPIES, true},
    {"PrintQuality", STAMP_FIELD(dmPrintQuality), DM_PRINTQUALITY, true},
    {"RasterPower", STAMP_FIELD(RasterPower), 0, true},
    {"RasterSpeed", STAMP_FIELD(RasterSpeed), 0, true},
    {"VectorPower", STAMP_FIELD(VectorPower), 0, true},
    {"VectorSpeed", STAMP_FIELD(VectorSpeed), 0, true},
    {"JobType", STAMP_FIELD(JobType), 0, true},
    {"Stamp.Mode", STAMP_FIELD(StampMode), 0, true},
    {"Stamp.Bits", STAMP_FIELD(StampBits), 0, true},
    {"Stamp.Edges", STAMP_FIELD(StampEdges), 0, true},
    {"Stamp.Shoulders", STAMP_FIELD(StampShoulders), 0, true},
    {"AutoFocus", STAMP_FIELD(AutoFocus), 0, true},
    {"Compression", STAMP_FIELD(Compression), 0, false},
    {"VectorRate", STAMP_FIELD(VectorRate), 0, true},
    {"AutoRate", STAMP_FIELD(AutoRate), 0, true},
};

#undef STAMP_FIELD

namespace {

// Folds ASCII letters only, so that key matching does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameKey(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Leaves value untouched on failure. A sign alone, an empty text and surrounding spaces are all
// refused.
bool ParseInt16(const std::string& text, int16_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Tested at every digit, so v cannot overflow however long the text is. 32768 is let through
    // here for the sake of "-32768"; without the minus sign, the test after the loop refuses it.
    if (v > 32768) return false;
  }
  if (negative) v = -v;
  if (v > 32767) return false;
  value = int16_t(v);
  return true;
}

// Units a value may carry, per key: the number times factor is the field's value.
struct ValueUnit {
  const char* key;
  const char* suffix;
  double factor;
};
// Lengths are kept in tenths of a millimetre: 60mm gives 600 and 2.5in gives 635. The first suffix
// that matches decides, so no suffix of a key may be the ending of another one of the same key.
constexpr ValueUnit kValueUnits[] = {
    {"PieceLength", "mm", 10},   {"PieceLength", "cm", 100},  {"PieceLength", "in", 254},
    {"PieceWidth", "mm", 10},    {"PieceWidth", "cm", 100},   {"PieceWidth", "in", 254},
    {"RasterPower", "%", 1},     {"RasterSpeed", "%", 1},     {"VectorPower", "%", 1},
    {"VectorSpeed", "%", 1},     {"VectorRate", "%", 1},      {"Scale", "%", 1},
    {"Stamp.Shoulders", "mil", 1}, {"Stamp.Bits", "px", 1},
};

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // A text that is only the suffix does not match, so at least one character is left for the
  // number.
  if (text.size() <= n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(text[text.size() - n + i]) != Lower(suffix[i])) return false;
  return true;
}

// A decimal number (digits, at most one point, an optional sign), nothing else.
bool ParseDecimal(const std::string& text, double& value) {
  // strtod alone would also take leading spaces, exponents, hexadecimal, "inf" and "nan"; the
  // character test shuts these out. The end test then refuses leftovers, as in "1.2.3", and
  // isfinite refuses a number too large for a double.
  if (text.empty() || text.find_first_not_of("+-0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// For the error text: "mm, cm, in" for PieceWidth, and empty for a key without units such as
// Copies, which drops that part of the message.
std::string UnitsOf(const SettingKey& key) {
  std::string units;
  for (const ValueUnit& u : kValueUnits)
    if (std::strcmp(u.key, key.key) == 0) units += std::string(units.empty() ? "" : ", ") + u.suffix;
  return units;
}

}  // namespace

std::string ResolutionChoices() {
  std::string text;
  for (const ResolutionEntry& r : kResolutions)
    text += (text.empty() ? "" : ", ") + std::to_string(r.nominal) + "dpi (" + std::to_string(r.code) + ")";
  return text;
}

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const SettingKey* FindSettingKey(const std::string& key) {
  for (const SettingKey& k : kSettingKeys)
    if (SameKey(key, k.key)) return &k;
  return nullptr;
}

// Copies the bytes at the key's offset, so one function serves each field of the table without a
// cast to an int16_t pointer.
int16_t ReadSetting(const DeviceSettings& record, const SettingKey& key) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&record) + key.offset, sizeof v);
  return v;
}

void WriteSetting(DeviceSettings& record, const SettingKey& key, int16_t value) {
  std::memcpy(reinterpret_cast<char*>(&record) + key.offset, &value, sizeof value);
}

// Every refusal returns before WriteSetting, which is how a failed assignment leaves the record
// and fieldsChanged as they were.
bool ApplySettingAssignment(stamp::DeviceSettings& record, uint32_t& fieldsChanged,
                            const std::string& assignment, std::string& error) {
  const size_t equals = assignment.find('=');
  // The first equals sign splits the text and nothing is trimmed: "Copies=2=3" has the value
  // "2=3", which is refused, and "Copies =2" names an unknown key.
  if (equals == std::string::npos || equals == 0) {
    error = "expected KEY=VALUE, got \"" + assignment + "\"";
    return false;
  }
  const std::string name = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);
  const SettingKey* key = FindSettingKey(name);
  if (key == nullptr) {
    std::string known;
    for (const SettingKey& k : kSettingKeys)
      known += std::string(known.empty() ? "" : ", ") + k.key;
    error = "unknown setting \"" + name + "\" (known: " + known + ")";
    return false;
  }
  int16_t value = 0;
  const bool quality = key->offset == offsetof(DeviceSettings, dmPrintQuality);
  // The number is compared as text with each nominal resolution, so "0600dpi" is no match for 600.
  // A number without dpi skips this branch and is stored as the code itself.
  if (quality && EndsWith(text, "dpi")) {
    // A nominal resolution: the code that announces it.
    const std::string number = text.substr(0, text.size() - 3);
    bool found = false;
    for (const ResolutionEntry& r : kResolutions)
      if (number == std::to_string(r.nominal)) {
        value = r.code;
        found = true;
      }
    if (!found) {
      error = std::string(key->key) + ": \"" + text + "\" is not a resolution of the engraver (" +
              ResolutionChoices() + "; the code alone is taken too)";
      return false;
    }
  } else if (!ParseInt16(text, value)) {
    bool converted = false;
    for (const ValueUnit& u : kValueUnits) {
      if (std::strcmp(u.key, key->key) != 0 || !EndsWith(text, u.suffix)) continue;
      double number = 0;
      // A matching unit settles the case: leaving the loop with converted still false leads to the
      // error below.
      if (!ParseDecimal(text.substr(0, text.size() - std::strlen(u.suffix)), number)) break;
      // Rounds to the nearest whole field value, halves away from zero: 60.04mm becomes 600 and
      // 80.5% becomes 81. The range is tested while the number is still a double, because
      // converting one that does not fit an int16_t is undefined; 4000mm would be 40000 and is
      // refused.
      const double scaled = std::round(number * u.factor);
      if (scaled < -32768 || scaled > 32767) break;
      value = int16_t(scaled);
      converted = true;
      break;
    }
    if (!converted) {
      const std::string units = quality ? std::string("dpi: ") + ResolutionChoices() : UnitsOf(*key);
      error = std::string(key->key) + ": \"" + text + "\" is not a whole number from -32768 to 32767" +
              (units.empty() ? "" : " or a value in " + units);
      return false;
    }
  }
  WriteSetting(record, *key, value);
  if (key->offset == offsetof(DeviceSettings, dmPrintQuality)) record.dmYResolution = value;
  // Added to the bits already there, so a caller can pass the same variable through several
  // assignments. A private field's bit is 0 and changes nothing here.
  fieldsChanged |= key->fieldBit;
  return true;
}

}  // namespace stamp::app
