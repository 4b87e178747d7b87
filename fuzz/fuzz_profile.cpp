// Fuzz target of the profile text model (parse, look-ups, edits, write-back): no crash, no read
// past a buffer, and the promises of profile_checks.h for every input.
#include <cstdio>
#include <cstdlib>

#include "profile_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxInput = size_t{8} << 10;   // longer texts reach no new line kinds
  if (size > kMaxInput) return -1;
  const std::string broken = stamp::fuzz::CheckProfileText(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "profile text: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
