// HP-GL/2 cutting moves at the end of the job.
//
//   ESC*rC  ESC&y050R  ESC%1B  IN;YP050;ZS050;  IP0,0,W,H;SC;SP1;PA;     set-up (always)
//   YP050;ZS050;  PU5,5;PD 50,5 ,50,40 ,5,40 ,5,5  PU60,5;PD 90,5        figures, inner first
//
// Every command group and every coordinate pair is one spooler write, formatted and handed over at
// once: the spooler does the buffering. lastPoint is the point written last: a figure that starts
// where the one before it ended continues the pen-down move, and a repeated point is not written.
// penJustDown is 1 right after "PD", when the next pair needs no leading comma.
#include "host/spool.h"
#include "host/user.h"
#include "vector/vector_internal.h"

namespace stamp {
namespace {

template <typename... Args>
void Write(const DeviceRecord* device, const char* format, Args... args) {
  char text[host::kFormatBufferSize];
  int length = host::FormatPrint(text, format, args...);
  host::WriteSpool(device->spoolJob, text, uint32_t(length));
}

}  // namespace

void WriteVectorSetup(DeviceRecord* device) {
  if (device == nullptr) return;
  if (device->JobType != 1) Write(device, "\033*rC");
  Write(device, "\033&y%03dR", int(device->AutoRate != 0 ? 999 : device->VectorRate));
  Write(device, "\033%%1B");
  Write(device, "%s%s%s%03d%s%s%03d%s", "IN", ";", "YP", int(device->VectorPower), ";", "ZS",
        int(device->VectorSpeed), ";");
  Write(device, "%s%d,%d,%d,%d%s%s%s%s%s%s%s", "IP", 0, 0, int(device->pixelsAcross),
        int(device->pixelsDown), ";", "SC", ";", "SP1", ";", "PA", ";");
}

int32_t WriteFigurePoints(PathRecord* record, int /*depth*/, void* context) {
  auto* device = static_cast<DeviceRecord*>(context);
  if (device == nullptr || record == nullptr || record->parent == nullptr ||
      record->firstBlock == nullptr || record->pointCount == 0)
    return 0;
  PathStore* store = &device->paths;
  PointBlock* block = record->firstBlock;
  uint32_t index = record->firstIndex;
  bool started = false;
  while (const PointBlock::Slot* next = NextStoredSlot(store, block, index)) {
    const PointBlock::Slot& slot = *next;
    bool start = (slot.x & kStartMark) != 0;
    if (start && started) break;
    host::POINT p{int16_t(slot.x & ~kStartMark), slot.y};
    if (p.x == store->lastPoint.x && p.y == store->lastPoint.y) {
      if (start) started = true;
      continue;
    }
    store->lastPoint = p;
    if (start) {
      Write(device, "%s%d,%d%s%s", "PU", int(p.x), int(p.y), ";", "PD");
      device->penJustDown = 1;
      started = true;
    } else {
      Write(device, "%s%d,%d", device->penJustDown == 1 ? "" : ",", int(p.x), int(p.y));
      device->penJustDown = 0;
    }
  }
  return 0;
}

void WriteCutPaths(DeviceRecord* device) {
  if (device == nullptr) return;
  device->penJustDown = 0;
  PathStore* store = &device->paths;
  if (store->blocks.next == nullptr || ListIsEmpty(&store->blocks)) return;
  Write(device, "%s%03d%s%s%03d%s", "YP", int(device->VectorPower), ";", "ZS",
        int(device->VectorSpeed == 0 ? 1 : device->VectorSpeed), ";");
  store->lastPoint = host::POINT{-1, -1};
  WalkPostOrder(&store->root, WriteFigurePoints, 0, device);
}

}  // namespace stamp
