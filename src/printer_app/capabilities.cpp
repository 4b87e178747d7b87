// What a printer advertises, from the driver's own tables: the paper table's sizes within the
// piece limits, the resolution table's rows, the formats the page readers and the job reader take.
#include <cups/cups.h>

#include <algorithm>

#include "driver/driver.h"
#include "printer_app/printer_app.h"

namespace stamp::printer_app {

std::string MediaNameForSize(int32_t width, int32_t length) {
  // pwgMediaForSize matches the standard sizes within a small tolerance and otherwise names a
  // custom size; it keeps the result in a per-thread buffer.
  if (pwg_media_t* media = pwgMediaForSize(width, length); media != nullptr && media->pwg != nullptr)
    return media->pwg;
  char name[128];
  pwgFormatSizeName(name, sizeof name, "custom", nullptr, width, length, "mm");
  return name;
}

std::vector<MediaSize> PaperMediaSizes() {
  std::vector<MediaSize> sizes;
  for (const PaperEntry& paper : PaperTable) {
    // The table holds tenths of a millimetre, long side first; media are named portrait.
    const int32_t a = int32_t(paper.x) * 10, b = int32_t(paper.y) * 10;
    const int32_t width = std::min(a, b), length = std::max(a, b);
    // Turned either way, a size must fit the largest piece.
    const bool fits = (width <= kMaxPieceWidth && length <= kMaxPieceLength) ||
                      (length <= kMaxPieceWidth && width <= kMaxPieceLength);
    if (!fits || width < kMinPieceSide) continue;
    MediaSize size{MediaNameForSize(width, length), width, length};
    if (pwg_media_t* media = pwgMediaForPWG(size.name.c_str()); media != nullptr) {
      // The standard size's exact dimensions, not the table's truncated ones.
      size.width = media->width;
      size.length = media->length;
    }
    const bool seen = std::any_of(sizes.begin(), sizes.end(),
                                  [&](const MediaSize& s) { return s.name == size.name; });
    if (!seen) sizes.push_back(size);
  }
  return sizes;
}

std::vector<int> NominalResolutions() {
  std::vector<int> dpi;
  for (const ResolutionEntry& row : kResolutions) dpi.push_back(row.nominal);
  return dpi;
}

std::vector<int> IppResolutions() {
  static_assert(kResolutionCount >= 4);
  // First, last and the rows a third and two thirds of the way.
  const int last = kResolutionCount - 1;
  return {kResolutions[0].nominal, kResolutions[last / 3].nominal,
          kResolutions[2 * last / 3].nominal, kResolutions[last].nominal};
}

int16_t CodeForNominalDpi(int dpi) {
  for (const ResolutionEntry& row : kResolutions)
    if (row.nominal == dpi) return row.code;
  return 0;
}

std::vector<const char*> DocumentFormats() {
  return {"application/pdf", "image/jpeg", "image/png", "image/svg+xml", kJobFormat,
          "application/octet-stream"};
}

}  // namespace stamp::printer_app
