// Vector cutting: capture, path store, ordering, fence outline and cutting moves.
#pragma once
#include <cstdint>

#include "driver/device_record.h"

namespace stamp {

// ---- Lists and tree ----
ListLink* ListInit(ListLink* head);
bool ListIsEmpty(const ListLink* head);
ListLink* ListInsertAfter(ListLink* node, ListLink* position);
ListLink* ListUnlink(ListLink* node);
void AddChildFirst(PathRecord* parent, PathRecord* record);
void AddChildLast(PathRecord* parent, PathRecord* record);
void AddChildAfter(PathRecord* parent, PathRecord* sibling, PathRecord* record);
PathRecord* PrevSibling(PathRecord* record);
using WalkVisitor = int32_t (*)(PathRecord* record, int depth, void* context);
int32_t WalkPreOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context);
int32_t WalkPostOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context);

// ---- Store ----
void InitPathStore(PathStore* store);
int16_t NewPointBlock(PathStore* store);
int16_t StorePoint(PathStore* store, host::POINT point, bool start);
PathRecord* NewPathRecord(PathStore* store, const host::POINT* points, int16_t count);
void FreePathRecord(PathRecord* record);
SegmentLink* AddSegmentLink(PathStore* store, PathRecord* record);
void FreeSegmentLink(SegmentLink* link);
// DISABLE's release of the store: point blocks, the records of the tree, pending segments.
void ReleasePathStore(DeviceRecord* device);

// ---- Capture ----
host::POINT* GetScratchPoints(DeviceRecord* device, int32_t count);
void ReleaseScratchPoints(DeviceRecord* device);

// ---- Ordering ----
int16_t InsertFigure(PathRecord* parent, PathRecord* record);
int16_t BoxContains(const PathRecord* record, const PathRecord* other);
int16_t BoxInside(const PathRecord* record, const PathRecord* other);
int16_t KeyCompare(const PathRecord* record, const PathRecord* other);
void MergeVerticalSegments(DeviceRecord* device);

// ---- Fence ----
int16_t BuildFence(DeviceRecord* device);
// Frees the fence table (DISABLE).
void ReleaseFence(DeviceRecord* device);

// ---- Cutting moves ----
void WriteVectorSetup(DeviceRecord* device);
void WriteCutPaths(DeviceRecord* device);

}  // namespace stamp
