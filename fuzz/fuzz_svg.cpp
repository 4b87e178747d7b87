// Fuzz target of the SVG reader: a page read, drawn and printed on the driver.
#include "fuzz_vector_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stamp::fuzz::PrintVectorPage(stamp::pages::VectorKind::Svg, data, size);
  return 0;
}
