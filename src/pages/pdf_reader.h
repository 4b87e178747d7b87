// PDF pages: one page of the document rendered by poppler, as a printer would be sent it, into an
// SVG document that the SVG reader then reads like any other.
//
//   PDF bytes ──► poppler (render for printing) ──► cairo SVG surface in points, in memory
//                                                        │
//             paths with their stroke widths and transforms, text as glyph outlines
//             (<symbol> placed by <use>), pictures as data: PNG  ──► svg_*.cpp
//
// The printing render keeps thin widths as they are (the screen render widens every stroke under
// one device unit) and writes a width of 0 as a hairline of 0.12 points, so hairlines are cut
// under the --cuts rule as an SVG's are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace stamp::pages {

// A PDF page is at most this many points on a side (200 inches, the largest page PDF describes
// without a user unit).
constexpr double kMaxPdfPagePoints = 14400;
// The SVG of one page is at most this long.
constexpr size_t kMaxPdfSvgBytes = size_t(256) << 20;

// Page `page` (from 1) of the PDF as an SVG document whose size is the page's physical size, and
// the document's page count. False with a one-line error (no prefix): not a PDF, damaged,
// encrypted, no such page, a page of no size or larger than kMaxPdfPagePoints.
bool PdfPageToSvg(const std::vector<uint8_t>& pdf, int page, std::vector<uint8_t>& svg, int& pageCount,
                  std::string& error);

}  // namespace stamp::pages
