// Inside the fine-feature finder: rows of a mask as 64-bit words (bit i of word w is column
// 64 w + i) and the cover that finds their fine pixels a word at a time. Only fine_*.cpp and
// their tests include this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stamp::jobs::fine {

// Sets bit at + i of `bits` for every levels[i] == 0, i < count; other bits are left as they
// are. bits must hold column at + count - 1.
void MarkZeroLevels(const uint8_t* levels, int32_t count, uint64_t* bits, int32_t at);
// The same, a byte at a time: what the vector forms must agree with.
void MarkZeroLevelsPortable(const uint8_t* levels, int32_t count, uint64_t* bits, int32_t at);

// The standing bits of one row, written span by span (spans left to right, not overlapping):
// each word is cleared once, just before the first span that reaches it (or at the end), so a
// row costs one pass over its words whatever it held before.
class RowPacker {
 public:
  void Start(uint64_t* bits, size_t words) {
    bits_ = bits;
    words_ = words;
    ready_ = 0;
  }
  // The standing bits (level 0) of columns from .. to - 1; levels[0] is column from's level.
  void Span(const uint8_t* levels, int32_t from, int32_t to);
  // The same from standing bits made already: bit x % 64 of standing[x / 64] for column x (the
  // row's own words; bits outside from .. to - 1 are not taken).
  void SpanBits(const uint64_t* standing, int32_t from, int32_t to);
  // Zero words after the last span.
  void Finish();

 private:
  uint64_t* bits_ = nullptr;
  size_t words_ = 0;
  size_t ready_ = 0;  // words before this one hold their final bits or those of earlier spans
};
// Sets bits from .. to - 1.
void SetBitRange(uint64_t* bits, int32_t from, int32_t to);

// The AND (or the OR) of the last K rows pushed, each row `words` words (a multiple of 8: whole
// vectors), in three passes a row whatever K: the rows are taken in blocks of K; within the block
// being filled a running aggregate is kept, and when a block is full each of its rows is made the
// aggregate of itself and the block's rows after it. The last K rows are then the tail of the
// block before (one of its rows) and the head of the block being filled (the running aggregate).
class WindowAggregate {
 public:
  WindowAggregate(int32_t k, size_t words, bool isAnd);
  // Where the next row is written; Commit takes it.
  uint64_t* Slot() { return ring_.data() + static_cast<size_t>(n_ % k_) * words_; }
  void Commit();
  // The aggregate of the last min(K, rows pushed) rows (at least one pushed).
  void Query(uint64_t* out) const;
  void Reset() { n_ = 0; }

 private:
  int32_t k_;
  size_t words_;
  bool and_;
  int64_t n_ = 0;
  std::vector<uint64_t> ring_;    // K rows: those of the block being filled, then the tails of the one before
  std::vector<uint64_t> running_;
};

// A row of words with zero words either side, so that a shift across words reads zeros past
// the row's ends.
class PaddedRow {
 public:
  PaddedRow() = default;
  PaddedRow(size_t words, size_t pad) : pad_(pad), bits_(words + 2 * pad, 0) {}
  uint64_t* data() { return bits_.data() + pad_; }
  const uint64_t* data() const { return bits_.data() + pad_; }

 private:
  size_t pad_ = 0;
  std::vector<uint64_t> bits_;
};

// The fine pixels of a mask: those that no K x K square of mask pixels holds. Row by row, all in
// words (>> goes towards lower columns):
//   H    = columns that start K mask pixels in a row: M & M>>1 & ... & M>>(K-1), by doubling
//   Q    = H of the last K rows together: the top-left corners of full squares, top row r-K+1
//   C    = Q | Q<<1 | ... | Q<<(K-1): the columns those squares reach
//   fine = M of row r-K+1 without the C of rows r-2K+2 .. r-K+1
// Columns past the row's words count as outside the mask. The rows are worked on in whole
// vectors of words (the row rounded up to 8 words, the extra columns outside the mask).
class WordCover {
 public:
  WordCover(int32_t k, size_t words);
  // Pushes the next mask row (`words` words). Once K rows are in, the row K-1 rows before this
  // one is final: its fine pixels are in Fine() and true is returned; Any() tells whether it
  // has one.
  bool Push(const uint64_t* mask);
  const uint64_t* Fine() const { return fine_.data(); }
  bool Any() const { return any_; }
  // Back to no row pushed.
  void Reset();
  int32_t K() const { return k_; }

 private:
  // dst = src eroded (AND) or dilated (OR) by K columns, by doubling shifts.
  void Widen(uint64_t* dst, const uint64_t* src, bool erode);

  int32_t k_;
  size_t words_, span_;
  int64_t pushed_ = 0;
  std::vector<PaddedRow> masks_;  // the last K mask rows
  WindowAggregate h_, c_;         // windows of H (AND) and of C (OR)
  PaddedRow a_, b_, q_;           // steps of the doubling; Q
  std::vector<uint64_t> cover_, fine_;
  std::vector<int32_t> shifts_;   // the doubling's shifts, adding up to K - 1
  bool any_ = false;
};

}  // namespace stamp::jobs::fine
