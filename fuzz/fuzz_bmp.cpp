// Fuzz target of the BMP reader: a picture read and printed on the driver.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stamp::fuzz::PrintImage(false, data, size);
  return 0;
}
