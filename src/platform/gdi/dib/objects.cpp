// DMREALIZEOBJECT: pens, brushes and fonts realised into the caller's memory, and their deletion.
//
// Called without an output object it answers the size that memory must have. Realising writes
// one of the physical formats of dib_engine.h; deleting (a negative style) frees what the object
// holds outside that memory, which only fonts do (their FreeType size and face reference). The
// bitmap plays no part: every one-bit bitmap takes the same objects.
#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {

DrawState ReadDrawMode(const DRAWMODE* mode) {
  DrawState s;
  if (mode == nullptr) return s;
  s.rop2 = mode->Rop2;
  s.bkMode = mode->bkMode == TRANSPARENT ? TRANSPARENT : OPAQUE;
  s.bkColour = MonoOfPhysical(mode->bkColor);
  s.textColour = MonoOfPhysical(mode->TextColor);
  return s;
}

}  // namespace host::dib

namespace host {

int16_t DMREALIZEOBJECT(BITMAP* /*dest*/, int16_t style, const void* inObject, void* outObject,
                        const void* /*textXform*/) {
  using namespace dib;
  switch (style) {
    case OBJ_PEN:
      if (outObject == nullptr) return int16_t(sizeof(PhysPen));
      return RealizePen(static_cast<const LOGPEN*>(inObject), static_cast<PhysPen*>(outObject))
                 ? 1 : 0;
    case OBJ_BRUSH:
      if (outObject == nullptr) return int16_t(sizeof(PhysBrush));
      return RealizeBrush(static_cast<const LOGBRUSH*>(inObject),
                          static_cast<PhysBrush*>(outObject)) ? 1 : 0;
    case OBJ_FONT:
      if (outObject == nullptr) return int16_t(sizeof(PhysFont));
      return RealizeFont(static_cast<const LOGFONT*>(inObject), static_cast<PhysFont*>(outObject))
                 ? 1 : 0;
    case -OBJ_PEN:
    case -OBJ_BRUSH:
      return 1;   // nothing is held outside the caller's memory
    case -OBJ_FONT:
      // The object being deleted comes as the input object (as the driver passes a brush).
    {
      PhysFont font;
      if (ReadFont(inObject, font) || ReadFont(outObject, font)) DeleteFont(&font);
      return 1;
    }
    default:
      return 0;   // physical bitmaps and anything else are not realised by this engine
  }
}

}  // namespace host
