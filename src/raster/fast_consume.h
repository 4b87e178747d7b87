// The fast band consumer: the same rows, byte for byte, as the painter reference
// (ConsumeBandRowsPainter), in time independent of the shoulder width. See fast_consume.cpp.
#pragma once
#include <cstdint>

#include "driver/device_record.h"

namespace stamp {

// Same contract as ConsumeBandRowsPainter: consumes page rows first .. first + count - 1 (bitmap
// rows stride bytes apart from rows on), wipes them, keeps PreviousRow, sets outputRow and emits
// each row D rows after it was consumed.
void ConsumeBandRowsFast(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                         int32_t stride);

// Called by FlushRowRing before it emits the rows still waiting: when the fast consumer holds
// this job's waiting rows as distances, their levels are written into their RowRing rows, as
// the painter would have left them, and the consumer lets go of the job. Nothing otherwise.
void FinishPendingRows(DeviceRecord* device);

// Test and benchmark support: jobs the fast consumer keeps state for (0 once every job it
// consumed has reached FlushRowRing or was taken over).
int32_t FastConsumerJobCount();

}  // namespace stamp
