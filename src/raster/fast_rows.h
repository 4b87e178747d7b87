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

// Horizontal distance of every pixel of the row to the nearest image pixel of the same row,
// capped at cap (1 .. 72): 0 on image pixels. rise holds 1, 2, ..., cap and fall cap, ..., 2, 1.
void RowDistances(const uint64_t* words, int32_t width, uint8_t cap, const uint8_t* rise,
                  const uint8_t* fall, uint8_t* h);

}  // namespace stamp::fast
