// The kind of a page file, told by its first bytes; only a page script, which has no mark of its
// own, is told by its name.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

bool StartsWith(const std::vector<uint8_t>& b, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

bool EndsWithPage(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == ".page";
}

}  // namespace

PageKind DetectPageKind(const std::string& path, const std::vector<uint8_t>& head) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (head.size() >= 8 && std::memcmp(head.data(), kPng, 8) == 0) return PageKind::Png;
  if (StartsWith(head, 0, "BM")) return PageKind::Bmp;
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PageKind::Jpeg;
  if (head.size() >= 44 && Le32(head, 0) == 1 && StartsWith(head, 40, " EMF")) return PageKind::Emf;
  if (head.size() >= 4 && Le32(head, 0) == 0x9AC6CDD7u) return PageKind::Wmf;
  // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words, version 0x300/0x100.
  if (head.size() >= 6 && (Le16(head, 0) == 1 || Le16(head, 0) == 2) && Le16(head, 2) == 9 &&
      (Le16(head, 4) == 0x0300 || Le16(head, 4) == 0x0100))
    return PageKind::Wmf;
  size_t at = 0;
  if (StartsWith(head, 0, "\xEF\xBB\xBF")) at = 3;
  while (at < head.size() && std::isspace(head[at])) ++at;
  if (StartsWith(head, at, "<svg") || StartsWith(head, at, "<?xml")) return PageKind::Svg;
  if (StartsWith(head, 0, "%PDF-")) return PageKind::Pdf;
  if (EndsWithPage(path)) return PageKind::Script;
  return PageKind::Unknown;
}

const char* PageKindName(PageKind kind) {
  switch (kind) {
    case PageKind::Script: return "page script";
    case PageKind::Png: return "PNG";
    case PageKind::Bmp: return "BMP";
    case PageKind::Jpeg: return "JPEG";
    case PageKind::Emf: return "EMF";
    case PageKind::Wmf: return "WMF";
    case PageKind::Svg: return "SVG";
    case PageKind::Pdf: return "PDF";
    default: return "unknown";
  }
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error, size_t limit) {
  out.clear();
  const bool standardInput = path == "-";
  // Not blocking at open: a FIFO without a writer must not hang the program before it is refused.
  const int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    bool close;
    ~Closer() {
      if (close) ::close(fd);
    }
  } closer{fd, !standardInput};
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  // Standard input may be a pipe or a terminal; any other file must be a regular one, so that a
  // device (/dev/zero), FIFO or socket named as a page neither hangs nor grows without end.
  struct stat in{};
  const bool isInput = standardInput || (::fstat(0, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino);
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode) && !isInput) {
    error = "not a regular file (a device, FIFO or socket is not read)";
    return false;
  }
  const std::string tooLarge = "larger than " + std::to_string(limit >> 20) + " MB, the limit for a page or image file";
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
    error = tooLarge;
    return false;
  }
  if (!standardInput) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (S_ISREG(st.st_mode)) out.reserve(size_t(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot read: ") + std::strerror(errno);
      out.clear();
      return false;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > limit) {   // a file that grows, or standard input
      error = tooLarge;
      out.clear();
      return false;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  return true;
}

}  // namespace stamp::pages
