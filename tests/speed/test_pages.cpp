#include "speed/test_pages.h"

#include <algorithm>
#include <cmath>

namespace stamp::speedtest {
namespace {

int32_t Uniform(std::mt19937& random, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(random);
}

void FillRect(Page& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, page.height); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, page.width); ++x) page.SetBlack(x, y);
}

void Ring(Page& page, int32_t cx, int32_t cy, int32_t r, int32_t thickness) {
  for (int32_t y = cy - r; y <= cy + r; ++y)
    for (int32_t x = cx - r; x <= cx + r; ++x) {
      const double d = std::hypot(double(x - cx), double(y - cy));
      if (d <= r && d > r - thickness) page.SetBlack(x, y);
    }
}

void Stroke(Page& page, double x0, double y0, double x1, double y1, double width) {
  const double length = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
  for (double t = 0; t <= length; t += 0.5) {
    const double x = x0 + (x1 - x0) * t / length;
    const double y = y0 + (y1 - y0) * t / length;
    FillRect(page, int32_t(std::floor(x - width / 2)), int32_t(std::floor(y - width / 2)),
             int32_t(std::floor(x + width / 2)) + 1, int32_t(std::floor(y + width / 2)) + 1);
  }
}

void Text(Page& page, std::mt19937& random) {
  const int32_t glyph = Uniform(random, 4, 24);
  for (int32_t top = Uniform(random, -2, glyph); top < page.height; top += glyph + Uniform(random, 2, glyph)) {
    for (int32_t left = Uniform(random, -2, glyph); left < page.width;
         left += glyph * 2 / 3 + Uniform(random, 1, glyph / 2 + 1)) {
      const int32_t stroke = Uniform(random, 1, std::max(1, glyph / 4));
      switch (Uniform(random, 0, 4)) {
        case 0:   // a bar
          FillRect(page, left, top, left + stroke, top + glyph);
          break;
        case 1:   // a ring
          Ring(page, left + glyph / 3, top + glyph / 2, glyph / 3, stroke);
          break;
        case 2:   // a bar with a foot
          FillRect(page, left, top, left + stroke, top + glyph);
          FillRect(page, left, top + glyph - stroke, left + glyph / 2, top + glyph);
          break;
        case 3:   // a slanted stroke
          Stroke(page, left, top + glyph, left + glyph / 2, top, stroke);
          break;
        default:   // a dot
          FillRect(page, left, top + glyph - stroke, left + stroke, top + glyph);
          break;
      }
    }
  }
}

void Diagonals(Page& page, std::mt19937& random) {
  const int32_t count = Uniform(random, 2, 12);
  for (int32_t n = 0; n < count; ++n) {
    const double angle = std::uniform_real_distribution<double>(0, 3.14159265)(random);
    const double cx = Uniform(random, 0, page.width), cy = Uniform(random, 0, page.height);
    const double reach = page.width + page.height;
    Stroke(page, cx - reach * std::cos(angle), cy - reach * std::sin(angle),
           cx + reach * std::cos(angle), cy + reach * std::sin(angle), Uniform(random, 1, 4));
  }
}

void Edges(Page& page, std::mt19937& random) {
  const int32_t w = page.width, h = page.height;
  for (int32_t x = 0; x < w; x += Uniform(random, 1, 9)) page.SetBlack(x, 0);
  for (int32_t x = 0; x < w; x += Uniform(random, 1, 9)) page.SetBlack(x, h - 1);
  for (int32_t y = 0; y < h; y += Uniform(random, 1, 9)) page.SetBlack(0, y);
  for (int32_t y = 0; y < h; y += Uniform(random, 1, 9)) page.SetBlack(w - 1, y);
  page.SetBlack(0, 0);
  page.SetBlack(w - 1, 0);
  page.SetBlack(0, h - 1);
  page.SetBlack(w - 1, h - 1);
  FillRect(page, w - 3, h / 2, w, h / 2 + 3);
}

}  // namespace

std::string KindName(PageKind kind) {
  switch (kind) {
    case PageKind::kNoise: return "noise";
    case PageKind::kText: return "text";
    case PageKind::kDiagonals: return "diagonals";
    case PageKind::kSinglePixels: return "single pixels";
    case PageKind::kFullBlack: return "full black";
    case PageKind::kFullWhite: return "full white";
    case PageKind::kEdges: return "edges";
  }
  return "?";
}

Page MakePage(PageKind kind, int32_t width, int32_t height, std::mt19937& random) {
  Page page = BlankPage(width, height);
  switch (kind) {
    case PageKind::kNoise: {
      const double density = std::uniform_real_distribution<double>(0.001, 0.3)(random);
      std::bernoulli_distribution black(density);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          if (black(random)) page.SetBlack(x, y);
      break;
    }
    case PageKind::kText: Text(page, random); break;
    case PageKind::kDiagonals: Diagonals(page, random); break;
    case PageKind::kSinglePixels: {
      const int32_t count = Uniform(random, 1, 5);
      for (int32_t n = 0; n < count; ++n)
        page.SetBlack(Uniform(random, 0, width - 1), Uniform(random, 0, height - 1));
      break;
    }
    case PageKind::kFullBlack: FillRect(page, 0, 0, width, height); break;
    case PageKind::kFullWhite: break;
    case PageKind::kEdges: Edges(page, random); break;
  }
  // Padding past the width: black bits that are not pixels.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = width; x < page.rowBytes * 8; ++x)
      if (Uniform(random, 0, 1) == 1) page.Row(y)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  return page;
}

}  // namespace stamp::speedtest
