// The kind of a page file, told by its first bytes; only a page script, which has no mark of its
// own, is told by its name.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    default: return "unknown";
  }
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool bad = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (bad) {
    error = std::string("cannot read: ") + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace stamp::pages
