// Fuzz target of the local page server's request handling: the parser, its limits, the Host,
// Origin, route, method and credential checks, and the code exchange, without a socket.
#include <cstdint>

#include "fuzz_page_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  stamp::fuzz::ServePageRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
