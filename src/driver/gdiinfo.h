// The capability block ENABLE returns (private to the driver core).
#pragma once
#include <cstdint>

#include "driver/driver.h"
#include "host/types.h"

namespace stamp {

// The template, then the job type's fields, brushes, pens, colours, the resolution's fields and
// last the sizes and resolutions in pixels.
void FillGdiInfo(host::GDIINFO* info, int16_t jobType, const PageGeometry& geometry);

}  // namespace stamp
