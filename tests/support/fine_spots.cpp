#include "support/fine_spots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace stamp::test {

void ExpectSameSpots(const std::vector<jobs::FineSpot>& got, const std::vector<jobs::FineSpot>& want) {
  EXPECT_EQ(got.size(), want.size());
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << i;
    EXPECT_EQ(got[i].pixels, want[i].pixels) << i;
    EXPECT_EQ(std::tie(got[i].left, got[i].top, got[i].right, got[i].bottom),
              std::tie(want[i].left, want[i].top, want[i].right, want[i].bottom))
        << i;
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
}

}  // namespace stamp::test
