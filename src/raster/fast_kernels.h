// Row kernels of the fast band consumer: whole rows of distance bytes at a time.
//
// Every distance row is a byte per pixel, capped at the delay D (72 at most), with readable
// margins: the kernels read one column left and right of [0, n) (Up3 ...) or wherever the caller
// says (Double, ZQuery). Two implementations: AVX2 (32 pixels a step) where the processor has it,
// and portable loops; both give the same bytes.
#pragma once
#include <cstdint>

namespace stamp::fast {

struct Kernels {
  // out[x] = min(h[x], 1 + min(prev[x-1], prev[x], prev[x+1])). out may be h.
  void (*up3)(uint8_t* out, const uint8_t* prev, const uint8_t* h, int32_t n);
  // v = min(h[x], 1 + min(prev[x-1 .. x+1])); h[x] = v; c[x] = min(c[x], v).
  void (*up3Min)(uint8_t* h, const uint8_t* prev, uint8_t* c, int32_t n);
  // out[x] = min(cap, 1 + min(prev[x-1 .. x+1])).
  void (*up3Empty)(uint8_t* out, const uint8_t* prev, uint8_t cap, int32_t n);
  // a[x] = min(a[x], max(h[x], floor)).
  void (*lowerCapped)(uint8_t* a, const uint8_t* h, uint8_t floor, int32_t n);
  // out[y] = min(s[y], s[y + step]) for y in [0, n), ascending; out may be s.
  void (*halve)(uint8_t* out, const uint8_t* s, int32_t step, int32_t n);
  // Two halvings in one pass, steps step and 2 step: out[y] = min(s[y], s[y + step],
  // s[y + 2 step], s[y + 3 step]) for y in [0, n), ascending; out may be s.
  void (*halveTwice)(uint8_t* out, const uint8_t* s, int32_t step, int32_t n);
  // out[x] = table[min(c[x], k + min(limit, s[x - k], s[x + k - p + 1]))]: the levels of a row
  // from its own distances c and the minima s of the block below over windows of p columns
  // (table as for levels, and every index looked up below 16 * blocks).
  void (*levelsBelow)(uint8_t* out, const uint8_t* c, const uint8_t* s, int32_t k, int32_t p, uint8_t limit,
                      const uint8_t* table, int32_t blocks, int32_t n);
  // out[x] = table[min(c[x], z[x])] (z may be null: table[c[x]]). table is non-decreasing, has
  // 16 * blocks entries (1 .. 5 blocks) and every index looked up is below that.
  void (*levels)(uint8_t* out, const uint8_t* c, const uint8_t* z, const uint8_t* table,
                 int32_t blocks, int32_t n);
  // Standing bits of n levels: bit j of bits[b] is set when levels[8 b + j] == 0. Writes the
  // (n + 7) / 8 bytes bits[0 ..] and no other; bits past n in the last byte are 0.
  void (*zeroBits)(uint8_t* bits, const uint8_t* levels, int32_t n);
};

// The kernels in use: AVX2 when the processor has it and the portable ones were not forced.
const Kernels& ActiveKernels();
// Forces the portable kernels (true) or goes back to the best available (false).
void UsePortableKernels(bool portable);
// True when the AVX2 kernels are the active ones.
bool VectorKernelsActive();

}  // namespace stamp::fast
