// Vector cutting: capture, path store, ordering, fence outline and cutting moves.
//
// Every line and rectangle that reaches OUTPUT becomes a figure of the PathStore: its points go
// into a chain of PointBlocks, a PathRecord keeps its box and where its points begin, and the
// records form a nesting tree (inner figures are cut first). The first closed figure becomes the
// fence instead of a cut. At ENDDOC the tree is written as HP-GL/2 moves.
#pragma once
#include <cstdint>
#include <string>

#include "driver/device_record.h"
#include "host/types.h"

namespace stamp {

// ---- Lists and tree ----
ListLink* ListInit(ListLink* head);
bool ListIsEmpty(const ListLink* head);
ListLink* ListInsertAfter(ListLink* node, ListLink* position);
ListLink* ListUnlink(ListLink* node);
void AddChildFirst(PathRecord* parent, PathRecord* record);
void AddChildLast(PathRecord* parent, PathRecord* record);
// A null sibling stands for the parent's children head: the record becomes the first child.
void AddChildAfter(PathRecord* parent, PathRecord* sibling, PathRecord* record);
PathRecord* PrevSibling(PathRecord* record);
using WalkVisitor = int32_t (*)(PathRecord* record, int depth, void* context);
// The walks keep their path on the heap, so nesting depth costs no machine stack. When that path
// cannot grow they stop and return kWalkNoMemory.
constexpr int32_t kWalkNoMemory = INT32_MIN;
int32_t WalkPreOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context);
int32_t WalkPostOrder(PathRecord* record, WalkVisitor visitor, int depth, void* context);

// ---- Store ----
void InitPathStore(PathStore* store);
int16_t NewPointBlock(PathStore* store);
// 1 stored; 0 a repeat of the point stored just before (nothing stored); kPointDropped when no
// block with a free slot could be had (nothing stored, lastPoint unchanged).
constexpr int16_t kPointDropped = -1;
int16_t StorePoint(PathStore* store, host::POINT point, bool start);
// The point as it is kept: x below 0 becomes 0, so that bit 15 stays free for the start mark.
host::POINT StoredPoint(host::POINT point);
PathRecord* NewPathRecord(PathStore* store, const host::POINT* points, int16_t count);
void FreePathRecord(PathRecord* record);
// Frees a record that is in no tree (a figure whose capture failed, a pending vertical segment).
void DiscardPathRecord(PathRecord* record);
SegmentLink* AddSegmentLink(PathStore* store, PathRecord* record);
void FreeSegmentLink(SegmentLink* link);
// The slot of the point stored last (null when the store holds none).
PointBlock::Slot* LastStoredSlot(PathStore* store, PointBlock** block, uint16_t* index);
// DISABLE's release of the store: point blocks, the records of the tree, and vertical segments
// still pending (no ENDDOC came) with their records.
void ReleasePathStore(DeviceRecord* device);

// ---- Capture ----
host::POINT* GetScratchPoints(DeviceRecord* device, int32_t count);
void ReleaseScratchPoints(DeviceRecord* device);
// Captures a polyline (or a converted rectangle) into the store; the result is OUTPUT's.
int16_t CaptureFigure(DeviceRecord* device, const host::POINT* points, int16_t count);
SegmentLink* FindVerticalJoin(PathStore* store, host::POINT first);
void ExtendVertical(PathRecord* record, host::POINT second);

// ---- Ordering ----
int16_t InsertFigure(PathRecord* parent, PathRecord* record);
int16_t BoxContains(const PathRecord* record, const PathRecord* other);
int16_t BoxInside(const PathRecord* record, const PathRecord* other);
int16_t KeyCompare(const PathRecord* record, const PathRecord* other);
void MergeVerticalSegments(DeviceRecord* device);

// ---- Handles ----
// Figures live in blocks of the host's global memory, whose handles are 16-bit.
constexpr uint64_t kHostHandles = 65535;
constexpr uint64_t kHandlesBesideFigures = 1024;   // what a job needs besides its figures
// Handles the figures of a page take: one a figure, one more a two-point vertical line, one a
// block of kPointsPerBlock points.
uint64_t HandlesForFigures(uint64_t figures, uint64_t points, uint64_t verticals);
// A sentence saying that the figures do not fit the handles, naming the limit; empty when they
// fit.
std::string FigureHandleError(uint64_t figures, uint64_t points, uint64_t verticals);

// ---- Fence ----
int16_t BuildFence(DeviceRecord* device);
// WalkPreOrder visitor: context is a PathRecord** that receives the first closed figure.
int32_t FindFirstClosed(PathRecord* record, int depth, void* context);
int16_t EdgeTopCompare(const FenceEdge* a, const FenceEdge* b);
// Frees the fence table (DISABLE).
void ReleaseFence(DeviceRecord* device);

// ---- Cutting moves ----
void WriteVectorSetup(DeviceRecord* device);
void WriteCutPaths(DeviceRecord* device);
// WalkPostOrder visitor: context is the DeviceRecord. Always 0.
int32_t WriteFigurePoints(PathRecord* record, int depth, void* context);

}  // namespace stamp
