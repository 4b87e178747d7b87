// Fuzz target of the PDF reader: the page the input's length chooses (1 to 3) rendered into SVG,
// and the SVG read, drawn and printed on the driver as the other pages are.
#include "fuzz_vector_page.h"
#include "pages/pdf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > stamp::fuzz::kMaxInput) return 0;
  std::vector<uint8_t> svg;
  int pages = 0;
  std::string error;
  if (!stamp::pages::PdfPageToSvg(std::vector<uint8_t>(data, data + size), int(size % 3) + 1, svg, pages, error))
    return 0;
  stamp::fuzz::PrintVectorBytes(stamp::pages::VectorKind::Svg, std::move(svg));
  return 0;
}
