// The finder's spots compared field by field: the same spots in the same order.
#pragma once
#include <vector>

#include "jobs/jobs.h"

namespace stamp::test {

void ExpectSameSpots(const std::vector<jobs::FineSpot>& got, const std::vector<jobs::FineSpot>& want);

}  // namespace stamp::test
