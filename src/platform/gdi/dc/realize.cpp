// Physical objects: each logical object a page uses is realised once through REALIZEOBJECT, into a
// fixed block of global memory the host keeps at one address until the page ends (the driver keys
// its own brushes by that address), then deleted through REALIZEOBJECT with the negative style and
// freed. Realising asks for the size first (no output object).
//
// A pen REALIZEOBJECT refuses (result 0: wider than the device takes) is remembered as refused,
// so the host draws that pen's strokes itself.
#include <cstring>

#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

template <class T>
std::string KeyOf(char kind, const T& value) {
  std::string key(1, kind);
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
  return key;
}

}  // namespace

Realizer::~Realizer() { Release(); }

const void* Realizer::Realize(int16_t style, const void* logical, const std::string& key) {
  lastFailed_ = false;
  if (auto it = blocks_.find(key); it != blocks_.end())
    return it->second.realized ? it->second.data : nullptr;
  Block block{style, 0, nullptr, false};
  const int16_t size = stamp::REALIZEOBJECT(device_, style, logical, nullptr, nullptr);
  if (size > 0) {
    block.handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, uint32_t(size));
    block.data = block.handle != 0 ? GlobalLock(block.handle) : nullptr;
    if (block.data == nullptr) {
      if (block.handle != 0) GlobalFree(block.handle);
      block.handle = 0;
      failed_ = lastFailed_ = true;
      return nullptr;   // not remembered: a later call may find memory again
    }
    block.realized = stamp::REALIZEOBJECT(device_, style, logical, block.data, nullptr) != 0;
  }
  blocks_.emplace(key, block);
  return block.realized ? block.data : nullptr;
}

const void* Realizer::Pen(const LOGPEN& pen) { return Realize(OBJ_PEN, &pen, KeyOf('P', pen)); }

const void* Realizer::Brush(const BrushObject& brush) {
  // A pattern brush is its bitmap: the pointer is part of the key.
  return Realize(OBJ_BRUSH, &brush.logical, KeyOf('B', brush.logical));
}

const void* Realizer::Font(const LOGFONT& font) { return Realize(OBJ_FONT, &font, KeyOf('F', font)); }

PCOLOR Realizer::Colour(COLORREF colour) {
  colour &= 0x00FFFFFF;
  if (auto it = colours_.find(colour); it != colours_.end()) return it->second;
  PCOLOR phys = 0;
  stamp::COLORINFO(device_, colour, &phys);
  colours_.emplace(colour, phys);
  return phys;
}

void Realizer::Release() {
  for (auto& [key, block] : blocks_) {
    if (block.data != nullptr) {
      if (block.realized) stamp::REALIZEOBJECT(device_, int16_t(-block.style), block.data, nullptr, nullptr);
      GlobalUnlock(block.handle);
      GlobalFree(block.handle);
    }
  }
  blocks_.clear();
  colours_.clear();
}

}  // namespace host::dc
