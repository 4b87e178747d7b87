// Small helpers for the vector tests: a bare device record with its path store, drawing calls in
// page pixels, readers of the store, and a spool job whose writes are recorded one by one.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver/device_record.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "host/types.h"
#include "platform/kernel/test_hooks.h"
#include "vector/vector.h"

namespace stamp::test {

// A device record as ENABLE leaves it for the vector paths: signature, an empty store, one band.
// Without band memory: the capture paths never draw.
struct BareDevice {
  std::unique_ptr<DeviceRecord> record = std::make_unique<DeviceRecord>();
  explicit BareDevice(int16_t jobType = 2, host::RECT band = {0, 0, 600, 480}) {
    std::memset(record.get(), 0, sizeof(DeviceRecord));
    record->signature = kDeviceSignature;
    record->JobType = jobType;
    record->pixelsAcross = 600;
    record->pixelsDown = 480;
    record->bandRect = band;
    record->bandRows = band.bottom - band.top;
    record->VectorPower = 50;
    record->VectorSpeed = 50;
    record->VectorRate = 50;
    InitPathStore(&record->paths);
  }
  ~BareDevice() { Release(); }
  void Release() {
    ReleasePathStore(record.get());
    ReleaseFence(record.get());
    ReleaseScratchPoints(record.get());
  }
  DeviceRecord* operator->() { return record.get(); }
  DeviceRecord* get() { return record.get(); }
  PathStore* store() { return &record->paths; }
  PathRecord* root() { return &record->paths.root; }
};

inline int16_t Polyline(DeviceRecord* device, std::vector<host::POINT> points) {
  return OUTPUT(device, host::OS_POLYLINE, int16_t(points.size()), points.data(), nullptr, nullptr,
                nullptr, nullptr);
}

inline int16_t Rectangle(DeviceRecord* device, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  host::POINT corners[2] = {{x0, y0}, {x1, y1}};
  return OUTPUT(device, host::OS_RECTANGLE, 2, corners, nullptr, nullptr, nullptr, nullptr);
}

inline std::vector<PathRecord*> Children(PathRecord* record) {
  std::vector<PathRecord*> out;
  for (ListLink* l = record->children.next; l != &record->children; l = l->next)
    out.push_back(reinterpret_cast<PathRecord*>(l));
  return out;
}

inline std::string BoxText(const PathRecord* r) {
  return std::to_string(r->minX) + "," + std::to_string(r->minY) + "," + std::to_string(r->maxX) +
         "," + std::to_string(r->maxY);
}

// The tree below a record: each child as its label, its own children in brackets after it.
template <typename Label>
std::string TreeText(PathRecord* record, Label label) {
  std::string out;
  for (PathRecord* child : Children(record)) {
    if (!out.empty()) out += " ";
    out += label(child);
    if (child->parent != record) out += "!parent";
    if (!ListIsEmpty(&child->children)) out += "[" + TreeText(child, label) + "]";
  }
  return out;
}
inline std::string TreeText(PathRecord* record) { return TreeText(record, BoxText); }

// A figure's stored points, read from the block chain up to the next start mark.
inline std::vector<host::POINT> StoredPoints(PathStore* store, const PathRecord* record) {
  std::vector<host::POINT> out;
  PointBlock* block = record->firstBlock;
  uint32_t index = record->firstIndex;
  while (block != nullptr) {
    if (index >= block->count) {
      if (block->link.next == &store->blocks) break;
      block = reinterpret_cast<PointBlock*>(block->link.next);
      index = 0;
      continue;
    }
    const PointBlock::Slot& s = block->points[index++];
    if ((s.x & kStartMark) && !out.empty()) break;
    out.push_back({int16_t(s.x & ~kStartMark), s.y});
  }
  return out;
}

inline std::string PointsText(const std::vector<host::POINT>& points) {
  std::string out;
  for (const host::POINT& p : points) {
    if (!out.empty()) out += " ";
    out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  }
  return out;
}

inline int BlockCount(PathStore* store) {
  int n = 0;
  for (ListLink* l = store->blocks.next; l != &store->blocks; l = l->next) ++n;
  return n;
}

inline int SegmentCount(PathStore* store) {
  int n = 0;
  for (ListLink* l = store->verticalSegments.next; l != &store->verticalSegments; l = l->next) ++n;
  return n;
}

// An open spool job on a temporary file whose writes are recorded one entry a call.
class RecordedJob {
 public:
  explicit RecordedJob(DeviceRecord* device);
  ~RecordedJob();
  // The writes since the job opened or since the last call.
  std::vector<std::string> Take();

 private:
  std::string dir_;
  int16_t job_ = 0;
};

// Runs fn on a thread with a small machine stack (256 KiB), where recursion one level per nested
// figure would overflow long before the depths the tests use.
void RunOnSmallStack(const std::function<void()>& fn);

inline std::string Joined(const std::vector<std::string>& writes) {
  std::string out;
  for (const std::string& w : writes) out += w;
  return out;
}

}  // namespace stamp::test
