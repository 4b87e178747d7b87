// Dashes: figures walked along their length, the pattern's on lengths kept as open figures.
//
//   pattern  on  off on off ...       (an odd count is taken twice, as dash arrays are)
//   figure   ════    ════    ═══      each figure starts at `offset` into the pattern; a closed
//                                     figure runs on through its closing segment
//
// The pieces are counted before any is made: a pattern of tiny lengths over a long figure would
// otherwise make pieces without bound, so such a stroke is left whole.
#include <cmath>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

double Distance(PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); }

PointD Lerp(PointD a, PointD b, double t) { return PointD{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

Figures ApplyDashes(const Figures& figures, const std::vector<double>& given, double offset) {
  std::vector<double> pattern;
  double period = 0;
  for (double v : given) {
    if (!std::isfinite(v) || v < 0) return figures;
    pattern.push_back(v);
    period += v;
  }
  if (pattern.size() % 2 == 1) {
    pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    period *= 2;
  }
  if (pattern.empty() || !(period > 0) || !std::isfinite(period) || !AllFinite(figures))
    return figures;

  double total = 0;
  for (const Figure& f : figures) {
    const size_t n = f.points.size();
    for (size_t i = 0; i + 1 < n; ++i) total += Distance(f.points[i], f.points[i + 1]);
    if (f.closed && n > 2) total += Distance(f.points[n - 1], f.points[0]);
  }
  if (!std::isfinite(total) || total / period * double(pattern.size()) > double(kMaxDashes))
    return figures;

  double start = std::fmod(std::isfinite(offset) ? offset : 0, period);
  if (start < 0) start += period;

  Figures out;
  for (const Figure& f : figures) {
    std::vector<PointD> pts = f.points;
    if (f.closed && pts.size() > 2) pts.push_back(pts.front());
    if (pts.empty()) continue;
    // Where the walk stands in the pattern: entry `k`, `left` of its length still to go.
    size_t k = 0;
    double left = pattern[0];
    for (double skip = start; skip > 0;) {
      if (skip < left) {
        left -= skip;
        break;
      }
      skip -= left;
      k = (k + 1) % pattern.size();
      left = pattern[k];
    }
    bool on = k % 2 == 0;
    Figure dash;
    if (on) dash.points.push_back(pts[0]);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const PointD a = pts[i], b = pts[i + 1];
      const double len = Distance(a, b);
      double at = 0;   // along this segment
      while (len - at > left) {
        at += left;
        const PointD p = Lerp(a, b, at / len);
        if (on) {
          dash.points.push_back(p);
          out.push_back(std::move(dash));
          dash = Figure{};
        } else {
          dash.points.push_back(p);
        }
        on = !on;
        k = (k + 1) % pattern.size();
        left = pattern[k];
      }
      left -= len - at;
      if (on) dash.points.push_back(b);
    }
    if (on && !dash.points.empty()) out.push_back(std::move(dash));
  }
  return out;
}

}  // namespace stamp::pages
