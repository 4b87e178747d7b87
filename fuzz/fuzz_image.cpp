// Fuzz target of the image readers (PNG, BMP, JPEG by content) and of their making black and
// white for engraving, by threshold and kept grey for the dither.
#include <cstdint>
#include <string>
#include <vector>

#include "pages/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  stamp::pages::Image image;
  std::string error;
  if (!stamp::pages::ReadImage(bytes, image, error)) return 0;
  stamp::pages::ImageRule rule;
  rule.percent = size % 101;
  const host::dc::Dib engraved = stamp::pages::ToEngraving(image.dib, rule);
  std::string why;
  if (engraved && !host::dc::ValidateDib(*engraved, why)) __builtin_trap();
  return 0;
}
