// Runs of a row of levels for segment encoding: where a flat, rising or falling run ends, found
// 32 levels a step with AVX2 where the processor has it.
#pragma once
#include <cstdint>

namespace stamp {

enum class LevelRelation : uint8_t { Flat, Rising, Falling };

inline LevelRelation RelationOf(uint8_t previous, uint8_t level) {
  if (level == previous) return LevelRelation::Flat;
  return level > previous ? LevelRelation::Rising : LevelRelation::Falling;
}

// The last column of the run that starts at start (start + 1 < x1) and whose kind is the
// relation of levels[start + 1] to levels[start]: the first column end > start whose next
// level (before x1) does not stand in that relation to it, or x1 - 1.
int32_t RunEnd(const uint8_t* levels, int32_t start, int32_t x1);

// The same with the plain loop (the vector form gives the same columns).
int32_t RunEndPortable(const uint8_t* levels, int32_t start, int32_t x1);

}  // namespace stamp
