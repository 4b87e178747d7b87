// SVG path data to figures: every command (M L H V C S Q T A Z, absolute and relative), implicit
// repeats, curves and arcs flattened.
//
// Arcs follow the endpoint-to-centre conversion of the SVG implementation notes: radii too small
// for the end points are scaled up, zero radii make a line, equal end points nothing. A smooth
// curve reflects the previous curve's last control point only after a curve of its own kind.
#include <cctype>
#include <cmath>
#include <cstring>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

// Turns path data into lists of points in user units. The parser walks the string once, keeping a
// current point, the start of the current subpath and the last control point, and each command
// reads its numbers, extends a figure and moves the current point. Curves and arcs are flattened
// to the caller's tolerance straight into the figure's point list. A command whose numbers cannot
// be read ends the walk, and the figures gathered until then are returned.
constexpr double kPi = 3.14159265358979323846;

// strchr also finds the terminating null of its list, so a null character in the data has to be
// ruled out separately.
bool IsCommand(char c) { return std::strchr("MmLlHhVvCcSsQqTtAaZz", c) != nullptr && c != 0; }

// An arc flag: one '0' or '1', which may touch the next number.
bool ReadFlag(std::string_view s, size_t& pos, bool& out) {
  SkipSeparators(s, pos);
  if (pos < s.size() && (s[pos] == '0' || s[pos] == '1')) {
    out = s[pos] == '1';
    ++pos;
    return true;
  }
  return false;
}

// Signed angle from u to v in radians, between -pi and pi: the cross product gives the sign and
// the dot product the quadrant. From (1, 0) to (0, 1) it is pi / 2.
double Angle(double ux, double uy, double vx, double vy) {
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

void AppendArc(PointD from, double rx, double ry, double rotationDeg, bool largeArc, bool sweep,
               PointD to, double tolerance, std::vector<PointD>& out) {
  if (from.x == to.x && from.y == to.y) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Written as !(r > 0) so that a NaN radius also ends as a straight line.
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) {
    out.push_back(to);
    return;
  }
  const double phi = std::fmod(rotationDeg, 360.0) * kPi / 180;
  const double c = std::cos(phi), s = std::sin(phi);
  const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  // Above 1 when the ellipse cannot span the end points. With radii 1 from (0, 0) to (4, 0), x1 is
  // -2 and lambda 4, so both radii double to 2 and the centre falls on the midpoint (2, 0).
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling up, num should be zero but rounding can leave it slightly negative; the clamp
  // keeps NaN out of the centre.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two centres fit the end points, and the flags choose. From (1, 0) to (0, 1) with radii 1,
  // small arc and sweep set give (0, 0); with both flags clear it is (1, 1).
  if (largeArc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const PointD centre{c * cx1 - s * cy1 + (from.x + to.x) / 2, s * cx1 + c * cy1 + (from.y + to.y) / 2};
  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double t0 = Angle(1, 0, ux, uy);
  double dt = Angle(ux, uy, vx, vy);
  // The angle between the end points ignores direction, so a full turn is added or removed to
  // match sweep: +90 degrees becomes -270 when sweep is clear.
  if (!sweep && dt > 0) dt -= 2 * kPi;
  if (sweep && dt < 0) dt += 2 * kPi;
  const size_t before = out.size();
  FlattenArc(centre, PointD{rx * c, rx * s}, PointD{-ry * s, ry * c}, t0, dt, tolerance, out, false);
  // The last point is set to the exact end point, so that rounding does not shift where the next
  // segment begins. The size check keeps a point from before this arc from being overwritten.
  if (out.size() > before)
    out.back() = to;
  else
    out.push_back(to);
}

Figures ParsePathData(std::string_view d, double tolerance) {
  Figures figures;
  PointD cur{0, 0}, start{0, 0}, lastControl{0, 0};
  char lastCommand = 0;
  bool open = false;   // a figure is being drawn
  // Returns the open figure, or opens one whose first point is the value cur has at the moment of
  // the call.
  auto figure = [&]() -> Figure& {
    if (!open) {
      figures.push_back(Figure{{cur}, false});
      open = true;
    }
    return figures.back();
  };
  size_t pos = 0;
  char command = 0;
  while (true) {
    SkipSeparators(d, pos);
    while (pos < d.size() && std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
    if (pos >= d.size()) break;
    if (IsCommand(d[pos])) {
      command = d[pos++];
    } else if (command == 0 || command == 'Z' || command == 'z') {
      break;   // numbers without a command: an error, the rest is left out
    }
    const bool rel = std::islower(static_cast<unsigned char>(command)) != 0;
    const char op = char(std::toupper(static_cast<unsigned char>(command)));
    const PointD base = rel ? cur : PointD{0, 0};
    double a[7];
    auto numbers = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!ReadNumber(d, pos, a[i])) return false;
      return true;
    };
    bool ok = true;
    switch (op) {
      case 'M':
        if (!(ok = numbers(2))) break;
        cur = PointD{base.x + a[0], base.y + a[1]};
        start = cur;
        open = false;
        figure();
        // The case of the letter is kept, so pairs after a relative m stay relative.
        command = rel ? 'l' : 'L';   // further pairs are lines
        break;
      case 'L':
        if (!(ok = numbers(2))) break;
        cur = PointD{base.x + a[0], base.y + a[1]};
        figure().points.push_back(cur);
        break;
      case 'H':
        if (!(ok = numbers(1))) break;
        cur.x = (rel ? cur.x : 0) + a[0];
        figure().points.push_back(cur);
        break;
      case 'V':
        if (!(ok = numbers(1))) break;
        cur.y = (rel ? cur.y : 0) + a[0];
        figure().points.push_back(cur);
        break;
      case 'C':
      case 'S': {
        PointD c1, c2, end;
        if (op == 'C') {
          if (!(ok = numbers(6))) break;
          c1 = PointD{base.x + a[0], base.y + a[1]};
          c2 = PointD{base.x + a[2], base.y + a[3]};
          end = PointD{base.x + a[4], base.y + a[5]};
        } else {
          if (!(ok = numbers(4))) break;
          const bool smooth = lastCommand == 'C' || lastCommand == 'S';
          // Mirrors the last control point through the current point: cur (10, 0) and control (8,
          // 3) give (12, -3).
          c1 = smooth ? PointD{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
          c2 = PointD{base.x + a[0], base.y + a[1]};
          end = PointD{base.x + a[2], base.y + a[3]};
        }
        Figure& f = figure();
        FlattenCubic(cur, c1, c2, end, tolerance, f.points);
        lastControl = c2;
        cur = end;
        break;
      }
      case 'Q':
      case 'T': {
        PointD c1, end;
        if (op == 'Q') {
          if (!(ok = numbers(4))) break;
          c1 = PointD{base.x + a[0], base.y + a[1]};
          end = PointD{base.x + a[2], base.y + a[3]};
        } else {
          if (!(ok = numbers(2))) break;
          const bool smooth = lastCommand == 'Q' || lastCommand == 'T';
          c1 = smooth ? PointD{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
          end = PointD{base.x + a[0], base.y + a[1]};
        }
        Figure& f = figure();
        FlattenQuadratic(cur, c1, end, tolerance, f.points);
        // For T this stores the reflected point itself, so a run of T commands keeps reflecting
        // from one to the next.
        lastControl = c1;
        cur = end;
        break;
      }
      case 'A': {
        bool large = false, sweep = false;
        // The flags need their own reader: in "0 0110 10" they are 0 and 1 and the end point is
        // 10, 10, where ReadNumber would take 0110 as one number.
        ok = ReadNumber(d, pos, a[0]) && ReadNumber(d, pos, a[1]) && ReadNumber(d, pos, a[2]) &&
             ReadFlag(d, pos, large) && ReadFlag(d, pos, sweep) && ReadNumber(d, pos, a[3]) &&
             ReadNumber(d, pos, a[4]);
        if (!ok) break;
        const PointD end{base.x + a[3], base.y + a[4]};
        Figure& f = figure();
        AppendArc(cur, a[0], a[1], a[2], large, sweep, end, tolerance, f.points);
        cur = end;
        break;
      }
      case 'Z':
        // With no figure open the list may be empty, so back() is reached only while one is being
        // drawn.
        if (open) figures.back().closed = true;
        open = false;
        // A relative command after Z counts from the subpath's start: "M10 10 h5 z m1 1" begins
        // its second figure at (11, 11).
        cur = start;
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) break;
    // Stored in upper case, so that s after C, or S after c, counts as the same kind of curve.
    lastCommand = op;
  }
  return figures;
}

}  // namespace stamp::pages::svg
