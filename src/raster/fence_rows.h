// Fence spans row after row, from the edges that cross the row, kept in column order.
#pragma once
#include <cstdint>

#include "driver/device_record.h"
#include "raster/raster.h"

namespace stamp {

// The same answer as FenceRowSpans(device->fence, y, width, spans, capacity), for the rows of one
// job offered in increasing order (any other order is answered too, only without the savings):
// the edges are taken up and dropped as the rows pass their ends, and the crossings of the edges
// in use keep their column order from row to row unless edges cross.
int32_t FenceRowSpansInOrder(const DeviceRecord* device, int32_t y, int32_t width, RowSpan* spans,
                             int32_t capacity);

}  // namespace stamp
