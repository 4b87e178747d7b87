// OUTPUT's scratch point buffer: a moveable block that only grows, from the first call that needs
// it until ENDDOC (or DISABLE, when no ENDDOC came).
//
// The capacity grows only once the re-allocation has succeeded: a failed growth leaves the old
// buffer and its capacity as they were, so no later call is handed fewer points than it asks for.
#include "vector/vector_internal.h"

namespace stamp {

constexpr uint16_t kFirstScratchPoints = 128;

host::POINT* GetScratchPoints(DeviceRecord* device, int32_t count) {
  if (device == nullptr || count < 0 || count > 0x7FFF) return nullptr;
  ScratchPoints& s = device->scratch;
  if (s.handle == 0) {
    s.handle = host::GlobalAlloc(host::GMEM_MOVEABLE | host::GMEM_ZEROINIT,
                                 uint32_t(kFirstScratchPoints) * sizeof(host::POINT));
    if (s.handle == 0) return nullptr;
    s.data = static_cast<host::POINT*>(host::GlobalLock(s.handle));
    if (s.data == nullptr) {
      host::GlobalFree(s.handle);
      s.handle = 0;
      return nullptr;
    }
    s.capacity = kFirstScratchPoints;
  }
  if (uint32_t(count) > s.capacity) {
    host::GlobalUnlock(s.handle);
    host::HANDLE16 grown = host::GlobalReAlloc(s.handle, uint32_t(count) * sizeof(host::POINT),
                                               host::GMEM_MOVEABLE | host::GMEM_ZEROINIT);
    if (grown != 0) {
      s.handle = grown;
      s.capacity = uint16_t(count);
    }
    s.data = static_cast<host::POINT*>(host::GlobalLock(s.handle));
    if (s.data == nullptr) {
      host::GlobalFree(s.handle);
      s = ScratchPoints{0, 0, nullptr};
      return nullptr;
    }
    if (grown == 0) return nullptr;
  }
  return s.data;
}

void ReleaseScratchPoints(DeviceRecord* device) {
  if (device == nullptr) return;
  ScratchPoints& s = device->scratch;
  if (s.handle != 0) {
    host::GlobalUnlock(s.handle);
    host::GlobalFree(s.handle);
  }
  s = ScratchPoints{0, 0, nullptr};
}

}  // namespace stamp
