// Entry points the engraver has nothing to do for; each returns its fixed answer.
#include "driver/entry.h"

namespace stamp {

int16_t SCANLR(void*, int16_t, int16_t, host::PCOLOR, int16_t) { return -1; }

int16_t GETCHARWIDTH(void*, int16_t*, uint16_t, uint16_t, const void*, const host::DRAWMODE*,
                     const void*) {
  return 1;
}

int16_t DEVICEBITMAP(void*, int16_t, void*, void*) { return 0; }

int16_t FASTBORDER(const host::RECT*, int16_t, int16_t, uint32_t, void*, const void*,
                   const host::DRAWMODE*, const host::RECT*) {
  return 0;
}

int16_t SETATTRIBUTE(void*, int16_t, int16_t, int16_t) { return 0; }

}  // namespace stamp
