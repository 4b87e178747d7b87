/*
 * Rectangle arithmetic in which right and bottom are exclusive edges, so a rectangle without
 * positive width and height counts as empty.
 */
#include <algorithm>

#include "host/user.h"

namespace host {

bool IsRectEmpty(const RECT* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }

bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  // Built in a local, so out may be a or b. Spans 0-10 and 10-20 give left 10, right 10: empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

void OffsetRect(RECT* r, int16_t dx, int16_t dy) {
  // Coordinates are 16-bit and wrap as the host's do.
  r->left = int16_t(r->left + dx);
  r->right = int16_t(r->right + dx);
  r->top = int16_t(r->top + dy);
  r->bottom = int16_t(r->bottom + dy);
}

}  // namespace host
