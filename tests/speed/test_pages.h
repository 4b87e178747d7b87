// Test pages for the band consumers: seeded random and structured bitmaps.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "speed/consumer_fixture.h"

namespace stamp::speedtest {

enum class PageKind {
  kNoise,          // scattered random pixels of a random density
  kText,           // text-like blobs: bars, rings and dots of glyph size
  kDiagonals,      // strokes at shallow and steep angles, one to a few pixels wide
  kSinglePixels,   // a handful of isolated pixels
  kFullBlack,
  kFullWhite,
  kEdges,          // image on every page edge and in every corner
};
constexpr PageKind kAllKinds[] = {PageKind::kNoise,        PageKind::kText,
                                  PageKind::kDiagonals,    PageKind::kSinglePixels,
                                  PageKind::kFullBlack,    PageKind::kFullWhite,
                                  PageKind::kEdges};
std::string KindName(PageKind kind);

// A page of the kind; the padding bits past the width are set black at random (they are not
// pixels of the page and must count as background).
Page MakePage(PageKind kind, int32_t width, int32_t height, std::mt19937& random);

}  // namespace stamp::speedtest
