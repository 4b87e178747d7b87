// The escapes of CONTROL that run a job (private to the driver core). Each takes the caller's
// input and output blocks, either of which may be absent, and returns the escape's result.
#pragma once
#include <cstdint>

#include "driver/device_record.h"

namespace stamp {

int16_t NewFrame(DeviceRecord* device, const void* input, void* output);
int16_t AbortDoc(DeviceRecord* device, const void* input, void* output);
int16_t StartDoc(DeviceRecord* device, const void* input, void* output);
int16_t EndDoc(DeviceRecord* device, const void* input, void* output);
// device may be a host memory bitmap here: NEXTBAND answers 1 for it and does nothing.
int16_t NextBand(DeviceRecord* device, const void* input, void* output);

}  // namespace stamp
