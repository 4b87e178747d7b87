// SVG transform lists.
//
// matrix(a b c d e f) maps (x, y) to (a x + c y + e, b x + d y + f): as the context's XFORM,
// eM11 = a, eM12 = b, eM21 = c, eM22 = d. In a list "A B" the point meets B first.
#include <cctype>
#include <cmath>
#include <string>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

XFORM Multiply(const XFORM& first, const XFORM& then) { return host::dc::Combine(first, then); }

XFORM ParseTransform(std::string_view s) {
  XFORM total;
  size_t pos = 0;
  while (true) {
    while (pos < s.size() && (std::isspace(static_cast<unsigned char>(s[pos])) || s[pos] == ','))
      ++pos;
    if (pos >= s.size()) break;
    size_t nameEnd = pos;
    while (nameEnd < s.size() && std::isalpha(static_cast<unsigned char>(s[nameEnd]))) ++nameEnd;
    const std::string name(s.substr(pos, nameEnd - pos));
    size_t open = nameEnd;
    while (open < s.size() && std::isspace(static_cast<unsigned char>(s[open]))) ++open;
    if (open >= s.size() || s[open] != '(') break;
    const size_t close = s.find(')', open);
    if (close == std::string_view::npos) break;
    const std::vector<double> v = NumberList(s.substr(open + 1, close - open - 1));
    XFORM m;
    const size_t n = v.size();
    if (name == "matrix" && n == 6) {
      m = XFORM{v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      m = XFORM{1, 0, 0, 1, v[0], n == 2 ? v[1] : 0};
    } else if (name == "scale" && (n == 1 || n == 2)) {
      m = XFORM{v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double a = v[0] * kPi / 180, c = std::cos(a), sn = std::sin(a);
      m = XFORM{c, sn, -sn, c, 0, 0};
      if (n == 3) {
        const XFORM to{1, 0, 0, 1, -v[1], -v[2]}, back{1, 0, 0, 1, v[1], v[2]};
        m = Multiply(Multiply(to, m), back);
      }
    } else if (name == "skewX" && n == 1) {
      m = XFORM{1, 0, std::tan(v[0] * kPi / 180), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      m = XFORM{1, std::tan(v[0] * kPi / 180), 0, 1, 0, 0};
    } else {
      break;
    }
    total = Multiply(m, total);
    pos = close + 1;
  }
  return total;
}

}  // namespace stamp::pages::svg
