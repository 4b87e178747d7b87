// An index over the children of one nesting-tree record, so that placing a figure among many
// siblings does not visit each of them. The children stay the list they are; the index keeps
// the same records in the same order, cut into blocks of consecutive siblings, each block with
// the bounds of its members' boxes and its largest key:
//
//   children:  c0 c1 c2 ... c63 | c64 ... c127 | c128 ...      (list order)
//   blocks:    [bounds, max key] [bounds, max key] [...]
//
// A block whose bounds rule out a question is passed over whole.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "driver/device_record.h"

namespace stamp {

class SiblingIndex;

// The index of parent's children: built when parent has many children, null when it has few
// (the plain visit is as quick then). An index no longer matching the list is built anew.
std::shared_ptr<SiblingIndex> SiblingIndexOf(PathRecord* parent);

// Keep an index in step with its list: call after record was linked among parent's children,
// and before record is unlinked from them. Nothing when parent has no index.
void SiblingLinked(PathRecord* parent, PathRecord* record);
void SiblingUnlinking(PathRecord* parent, PathRecord* record);

// Forgets every index (the tree was changed in a way the indexes did not follow, or records
// are being freed).
void ForgetSiblingIndexes();

// Test support: records that have an index now.
int32_t SiblingIndexCount();

class SiblingIndex {
 public:
  explicit SiblingIndex(PathRecord* parent);

  // The first child in order whose box holds record's box; closedOnly: the first closed one.
  PathRecord* FirstHolding(const PathRecord* record, bool closedOnly) const;
  // The children before stop (all when stop is null), in order, whose boxes lie within
  // record's box.
  std::vector<PathRecord*> WithinBefore(const PathRecord* record, const PathRecord* stop) const;
  // The last child in order whose key is not smaller than record's, or null.
  PathRecord* LastNotSmaller(const PathRecord* record) const;

  void Linked(PathRecord* record);     // record now stands among the children
  void Unlinking(PathRecord* record);  // record is about to leave them
  bool Matches() const;                // the index holds the list's first and last child

  struct Bounds {
    int16_t minMinX, minMinY, maxMaxX, maxMaxY;   // over every member
    int16_t cMinMinX, cMinMinY, cMaxMaxX, cMaxMaxY;   // over the closed members
    int16_t maxMinX, maxMinY, minMaxX, minMaxY;   // over every member
    uint64_t maxKey;
    bool anyClosed;
  };
  struct Block {
    std::vector<PathRecord*> members;
    Bounds bounds;
  };

 private:
  void Recount(Block& block);
  void Split(size_t at);
  size_t BlockAt(const Block* block) const;

  PathRecord* parent_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unordered_map<const PathRecord*, Block*> where_;   // record -> its block
};

}  // namespace stamp
