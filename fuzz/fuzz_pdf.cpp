// Fuzz target of the PDF reader: page 1 rendered into SVG, and the SVG read, drawn and printed on
// the driver as the other pages are; a document of several pages has one more page (chosen by the
// input's length) rendered too.
#include "fuzz_vector_page.h"
#include "pages/pdf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > stamp::fuzz::kMaxInput) return 0;
  const std::vector<uint8_t> pdf(data, data + size);
  std::vector<uint8_t> svg;
  int pages = 0;
  std::string error;
  if (!stamp::pages::PdfPageToSvg(pdf, 1, svg, pages, error)) return 0;
  if (pages > 1) {
    std::vector<uint8_t> other;
    stamp::pages::PdfPageToSvg(pdf, int(size % size_t(pages)) + 1, other, pages, error);
  }
  stamp::fuzz::PrintVectorBytes(stamp::pages::VectorKind::Svg, std::move(svg));
  return 0;
}
