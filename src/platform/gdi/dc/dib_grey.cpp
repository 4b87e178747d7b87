// The greys of a DIB for the readers: the same decoding the context's fallbacks use.
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {

bool DibGrey(const DibData& dib, int32_t& width, int32_t& height, std::vector<uint8_t>& grey,
             std::string& error) {
  GreyImage image;
  if (!DecodeDib(dib, image, error)) return false;
  width = image.width;
  height = image.height;
  grey = std::move(image.grey);
  return true;
}

}  // namespace host::dc
