// Raster operations on one-bit pixels.
//
// Binary operations (Rop2 1..16) combine a pen or pattern value P with the destination D. Code
// r's truth table is r - 1 read as four bits, bit (2 P + D) the result, so for a fixed P the
// operation is D' = (D & a) ^ x with x = f(P, 0) and a = f(P, 0) ^ f(P, 1). A whole pattern
// byte therefore folds into one and-byte and one xor-byte per row, worked out once per drawing.
//
// Ternary operations (the index byte of a 32-bit raster operation code) are evaluated bitwise:
// bit k of the index is the result for P = bit 2 of k, S = bit 1, D = bit 0, and the result is
// the union of the minterms whose bit is set (or the complement of the union of those that are
// clear, whichever has fewer, so no operation costs more than four terms), a whole word at once. Which operands an index depends on follows from
// comparing its truth table with itself shifted along that operand.
#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {

bool ValidRop2(int rop2) { return rop2 >= R2_BLACK && rop2 <= R2_WHITE; }

int Rop2Pixel(int rop2, int p, int d) { return ((rop2 - 1) >> ((p & 1) * 2 + (d & 1))) & 1; }

Paint MakePaint(const uint8_t colour[8], const uint8_t mask[8], int rop2) {
  const int f00 = Rop2Pixel(rop2, 0, 0), f01 = Rop2Pixel(rop2, 0, 1);
  const int f10 = Rop2Pixel(rop2, 1, 0), f11 = Rop2Pixel(rop2, 1, 1);
  const uint8_t and0 = (f00 ^ f01) ? 0xFF : 0x00, xor0 = f00 ? 0xFF : 0x00;
  const uint8_t and1 = (f10 ^ f11) ? 0xFF : 0x00, xor1 = f10 ? 0xFF : 0x00;
  Paint paint;
  for (int r = 0; r < 8; ++r) {
    const uint8_t c = colour[r], m = mask[r];
    const uint8_t a = uint8_t((c & and1) | (~c & and0));
    const uint8_t x = uint8_t((c & xor1) | (~c & xor0));
    paint.andBits[r] = uint8_t(a | ~m);
    paint.xorBits[r] = uint8_t(x & m);
  }
  return paint;
}

Paint MakeSolidPaint(int mono, int rop2) {
  uint8_t colour[8], mask[8];
  for (int r = 0; r < 8; ++r) {
    colour[r] = mono ? 0xFF : 0x00;
    mask[r] = 0xFF;
  }
  return MakePaint(colour, mask, rop2);
}

Rop3Terms MakeRop3Terms(uint8_t index) {
  Rop3Terms t;
  int ones = 0;
  for (int k = 0; k < 8; ++k) ones += (index >> k) & 1;
  t.invert = ones > 4;
  const uint8_t table = t.invert ? uint8_t(~index) : index;
  for (int k = 0; k < 8; ++k)
    if ((table >> k) & 1) t.k[t.count++] = uint8_t(k);
  return t;
}

bool Rop3UsesSource(uint8_t ropIndex) { return ((ropIndex >> 2) ^ ropIndex) & 0x33; }
bool Rop3UsesPattern(uint8_t ropIndex) { return ((ropIndex >> 4) ^ ropIndex) & 0x0F; }

}  // namespace host::dib
