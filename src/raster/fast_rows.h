// Band rows as image bits and as horizontal distances, for the fast band consumer.
#pragma once
#include <cstdint>

namespace stamp::fast {

// 64-bit words of image bits for a band row: bit 63 of word w is pixel 64 w, a set bit an image
// (black) pixel. Bits of pixels at and past width are clear, whatever the padding holds. words
// has room for (width + 63) / 64 words. Returns true when the row holds an image pixel.
bool LoadImageBits(const uint8_t* row, int32_t rowBytes, int32_t width, uint64_t* words);

// The first pixel at or after from whose bit is set (image) or clear (background), or width.
int32_t NextImage(const uint64_t* words, int32_t width, int32_t from);
int32_t NextBackground(const uint64_t* words, int32_t width, int32_t from);

// The distance ramps RowDistances copies from, for one cap.
constexpr int32_t kFallTop = 104;   // the largest distance fall starts from (cap + 32 at least)
struct RowTables {
  explicit RowTables(uint8_t cap = 1);
  uint8_t rise[160];                // min(t + 1, cap)
  uint8_t fall[kFallTop + 32];      // clamp(kFallTop - i, 0, cap)
  uint8_t capRow[32];
  uint8_t zeroRow[32];
};

// Horizontal distance of every pixel of the row to the nearest image pixel of the same row,
// capped at the tables' cap (1 .. 72): 0 on image pixels. Writes up to 31 bytes past the row
// and sets the 32 bytes after it to the cap (h needs that much margin).
void RowDistances(const uint64_t* words, int32_t width, const RowTables& tables, uint8_t* h);

}  // namespace stamp::fast
