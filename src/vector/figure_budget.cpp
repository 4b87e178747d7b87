// The host's memory handles a page's figures take. Every figure is a block of its own (its
// PathRecord), a two-point vertical line a second one (its SegmentLink) while it waits, and the
// points fill PointBlocks of kPointsPerBlock each. Handles are 16-bit: the host has 65535, and
// the job needs some beside the figures (band, RowRing rows, previous row, fence table, scratch
// points, the host's own objects), kept back here.
#include <string>

#include "vector/vector.h"

namespace stamp {

uint64_t HandlesForFigures(uint64_t figures, uint64_t points, uint64_t verticals) {
  return figures + verticals + (points + kPointsPerBlock - 1) / kPointsPerBlock + 1;
}

std::string FigureHandleError(uint64_t figures, uint64_t points, uint64_t verticals) {
  const uint64_t needed = HandlesForFigures(figures, points, verticals);
  const uint64_t room = kHostHandles - kHandlesBesideFigures;
  if (needed <= room) return {};
  return std::to_string(figures) + " cut figures need " + std::to_string(needed) +
         " memory handles, more than the " + std::to_string(room) +
         " a page can have (the host's handles are 16-bit: " + std::to_string(kHostHandles) +
         " in all); split the cuts over several pages";
}

}  // namespace stamp
