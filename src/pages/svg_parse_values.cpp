// Numbers and lengths of SVG attributes.
//
// Numbers are read by hand rather than with strtod: path data packs them without separators
// ("1.5.5" is 1.5 and .5, "1e2-3" is 100 and -3), and the C library's reading depends on the
// locale.
#include <cctype>
#include <charconv>
#include <cmath>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

// Reads numbers, number lists and lengths from attribute text, and converts lengths to user units
// or millimetres. The readers share a cursor that the caller owns: ReadNumber skips separators,
// takes the longest number it finds and moves the cursor past it, so repeated calls walk a list.
// Lengths add a unit to one such number and stay unconverted until ToUser gets the percentage base
// and font size.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// Takes at most one comma per call, so NumberList stops at the second comma of "1,,2" and returns
// just 1.
void SkipSeparators(std::string_view s, size_t& pos) {
  while (pos < s.size() && IsSpace(s[pos])) ++pos;
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    while (pos < s.size() && IsSpace(s[pos])) ++pos;
  }
}

bool ReadNumber(std::string_view s, size_t& pos, double& out) {
  // Works on a copy of the position: on failure both pos and out keep their values, separators
  // included.
  size_t p = pos;
  SkipSeparators(s, p);
  const size_t start = p;
  auto digit = [&](size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  bool digits = false;
  while (digit(p)) ++p, digits = true;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (digit(p)) ++p, digits = true;
  }
  // A lone sign or dot is no number, while "5." and ".5" both are.
  if (!digits) return false;
  // An exponent only when digits follow it: "1em" is a number and a unit.
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (digit(q)) {
      while (digit(q)) ++q;
      p = q;
    }
  }
  // from_chars takes no leading '+'.
  const size_t from = s[start] == '+' ? start + 1 : start;
  double v = 0;
  const auto r = std::from_chars(s.data() + from, s.data() + p, v);
  // A value too large for a double, such as 1e999, fails like malformed text.
  if (r.ec == std::errc::result_out_of_range) return false;
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  pos = p;
  return true;
}

// Ends silently at the first thing that is not a number, so "1 2 x 3" gives two values; callers
// that need a fixed count must check the size.
std::vector<double> NumberList(std::string_view s) {
  std::vector<double> out;
  size_t pos = 0;
  double v;
  while (ReadNumber(s, pos, v)) out.push_back(v);
  return out;
}

std::optional<Length> ParseLength(std::string_view s) {
  size_t pos = 0;
  double v;
  if (!ReadNumber(s, pos, v)) return std::nullopt;
  std::string unit;
  while (pos < s.size() && !IsSpace(s[pos])) unit += char(std::tolower(static_cast<unsigned char>(s[pos++])));
  while (pos < s.size() && IsSpace(s[pos])) ++pos;
  // The unit must touch the number and nothing but space may follow it: "10px " is read, "10 px"
  // is refused.
  if (pos != s.size()) return std::nullopt;
  Length l{v, Unit::None};
  if (unit.empty()) l.unit = Unit::None;
  else if (unit == "px") l.unit = Unit::Px;
  else if (unit == "pt") l.unit = Unit::Pt;
  else if (unit == "pc") l.unit = Unit::Pc;
  else if (unit == "mm") l.unit = Unit::Mm;
  else if (unit == "cm") l.unit = Unit::Cm;
  else if (unit == "in") l.unit = Unit::In;
  else if (unit == "em") l.unit = Unit::Em;
  else if (unit == "ex") l.unit = Unit::Ex;
  else if (unit == "%") l.unit = Unit::Percent;
  else return std::nullopt;
  return l;
}

// User units are pixels at 96 per inch, so 72pt gives 96. The caller picks what a percentage
// refers to, and ex counts as half the font size.
double ToUser(const Length& l, double percentOf, double fontSize) {
  switch (l.unit) {
    case Unit::None: case Unit::Px: return l.value;
    case Unit::Pt: return l.value * 96.0 / 72.0;
    case Unit::Pc: return l.value * 16.0;
    case Unit::Mm: return l.value * 96.0 / 25.4;
    case Unit::Cm: return l.value * 96.0 / 2.54;
    case Unit::In: return l.value * 96.0;
    case Unit::Em: return l.value * fontSize;
    case Unit::Ex: return l.value * fontSize / 2;
    case Unit::Percent: return l.value * percentOf / 100.0;
  }
  return l.value;
}

std::optional<double> ToMm(const Length& l) {
  switch (l.unit) {
    case Unit::Percent: case Unit::Em: case Unit::Ex: return std::nullopt;
    // The relative units have already been refused, so the zero percentage base and font size are
    // not used; 96px gives 25.4.
    default: return ToUser(l, 0, 0) * 25.4 / 96.0;
  }
}

}  // namespace stamp::pages::svg
