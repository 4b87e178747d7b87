// Fuzz target of the WMF reader: a page read, drawn and printed on the driver.
#include "fuzz_vector_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stamp::fuzz::PrintVectorPage(stamp::pages::VectorKind::Wmf, data, size);
  return 0;
}
