// The frame that explains a preview:
//
//   ┌──────────────────────────────────────────────┐
//   │ title: name, piece size, scale               │
//   │        resolution, power, speed, shoulders   │
//   │        estimate                              │
//   │      0    10    20    30 mm  (top scale)     │
//   │   0 ┌──────────────────────┐                 │
//   │  10 │ the piece, outlined  │                 │
//   │     └──────────────────────┘                 │
//   │ ■ legend entry   ■ legend entry              │
//   └──────────────────────────────────────────────┘
//
// Every place is fixed by LayoutPreview from the piece's size alone, so tests find the legend's
// swatches where the layout says.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "jobs/preview_frame.h"

namespace stamp::jobs {

namespace {

// FramePiece puts a title, two millimetre scales, an outline and a legend around a finished
// picture of the piece. It lays the frame out twice: the first layout gives the font size and the
// width at which Wrap may break the title, the second takes the wrapped line count, which pushes
// the piece and the legend down. Pixel places come from PreviewLayout, while FrameText tells which
// part of the piece is shown, at what scale, and which sides are real edges. Both layouts must get
// the size of the same legend that is drawn.
constexpr int32_t kMargin = 10;
constexpr Rgb kBackground{0xFF, 0xFF, 0xFF};
constexpr Rgb kTextColour{0x10, 0x10, 0x10};
constexpr Rgb kSwatchBorder{0x80, 0x80, 0x80};

// The shorter side of the picture decides, so 2000 by 900 pixels still gets the 13 pixel font.
int32_t FontPixels(int32_t pieceWidth, int32_t pieceHeight) {
  return std::min(pieceWidth, pieceHeight) >= 1000 ? 20 : 13;
}

}  // namespace

// Sizes follow from the font size f. With f = 13 a title line takes 19 pixels and pieceLeft is 10
// + 44 = 54; three title lines put pieceTop at 10 + 57 + 6 + 25 = 98. The width does not depend on
// titleLines, which is what lets FramePiece wrap the title before it knows the line count.
PreviewLayout LayoutPreview(int32_t pieceWidth, int32_t pieceHeight, size_t legendEntries, size_t titleLines) {
  PreviewLayout l;
  l.fontPixels = FontPixels(pieceWidth, pieceHeight);
  const int32_t f = l.fontPixels;
  const int32_t line = f * 3 / 2;
  const int32_t topScale = f + 12;           // labels, then ticks up to 8 pixels long
  const int32_t leftScale = f * 5 / 2 + 12;  // three digits, then the ticks
  l.pieceLeft = kMargin + leftScale;
  l.pieceTop = kMargin + static_cast<int32_t>(titleLines) * line + 6 + topScale;
  l.swatch = f;
  l.legendRow = f + f / 2 + 4;
  l.legendColumn = f * 24;
  l.legendLeft = kMargin;
  l.legendTop = l.pieceTop + pieceHeight + f + 8;
  // Two entries share a row and an odd one gets its own: 7 entries take 4 rows.
  const int32_t rows = static_cast<int32_t>((legendEntries + 1) / 2);
  // The extra 1 is the column of the right outline, which lies just outside the picture. For a
  // narrow piece f * 56 wins, so the title and both legend columns have room.
  l.width = std::max({l.pieceLeft + pieceWidth + kMargin + 1, 2 * l.legendColumn + kMargin, f * 56});
  l.height = l.legendTop + rows * l.legendRow + kMargin;
  return l;
}

// The order fixes the places, as entry i goes to row i / 2 and column i % 2. The ring entry comes
// last, so adding it moves no other swatch.
std::vector<LegendEntry> PreviewLegend(bool asPrint, bool marks) {
  if (asPrint) {
    return {{LegendKind::Fill, kInkColour, "ink: the standing face, as it prints"},
            {LegendKind::Fill, kPaperColour, "paper: engraved away, does not print"}};
  }
  std::vector<LegendEntry> entries = {
      {LegendKind::Fill, Rgb{0, 0, 0}, "standing rubber: prints (not engraved)"},
      {LegendKind::Fill, kUnwrittenTint, "not engraved, outside the fence: stands"},
      {LegendKind::Fill, Rgb{0xFF, 0xFF, 0xFF}, "engraved at full power: deepest"},
      {LegendKind::Ramp, Rgb{0x80, 0x80, 0x80}, "shoulder: less power, grey = power"},
      {LegendKind::Line, kCutColour, "cut, numbered in cutting order"},
      {LegendKind::Dashed, kTravelColour, "travel between cuts, laser off"},
  };
  if (marks) entries.push_back({LegendKind::Ring, kMarkColour, "too fine to stand (see the warnings)"});
  return entries;
}

namespace preview {
namespace {

// The format may use only conversions that take a double. Arguments it does not use are ignored,
// and text beyond 127 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Ticks every TickStep millimetres of the piece, the ones a label's width apart labelled, five
// ticks a little longer. `origin` is the piece's position of the picture's first pixel, in job
// units; along a side of `pixels` pixels, ticks from the first whole tick on the piece.
template <typename PlaceTick>
void DrawScale(TextPainter& text, int32_t pixels, double origin, double unitsPerMm, double unitsPerPixel,
               PlaceTick place) {
  const double pixelsPerMm = unitsPerMm / unitsPerPixel;
  // A label gets at least 3.5 font sizes of room. At 9.84 pixels per millimetre and a 13 pixel
  // font that is 45.5 pixels, so labels come every 5 mm (49.2 pixels) and ticks every 1 mm.
  const double labelStep = ScaleStep(pixelsPerMm, text.PixelSize() * 3.5);
  const double tickStep = TickStep(pixelsPerMm);
  // The remainder is the signed distance to the nearest multiple, so a value a rounding error
  // below a multiple passes as well as one just above.
  const auto multiple = [](double mm, double step) { return std::fabs(std::remainder(mm, step)) < 1e-6; };
  // Counting whole steps keeps rounding errors from adding up along the side. The 1e-9 keeps a
  // tick that lies exactly on the origin when the division comes out slightly too large.
  for (int64_t k = static_cast<int64_t>(std::ceil(origin / unitsPerMm / tickStep - 1e-9));; ++k) {
    const double mm = static_cast<double>(k) * tickStep;
    const double at = (mm * unitsPerMm - origin) / unitsPerPixel;
    if (at > pixels) break;
    const bool label = multiple(mm, labelStep);
    place(static_cast<int32_t>(std::lround(at)), label ? 8 : multiple(mm, tickStep * 5) ? 5 : 3,
          label ? Format("%.0f", mm) : std::string());
  }
}

void DrawScales(Canvas& c, TextPainter& text, const PreviewLayout& l, int32_t pieceWidth,
                int32_t pieceHeight, const FrameText& t) {
  const double units = t.header.unitsPerInch;
  // With zero units no tick would ever pass the end of the side and the loop in DrawScale would
  // not stop; a zero scale or zoom would spoil the divisions.
  if (!(units > 0) || t.scale <= 0 || t.zoom <= 0) return;
  // Scale 4 without zoom gives 4 units per pixel; scale 1 with zoom 3 gives a third of a unit.
  const double unitsPerPixel = static_cast<double>(t.scale) / t.zoom;
  const int32_t f = text.PixelSize();
  DrawScale(text, pieceWidth, t.originX, units / 25.4, unitsPerPixel,
            [&](int32_t at, int32_t length, const std::string& label) {
              const int32_t x = l.pieceLeft + at;
              c.Fill(x, l.pieceTop - 1 - length, x + 1, l.pieceTop - 1, kOutlineColour);
              // The label is centred on its tick. Twelve pixels clear the outline and the longest
              // tick, 1 + 8, and match the 12 that LayoutPreview reserves.
              if (!label.empty()) text.Draw(c, x - text.Width(label) / 2, l.pieceTop - 12, label, kOutlineColour);
            });
  DrawScale(text, pieceHeight, t.originY, units / 25.4, unitsPerPixel,
            [&](int32_t at, int32_t length, const std::string& label) {
              const int32_t y = l.pieceTop + at;
              c.Fill(l.pieceLeft - 1 - length, y, l.pieceLeft - 1, y + 1, kOutlineColour);
              if (!label.empty())
                text.Draw(c, l.pieceLeft - 12 - text.Width(label), y + f * 2 / 5, label, kOutlineColour);
            });
  const std::string unit = "mm";
  text.Draw(c, l.pieceLeft - 12 - text.Width(unit), l.pieceTop - 12, unit, kOutlineColour);
}

// The border of the drawn part: solid where it is the piece's edge, dashed in grey where the
// piece goes on beyond the picture.
void DrawOutline(Canvas& c, const PreviewLayout& l, int32_t w, int32_t h, const FrameText& t) {
  // The outline runs one pixel outside the picture on each side, so it hides nothing of the piece.
  const int32_t x0 = l.pieceLeft - 1, y0 = l.pieceTop - 1, x1 = l.pieceLeft + w, y1 = l.pieceTop + h;
  // A side is horizontal or vertical: the coordinate whose ends are equal stays put while i runs
  // along the other, both corners included. A dashed side draws 4 pixels and skips 4.
  const auto side = [&](bool solid, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int32_t n = std::max(bx - ax, by - ay);
    for (int32_t i = 0; i <= n; ++i) {
      if (!solid && i % 8 >= 4) continue;
      c.Plot(ax + (bx > ax ? i : 0), ay + (by > ay ? i : 0), solid ? kOutlineColour : kSwatchBorder);
    }
  };
  side(t.edgeTop, x0, y0, x1, y0);
  side(t.edgeBottom, x0, y1, x1, y1);
  side(t.edgeLeft, x0, y0, x0, y1);
  side(t.edgeRight, x1, y0, x1, y1);
}

// Whole millimetres without a decimal, others with one.
std::string Millimetres(double mm) {
  // Rounding to tenths comes first, so 9.96 reads "10" rather than "10.0", and 12.34 reads "12.3".
  const double tenths = std::round(mm * 10) / 10;
  return Format(std::fabs(tenths - std::round(tenths)) < 1e-9 ? "%.0f" : "%.1f", tenths);
}

void DrawSwatch(Canvas& c, const LegendEntry& e, int32_t x, int32_t y, int32_t s) {
  switch (e.kind) {
    case LegendKind::Fill:
      c.Fill(x, y, x + s, y + s, e.colour);
      c.Frame(x - 1, y - 1, x + s + 1, y + s + 1, kSwatchBorder);
      break;
    case LegendKind::Ramp:
      for (int32_t i = 0; i < s; ++i) {
        // Grey runs from 0 at the left to 255 at the right; the max avoids a division by zero for
        // a swatch one pixel wide.
        const uint8_t g = static_cast<uint8_t>(i * 255 / std::max(1, s - 1));
        c.Fill(x + i, y, x + i + 1, y + s, Rgb{g, g, g});
      }
      c.Frame(x - 1, y - 1, x + s + 1, y + s + 1, kSwatchBorder);
      break;
    case LegendKind::Line:
      c.Fill(x, y + s / 2 - 1, x + s, y + s / 2 + 1, e.colour);
      break;
    case LegendKind::Dashed:
      for (int32_t i = 0; i < s; ++i)
        if (i % 7 < 4) c.Fill(x + i, y + s / 2 - 1, x + i + 1, y + s / 2 + 1, e.colour);
      break;
    case LegendKind::Ring: {
      // For s = 13 the radius is 5.5 around the centre 6, so pixels between 4.5 and 6.5 away are
      // plotted and the ring stays inside the swatch.
      const double r = s / 2.0 - 1;
      for (int32_t dy = 0; dy < s; ++dy)
        for (int32_t dx = 0; dx < s; ++dx) {
          const double d = std::hypot(dx - (s - 1) / 2.0, dy - (s - 1) / 2.0);
          if (std::abs(d - r) < 1.0) c.Plot(x + dx, y + dy, e.colour);
        }
      break;
    }
  }
}

// The parts are joined with " · " because Wrap can break a line only there.
std::string PowerText(const FrameText& t) {
  const JobHeader& h = t.header;
  const VectorSetup& v = t.vector;
  std::string line = std::to_string(h.unitsPerInch) + " dpi";
  // For several jobs the line ends here, without the powers and speeds of the single header and
  // vector setup.
  if (t.jobs > 1) return line + " · " + std::to_string(t.jobs) + " jobs" + (t.settingsNote.empty() ? "" : " · " + t.settingsNote);
  if (h.hasRaster)
    line += " · engrave power " + std::to_string(h.rasterPower) + " % speed " + std::to_string(h.rasterSpeed) + " %";
  if (t.figures > 0) {
    // Announced cuts bring their own power and speed; the rate comes from the same field either
    // way.
    line += " · cut power " + std::to_string(v.cutsAnnounced ? v.cutPower : v.power) + " % speed " +
            std::to_string(v.cutsAnnounced ? v.cutSpeed : v.speed) + " % rate " +
            (v.AutomaticRate() ? std::string("automatic") : std::to_string(v.rate));
  }
  if (!t.settingsNote.empty()) line += " · " + t.settingsNote;
  return line;
}

std::string EstimateLine(const FrameText& t) {
  if (t.asPrint) return "as printed on paper: the standing face, mirrored back to reading direction";
  std::string line = std::to_string(t.figures) + (t.figures == 1 ? " cut" : " cuts");
  if (t.jobs > 1) line += " in " + std::to_string(t.jobs) + " jobs";
  if (t.estimate) {
    const Estimate& e = *t.estimate;
    // The cut count built above moves behind the estimate. Without an estimate it stands alone at
    // the start of the line.
    line = "estimate " + DurationText(e.seconds) + ": engraving " + DurationText(e.rasterSeconds) + ", cutting " +
           DurationText(e.vectorSeconds) + ", focus and start-up " + DurationText(e.setupSeconds) + " · " + line;
  }
  if (t.marks > 0) line += " · " + std::to_string(t.marks) + " too fine to stand";
  return line;
}

}  // namespace

// Returns the smallest of 1, 2, 5, 10, 20, 50 and so on, in millimetres, that covers at least
// `pixels` pixels. At 0.5 pixels per millimetre and 4 pixels, 5 mm gives only 2.5, so the step is
// 10 mm. The limit on the decade ends the search when pixelsPerMm is zero or negative.
double ScaleStep(double pixelsPerMm, double pixels) {
  for (double decade = 1;; decade *= 10) {
    for (double m : {1.0, 2.0, 5.0})
      if (m * decade * pixelsPerMm >= pixels || decade > 1e6) return m * decade;
  }
}

// ChooseShownArea snaps the shown part to this same step, so a change here moves the edges of that
// part as well as the ticks.
double TickStep(double pixelsPerMm) { return ScaleStep(pixelsPerMm, 4); }

// Lines wider than `width` broken after a " · " where one is.
std::vector<std::string> Wrap(TextPainter& text, const std::vector<std::string>& lines, int32_t width) {
  static const std::string kSeparator = " · ";
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string current;
    size_t start = 0;
    // The <= lets an empty line through once, so it still yields one line of output.
    while (start <= line.size()) {
      size_t next = line.find(kSeparator, start);
      const std::string piece = line.substr(start, next == std::string::npos ? std::string::npos : next - start);
      const std::string joined = current.empty() ? piece : current + kSeparator + piece;
      // A piece too wide by itself is kept whole on its own line. The separator at a break is
      // dropped.
      if (!current.empty() && text.Width(joined) > width) {
        out.push_back(current);
        current = piece;
      } else {
        current = joined;
      }
      if (next == std::string::npos) break;
      start = next + kSeparator.size();
    }
    out.push_back(current);
  }
  return out;
}

Canvas FramePiece(const Canvas& piece, const FrameText& t) {
  const std::vector<LegendEntry> legend = PreviewLegend(t.asPrint, t.marks > 0);
  // The title line count is not known yet; only the font size and the width of this layout are
  // used.
  const PreviewLayout first = LayoutPreview(piece.width, piece.height, legend.size());
  TextPainter text(first.fontPixels);
  const double units = t.header.unitsPerInch;
  const double mmPerPixel = units > 0 ? 25.4 / units : 0;
  // The title gives the size of the whole piece even when only a part is drawn, so it is read from
  // the job and not from the picture.
  const int32_t pageWidth = t.header.hasRaster ? t.header.rasterWidth : t.vector.pageWidth;
  const int32_t pageHeight = t.header.hasRaster ? t.header.rasterHeight : t.vector.pageHeight;
  const std::string title = (t.name.empty() ? std::string("job") : t.name) + " · piece " +
                            Format("%.1f × %.1f mm", pageWidth * mmPerPixel, pageHeight * mmPerPixel) +
                            (t.part ? " · showing " + Millimetres(t.shownLeftMm) + "-" + Millimetres(t.shownRightMm) +
                                          " × " + Millimetres(t.shownTopMm) + "-" + Millimetres(t.shownBottomMm) +
                                          " mm of the piece"
                                    : std::string()) +
                            " · drawn " + (t.zoom > 1 ? std::to_string(t.zoom) + ":1" : "1:" + std::to_string(t.scale));
  const std::vector<std::string> lines = Wrap(text, {title, PowerText(t), EstimateLine(t)}, first.width - 2 * kMargin);
  const PreviewLayout l = LayoutPreview(piece.width, piece.height, legend.size(), lines.size());
  Canvas c;
  c.Make(l.width, l.height, kBackground);
  c.Paste(piece, l.pieceLeft, l.pieceTop);
  DrawOutline(c, l, piece.width, piece.height, t);

  const int32_t f = l.fontPixels, line = f * 3 / 2;
  for (size_t i = 0; i < lines.size(); ++i)
    text.Draw(c, kMargin, kMargin + static_cast<int32_t>(i) * line + f, lines[i], kTextColour);

  DrawScales(c, text, l, piece.width, piece.height, t);

  // Entries fill a row from left to right before the next: entry 3 lands in the second column of
  // the second row.
  for (size_t i = 0; i < legend.size(); ++i) {
    const int32_t x = l.legendLeft + static_cast<int32_t>(i % 2) * l.legendColumn;
    const int32_t y = l.legendTop + static_cast<int32_t>(i / 2) * l.legendRow;
    DrawSwatch(c, legend[i], x, y, l.swatch);
    text.Draw(c, x + l.swatch + 8, y + f - f / 6, legend[i].text, kTextColour);
  }
  return c;
}

}  // namespace preview
}  // namespace stamp::jobs
