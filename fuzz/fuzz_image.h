// What the PNG and BMP fuzz targets do with an input: the picture read and, when it reads,
// printed as `stamp print` prints a picture, centred on the fuzzers' small piece. A PNG's chunk
// checksums are made right first. A picture whose
// header claims more than kMaxFuzzPixels is only checked, not decoded: the readers' own limits
// are far larger than a fuzzer's memory can afford at thousands of runs a second.
#pragma once
#include <array>

#include "fuzz_vector_page.h"
#include "pages/pages.h"

namespace stamp::fuzz {

constexpr uint64_t kMaxFuzzPixels = 1 << 20;

inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// The pixels the header claims (PNG: IHDR; BMP: the info header's width and height).
inline uint64_t ClaimedPixels(bool png, const uint8_t* data, size_t size) {
  if (png) return size >= 24 ? uint64_t(Be32(data + 16)) * Be32(data + 20) : 0;
  if (size < 26) return 0;
  if (Le32(data + 14) == 12) return uint64_t(data[18] | data[19] << 8) * uint64_t(data[20] | data[21] << 8);
  const int64_t w = Le32(data + 18), h = Le32(data + 22);
  return uint64_t(w < 0 ? -w : w) * uint64_t(h < 0 ? -h : h);
}

// Every chunk's CRC made right, so that mutations reach what the chunks hold instead of ending
// at the first checksum.
inline void FixPngCrcs(std::vector<uint8_t>& b) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length = Be32(&b[at]);
    if (length > b.size() - at - 12) break;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = at + 4; i < at + 8 + length; ++i) c = table[(c ^ b[i]) & 0xFF] ^ (c >> 8);
    c ^= 0xFFFFFFFFu;
    const size_t crc = at + 8 + length;
    for (int k = 0; k < 4; ++k) b[crc + size_t(k)] = uint8_t(c >> (24 - 8 * k));
    at = crc + 4;
  }
}

inline void PrintImage(bool png, const uint8_t* data, size_t size) {
  if (size > kMaxInput) return;
  std::vector<uint8_t> bytes(data, data + size);
  if (png) FixPngCrcs(bytes);
  pages::Image image;
  std::string error;
  if (ClaimedPixels(png, data, size) > kMaxFuzzPixels) return;
  if (!(png ? pages::ReadPng(bytes, image, error) : pages::ReadBmp(bytes, image, error))) return;
  PrintOn([&](host::dc::DeviceContext& dc) { pages::DrawImagePage(dc, image); });
}

}  // namespace stamp::fuzz
