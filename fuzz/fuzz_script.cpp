// Fuzz target of the page script: a script parsed and, when it parses, drawn and printed on the
// driver. Image lines name files of the scratch folder, which holds one small picture, logo.png.
#include <fstream>

#include "fuzz_vector_page.h"
#include "pages/pages.h"

namespace {

const std::string& ImageDir() {
  static const std::string dir = [] {
    const std::string d = stamp::fuzz::ScratchDir();
    // A 2 x 2 grey PNG: black, white / white, black.
    static const uint8_t kLogo[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x57, 0xdd, 0x52,
        0xf8, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0x0f, 0x84,
        0x00, 0x06, 0x00, 0x01, 0xff, 0x93, 0xd1, 0xe4, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
        0x44, 0xae, 0x42, 0x60, 0x82};
    std::ofstream(d + "/logo.png", std::ios::binary).write(reinterpret_cast<const char*>(kLogo), sizeof kLogo);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > stamp::fuzz::kMaxInput) return 0;
  stamp::pages::Script script;
  std::string error;
  if (!stamp::pages::ParsePageScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz.page",
                                     ImageDir(), script, error))
    return 0;
  stamp::fuzz::PrintOn([&](host::dc::DeviceContext& dc) { stamp::pages::DrawPageScript(dc, script); });
  return 0;
}
