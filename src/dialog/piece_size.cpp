// Piece sizes between the record (tenths of a millimetre) and the two edit fields, which show
// hundredths of an inch or of a centimetre as "W.FF".
//
// A negative size is shown with its sign in front of the whole number ("-0.50"); formatting the
// two parts separately would give "0.-50". Typed text is read as the decimal number it starts
// with, independent of the locale; what is no number reads 0. A typed size too large for the
// 16-bit field is held at the field's limit instead of wrapping.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dialog/dialog.h"
#include "host/user.h"

namespace stamp {
namespace {

constexpr double kInchesPerTenthMm = 0.39370078740157477;   // hundredths of an inch per 0.1 mm

}  // namespace

std::string FormatPieceSize(int16_t tenthsOfMm, bool inches) {
  int32_t size = tenthsOfMm;
  const bool negative = size < 0;
  if (negative) size = -size;
  const int32_t v = inches ? int32_t(size * kInchesPerTenthMm + 0.5) : size;
  char whole[host::kFormatBufferSize];
  char fraction[host::kFormatBufferSize];
  host::FormatPrint(whole, "%d.", int(v / 100));
  host::FormatPrint(fraction, "%02d", int(v % 100));
  return std::string(negative ? "-" : "") + whole + fraction;
}

int16_t ParsePieceSize(const char* text, bool inches) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Only the plain decimal form: digits, a point, digits, an exponent.
  if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
        (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))))
    return 0;
  double number = 0;
  const auto [end, error] =
      std::from_chars(p, p + std::strlen(p), number, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too large, or too small to be told from 0: the sign of the exponent says which.
    const char* e = p;
    while (e < end && *e != 'e' && *e != 'E') ++e;
    number = (e + 1 < end && e[1] == '-') ? 0.0 : HUGE_VAL;
  } else if (error != std::errc()) {
    return 0;
  }
  if (negative) number = -number;
  const double scaled = number * (inches ? 254.0 : 100.0) + 0.5;
  if (!(scaled < 32768.0)) return INT16_MAX;
  if (!(scaled > -32769.0)) return INT16_MIN;
  return int16_t(std::trunc(scaled));
}

}  // namespace stamp
