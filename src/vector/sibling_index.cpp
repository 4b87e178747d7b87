// Sibling indexes: blocks of up to 2 * kBlock consecutive children with the bounds of their
// boxes, kept per record in a table of the records that have one.
//
// Questions and what lets a block be passed over:
//   a child holding R's box         the block's smallest minX, minY above R's, or largest
//                                   maxX, maxY below R's (closed members only, when asked)
//   children within R's box         the block's largest minX, minY below R's, or smallest
//                                   maxX, maxY above R's
//   the last key not below R's      the block's largest key below R's
//
// Keys (minY, minX, maxY, maxX) are packed into one unsigned word that orders as they compare.
#include "vector/sibling_index.h"

#include <algorithm>
#include <mutex>

#include "vector/vector_internal.h"

namespace stamp {
namespace {

// Growth through Linked may take a block to 128 members. The 129th makes Split cut it into 64 and
// 65, so a block just split has room again.
constexpr size_t kBlock = 64;           // members a block is built with
constexpr int32_t kIndexedChildren = 48;   // children from which a record gets an index

// Guards the table, not the contents of an index. Lookups hand out a shared_ptr, which keeps an
// index alive when its table entry is dropped meanwhile.
std::mutex gIndexesMutex;
std::unordered_map<const PathRecord*, std::shared_ptr<SiblingIndex>>& Indexes() {
  static std::unordered_map<const PathRecord*, std::shared_ptr<SiblingIndex>> indexes;
  return indexes;
}

// Flipping the sign bit makes unsigned order follow signed order: -32768 becomes 0, -1 becomes
// 0x7FFF, 0 becomes 0x8000 and 32767 becomes 0xFFFF.
inline uint64_t Field(int16_t v) { return uint64_t(uint16_t(v) ^ 0x8000u); }
// minY fills the top 16 bits and so decides first; minX, maxY and maxX only break ties, in that
// order.
inline uint64_t KeyOf(const PathRecord* r) {
  return Field(r->minY) << 48 | Field(r->minX) << 32 | Field(r->maxY) << 16 | Field(r->maxX);
}

// Shared edges count as held, so two equal boxes hold each other.
inline bool Holds(const PathRecord* outer, const PathRecord* inner) {
  return outer->minX <= inner->minX && outer->minY <= inner->minY && inner->maxX <= outer->maxX &&
         inner->maxY <= outer->maxY;
}

// Starts each minimum at the top of its range and each maximum at the bottom, so the first Add
// replaces them with that member's values.
SiblingIndex::Bounds EmptyBounds() {
  SiblingIndex::Bounds b;
  b.minMinX = b.minMinY = b.cMinMinX = b.cMinMinY = b.minMaxX = b.minMaxY = INT16_MAX;
  b.maxMaxX = b.maxMaxY = b.cMaxMaxX = b.cMaxMaxY = b.maxMinX = b.maxMinY = INT16_MIN;
  b.maxKey = 0;
  b.anyClosed = false;
  return b;
}

// Bounds only widen here, and they copy the box as it is now. A record's box must be final before
// it is added, and taking a member out needs a Recount.
void Add(SiblingIndex::Bounds& b, const PathRecord* r) {
  b.minMinX = std::min(b.minMinX, r->minX);
  b.minMinY = std::min(b.minMinY, r->minY);
  b.maxMaxX = std::max(b.maxMaxX, r->maxX);
  b.maxMaxY = std::max(b.maxMaxY, r->maxY);
  b.maxMinX = std::max(b.maxMinX, r->minX);
  b.maxMinY = std::max(b.maxMinY, r->minY);
  b.minMaxX = std::min(b.minMaxX, r->maxX);
  b.minMaxY = std::min(b.minMaxY, r->maxY);
  b.maxKey = std::max(b.maxKey, KeyOf(r));
  if (r->closed != 0) {
    b.anyClosed = true;
    b.cMinMinX = std::min(b.cMinMinX, r->minX);
    b.cMinMinY = std::min(b.cMinMinY, r->minY);
    b.cMaxMaxX = std::max(b.cMaxMaxX, r->maxX);
    b.cMaxMaxY = std::max(b.cMaxMaxY, r->maxY);
  }
}

// False proves that no member holds r; true only means one might, since the four extremes can come
// from different members. Members spanning x 0..10 and 90..100 let a box at 40..60 pass, though
// neither holds it.
bool MayHold(const SiblingIndex::Bounds& b, const PathRecord* r, bool closedOnly) {
  if (closedOnly)
    return b.anyClosed && b.cMinMinX <= r->minX && b.cMinMinY <= r->minY &&
           b.cMaxMaxX >= r->maxX && b.cMaxMaxY >= r->maxY;
  return b.minMinX <= r->minX && b.minMinY <= r->minY && b.maxMaxX >= r->maxX &&
         b.maxMaxY >= r->maxY;
}

// A member inside r has minX at or above r's, so the block's largest minX must be too. With r
// starting at x 50 and a largest minX of 40, the block is skipped.
bool MayLieWithin(const SiblingIndex::Bounds& b, const PathRecord* r) {
  return b.maxMinX >= r->minX && b.maxMinY >= r->minY && b.minMaxX <= r->maxX &&
         b.minMaxY <= r->maxY;
}

}  // namespace

SiblingIndex::SiblingIndex(PathRecord* parent) : parent_(parent) {
  for (ListLink* l = parent->children.next; l != &parent->children; l = l->next) {
    if (blocks_.empty() || blocks_.back()->members.size() >= kBlock) {
      // Blocks are allocated one by one because where_ keeps plain pointers to them, which must
      // stay valid when blocks_ grows or shifts.
      blocks_.push_back(std::make_unique<Block>());
      blocks_.back()->bounds = EmptyBounds();
    }
    Block& block = *blocks_.back();
    block.members.push_back(RecordOf(l));
    Add(block.bounds, RecordOf(l));
    where_[RecordOf(l)] = &block;
  }
}

PathRecord* SiblingIndex::FirstHolding(const PathRecord* record, bool closedOnly) const {
  for (const auto& block : blocks_) {
    if (!MayHold(block->bounds, record, closedOnly)) continue;
    for (PathRecord* p : block->members)
      if ((!closedOnly || p->closed != 0) && Holds(p, record)) return p;
  }
  return nullptr;
}

// stop must be null or a child this index knows, because its block is looked up with at().
std::vector<PathRecord*> SiblingIndex::WithinBefore(const PathRecord* record,
                                                    const PathRecord* stop) const {
  std::vector<PathRecord*> found;
  for (const auto& block : blocks_) {
    // The block of stop is scanned even if its bounds rule it out; skipping it would carry the
    // search on to children after stop.
    const bool stopsHere = stop != nullptr && where_.at(stop) == block.get();
    if (stopsHere || MayLieWithin(block->bounds, record)) {
      for (PathRecord* p : block->members) {
        if (p == stop) return found;
        if (Holds(record, p)) found.push_back(p);
      }
    }
  }
  return found;
}

// Blocks and members are visited from the back, so the first hit is the last such child. The
// members need not be sorted by key.
PathRecord* SiblingIndex::LastNotSmaller(const PathRecord* record) const {
  const uint64_t key = KeyOf(record);
  for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
    if ((*b)->bounds.maxKey < key) continue;
    const auto& members = (*b)->members;
    for (auto p = members.rbegin(); p != members.rend(); ++p)
      if (KeyOf(*p) >= key) return *p;
  }
  return nullptr;
}

// Found by search because a block's position shifts whenever one before it is inserted or erased.
size_t SiblingIndex::BlockAt(const Block* block) const {
  for (size_t k = 0; k < blocks_.size(); ++k)
    if (blocks_[k].get() == block) return k;
  return blocks_.size();
}

void SiblingIndex::Recount(Block& block) {
  block.bounds = EmptyBounds();
  for (const PathRecord* p : block.members) Add(block.bounds, p);
}

void SiblingIndex::Split(size_t at) {
  Block& full = *blocks_[at];
  auto second = std::make_unique<Block>();
  const size_t half = full.members.size() / 2;
  second->members.assign(full.members.begin() + std::ptrdiff_t(half), full.members.end());
  full.members.resize(half);
  // Moved members must point to their new block before the next Linked or Unlinking looks them up.
  // The address stays good when the unique_ptr moves into blocks_.
  for (PathRecord* p : second->members) where_[p] = second.get();
  Recount(full);
  Recount(*second);
  blocks_.insert(blocks_.begin() + std::ptrdiff_t(at + 1), std::move(second));
}

// The place comes from the list itself: the record goes right after its previous sibling, which
// must already be indexed. Several new children therefore have to be reported one at a time, in
// list order.
void SiblingIndex::Linked(PathRecord* record) {
  PathRecord* before = PrevSibling(record);
  Block* block = nullptr;
  size_t slot = 0;
  if (before == nullptr) {
    // Unlinking the last child leaves an index with no blocks, so the next child starts a new one.
    if (blocks_.empty()) {
      blocks_.push_back(std::make_unique<Block>());
      blocks_.back()->bounds = EmptyBounds();
    }
    block = blocks_.front().get();
  } else {
    block = where_.at(before);
    slot = size_t(std::find(block->members.begin(), block->members.end(), before) -
                  block->members.begin()) + 1;
  }
  block->members.insert(block->members.begin() + std::ptrdiff_t(slot), record);
  Add(block->bounds, record);
  where_[record] = block;
  if (block->members.size() > 2 * kBlock) Split(BlockAt(block));
}

void SiblingIndex::Unlinking(PathRecord* record) {
  auto it = where_.find(record);
  if (it == where_.end()) return;
  Block* block = it->second;
  where_.erase(it);
  block->members.erase(std::find(block->members.begin(), block->members.end(), record));
  // An empty block is removed at once, because Matches reads the front and back member of the end
  // blocks.
  if (block->members.empty())
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(BlockAt(block)));
  else
    Recount(*block);
}

// Compares the two ends only. A change between them does not show here, so it has to be reported
// through SiblingLinked or SiblingUnlinking, or followed by ForgetSiblingIndexes.
bool SiblingIndex::Matches() const {
  if (blocks_.empty()) return ListIsEmpty(&parent_->children);
  return &blocks_.front()->members.front()->link == parent_->children.next &&
         &blocks_.back()->members.back()->link == parent_->children.prev;
}

// An index that still matches is returned before any counting, so it stays in use even when its
// parent drops below 48 children.
std::shared_ptr<SiblingIndex> SiblingIndexOf(PathRecord* parent) {
  {
    std::lock_guard lock(gIndexesMutex);
    auto it = Indexes().find(parent);
    if (it != Indexes().end()) {
      if (it->second->Matches()) return it->second;
      Indexes().erase(it);
    }
  }
  int32_t children = 0;
  // Counting stops at 48, so deciding costs at most 48 steps however long the list is.
  for (ListLink* l = parent->children.next; l != &parent->children && children < kIndexedChildren;
       l = l->next)
    ++children;
  if (children < kIndexedChildren) return nullptr;
  auto index = std::make_shared<SiblingIndex>(parent);
  std::lock_guard lock(gIndexesMutex);
  Indexes()[parent] = index;
  return index;
}

namespace {

// Does not test Matches: when SiblingLinked runs, the list already has the new record, and one
// added at either end would make a good index look stale.
std::shared_ptr<SiblingIndex> Existing(const PathRecord* parent) {
  std::lock_guard lock(gIndexesMutex);
  if (Indexes().empty()) return nullptr;
  auto it = Indexes().find(parent);
  return it == Indexes().end() ? nullptr : it->second;
}

}  // namespace

void SiblingLinked(PathRecord* parent, PathRecord* record) {
  if (auto index = Existing(parent)) index->Linked(record);
}

void SiblingUnlinking(PathRecord* parent, PathRecord* record) {
  if (auto index = Existing(parent)) index->Unlinking(record);
}

// The table is keyed by record address and the indexes hold plain record pointers, so
// FreePathRecord calls this before it frees a record.
void ForgetSiblingIndexes() {
  std::lock_guard lock(gIndexesMutex);
  Indexes().clear();
}

int32_t SiblingIndexCount() {
  std::lock_guard lock(gIndexesMutex);
  return int32_t(Indexes().size());
}

}  // namespace stamp
