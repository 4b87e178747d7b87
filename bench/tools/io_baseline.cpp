// Yardsticks for the whole-program benchmark: a memcpy of N bytes, and N bytes written to a file
// the way the spooler finishes a file job (written, synced, renamed onto the target).
//
//   stamp_io_baseline memcpy N          prints "seconds S" (best of five)
//   stamp_io_baseline write N PATH      prints "seconds S"
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s memcpy N | write N PATH\n", argv[0]);
    return 2;
  }
  const size_t n = std::strtoull(argv[2], nullptr, 10);
  std::vector<uint8_t> from(n, 50), to(n, 0);
  const std::string mode = argv[1];
  if (mode == "memcpy") {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
      const double start = Now();
      std::memcpy(to.data(), from.data(), n);
      best = std::min(best, Now() - start);
      if (to[n / 2] != 50) return 1;
    }
    std::printf("seconds %.6f\n", best);
    return 0;
  }
  if (mode == "write" && argc == 4) {
    const std::string path = argv[3];
    const std::string partial = path + ".partial";
    const double start = Now();
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    // Chunks of 256 KiB, as the spooler hands them on.
    for (size_t at = 0; at < n;) {
      const size_t chunk = std::min<size_t>(n - at, 256 * 1024);
      const ssize_t written = ::write(fd, from.data() + at, chunk);
      if (written <= 0) return 1;
      at += size_t(written);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(partial.c_str(), path.c_str()) != 0)
      return 1;
    std::printf("seconds %.6f\n", Now() - start);
    return 0;
  }
  std::fprintf(stderr, "usage: %s memcpy N | write N PATH\n", argv[0]);
  return 2;
}
