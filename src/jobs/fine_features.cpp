// Features too fine to stand, found while the raster streams by.
//
// A pixel of a mask (standing face or open ground) is fine when no K x K square of mask pixels
// holds it. Row by row, in time linear in the pixels and with K rows kept:
//
//   row r of the mask ──► h[x]  = pixels x .. x+K-1 of row r are all in the mask
//                     ──► v[x]  = rows in a row with h[x]      (v[x] >= K: a full square has its
//                                                                top-left corner at (x, r-K+1))
//                     ──► last[x] = the latest top row of a full square that reaches column x
//   row y = r-K+1 is then final: a mask pixel (x, y) is covered when last[x] > y - K.
//
// Fine pixels are counted in cells; cells that touch (8 neighbours) make one spot.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include "jobs/jobs.h"

namespace stamp::jobs {

namespace {

// Both covers take mask rows and give back the fine pixels of the row K-1 rows up.
class Cover {
 public:
  virtual ~Cover() = default;
  // Pushes mask row r (width bytes of 0 or 1). Once K rows are in, row r-K+1 is final: its fine
  // pixels' columns are put in `fine` (which is emptied first) and true returned.
  virtual bool Push(int32_t r, const uint8_t* mask, std::vector<int32_t>& fine) = 0;
  virtual int32_t K() const = 0;
};

// The reference: column counters, one pixel at a time.
class SquareCover : public Cover {
 public:
  SquareCover(int32_t k, int32_t width)
      : k_(k), width_(width), ring_(static_cast<size_t>(k) * width, 0), v_(width, 0), last_(width, INT_MIN / 2) {}

  bool Push(int32_t r, const uint8_t* mask, std::vector<int32_t>& fine) override {
    std::copy(mask, mask + width_, ring_.begin() + static_cast<size_t>(r % k_) * width_);
    const int32_t top = r - k_ + 1;
    // One pass: `run` counts the mask pixels ending at x, so column s = x-K+1 starts K of them
    // when run >= K. A square's left edge at s covers columns s .. s+K-1, which is why last_[s]
    // can be set once the squares at columns up to s are known.
    int32_t run = 0;
    int32_t lastSquare = INT_MIN / 2;
    for (int32_t x = 0; x < width_; ++x) {
      run = mask[x] ? run + 1 : 0;
      const int32_t s = x - k_ + 1;
      if (s < 0) continue;
      v_[s] = run >= k_ ? v_[s] + 1 : 0;
      if (v_[s] >= k_) lastSquare = s;
      if (lastSquare > s - k_) last_[s] = top;
    }
    for (int32_t s = std::max(0, width_ - k_ + 1); s < width_; ++s) {
      v_[s] = 0;
      if (lastSquare > s - k_) last_[s] = top;
    }
    if (top < 0) return false;
    const uint8_t* row = ring_.data() + static_cast<size_t>(top % k_) * width_;
    fine.clear();
    const int32_t covered = top - k_;
    for (int32_t x = 0; x < width_; ++x)
      if (row[x] && last_[x] <= covered) fine.push_back(x);
    return true;
  }

  int32_t K() const override { return k_; }

 private:
  int32_t k_, width_;
  std::vector<uint8_t> ring_;
  std::vector<int32_t> v_;
  std::vector<int32_t> last_;
};

// The same, 64 columns a word (bit i of word w is column 64 w + i):
//   H    = columns that start K mask pixels in a row: M & M>>1 & ... & M>>(K-1), by doubling
//   Q    = H of the last K rows together: the top-left corners of full squares, top row r-K+1
//   C    = Q | Q<<1 | ... | Q<<(K-1): the columns those squares reach
//   fine = M of row r-K+1 without the C of rows r-2K+2 .. r-K+1
class BitSquareCover : public Cover {
 public:
  BitSquareCover(int32_t k, int32_t width)
      : k_(k), width_(width), words_((static_cast<size_t>(width) + 63) / 64),
        mask_(static_cast<size_t>(k) * words_, 0), h_(static_cast<size_t>(k) * words_, 0),
        c_(static_cast<size_t>(k) * words_, 0), a_(words_), b_(words_) {}

  bool Push(int32_t r, const uint8_t* mask, std::vector<int32_t>& fine) override {
    uint64_t* m = Row(mask_, r);
    Pack(mask, m);
    // H of row r, by doubling the run length that every set bit starts.
    std::copy(m, m + words_, a_.begin());
    int32_t have = 1;
    while (2 * have <= k_) {
      AndShiftedRight(a_.data(), have);
      have *= 2;
    }
    if (have < k_) AndShiftedRight(a_.data(), k_ - have);
    std::copy(a_.begin(), a_.end(), Row(h_, r));
    const int32_t top = r - k_ + 1;
    if (top < 0) return false;
    // Q for the squares whose top row is `top`, then C.
    std::fill(a_.begin(), a_.end(), ~uint64_t{0});
    for (int32_t i = 0; i < k_; ++i) {
      const uint64_t* h = Row(h_, r - i);
      for (size_t w = 0; w < words_; ++w) a_[w] &= h[w];
    }
    have = 1;
    while (2 * have <= k_) {
      OrShiftedLeft(a_.data(), have);
      have *= 2;
    }
    if (have < k_) OrShiftedLeft(a_.data(), k_ - have);
    std::copy(a_.begin(), a_.end(), Row(c_, top));
    // The row `top` is covered by the squares whose top rows are top-K+1 .. top.
    std::fill(b_.begin(), b_.end(), 0);
    for (int32_t i = 0; i < k_ && top - i >= 0; ++i) {
      const uint64_t* c = Row(c_, top - i);
      for (size_t w = 0; w < words_; ++w) b_[w] |= c[w];
    }
    const uint64_t* row = Row(mask_, top);
    fine.clear();
    for (size_t w = 0; w < words_; ++w) {
      uint64_t bits = row[w] & ~b_[w];
      while (bits != 0) {
        fine.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        bits &= bits - 1;
      }
    }
    return true;
  }

  int32_t K() const override { return k_; }

 private:
  uint64_t* Row(std::vector<uint64_t>& ring, int32_t r) {
    return ring.data() + static_cast<size_t>(r % k_) * words_;
  }

  // Mask bytes (0 or 1) to bits, eight at a time: the multiplication gathers byte i's low bit
  // into bit 56 + i, no two products meeting.
  void Pack(const uint8_t* mask, uint64_t* bits) {
    std::fill(bits, bits + words_, 0);
    int32_t x = 0;
    for (; x + 8 <= width_; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, mask + x, 8);
      bits[x >> 6] |= ((eight * 0x0102040810204080ull) >> 56) << (x & 63);
    }
    for (; x < width_; ++x) bits[x >> 6] |= static_cast<uint64_t>(mask[x] & 1) << (x & 63);
  }

  // a &= a >> n (towards lower columns), bits from beyond the row zero.
  void AndShiftedRight(uint64_t* a, int32_t n) {
    const size_t whole = static_cast<size_t>(n) / 64;
    const int bits = n % 64;
    for (size_t w = 0; w < words_; ++w) {
      const uint64_t lo = w + whole < words_ ? a[w + whole] : 0;
      const uint64_t hi = w + whole + 1 < words_ ? a[w + whole + 1] : 0;
      a[w] &= bits == 0 ? lo : (lo >> bits) | (hi << (64 - bits));
    }
  }

  // a |= a << n (towards higher columns), going down so that each word reads unchanged ones.
  void OrShiftedLeft(uint64_t* a, int32_t n) {
    const size_t whole = static_cast<size_t>(n) / 64;
    const int bits = n % 64;
    for (size_t w = words_; w-- > 0;) {
      const uint64_t hi = w >= whole ? a[w - whole] : 0;
      const uint64_t lo = w >= whole + 1 ? a[w - whole - 1] : 0;
      a[w] |= bits == 0 ? hi : (hi << bits) | (lo >> (64 - bits));
    }
  }

  int32_t k_, width_;
  size_t words_;
  std::vector<uint64_t> mask_, h_, c_;  // rings of K rows
  std::vector<uint64_t> a_, b_;
};

std::unique_ptr<Cover> MakeCover(bool reference, int32_t k, int32_t width) {
  if (reference) return std::make_unique<SquareCover>(k, width);
  return std::make_unique<BitSquareCover>(k, width);
}

struct Cell {
  uint64_t pixels = 0;
  double sumX = 0, sumY = 0;
  int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

using CellKey = std::pair<int32_t, int32_t>;  // row, column of the cell

}  // namespace

struct FineFeatureFinder::State {
  FineLimits limits;
  int32_t width = 0;
  int32_t height = 0;
  int32_t nextRow = 0;  // the next page row to push
  std::unique_ptr<Cover> standing, ground;
  std::vector<uint8_t> standingMask, groundMask;
  std::vector<int32_t> fine;
  std::map<CellKey, Cell> cells[2];
  int32_t rebased = 0;  // the covers count rows from here

  void Gather(int kind, int32_t y, const std::vector<int32_t>& columns) {
    const int32_t c = std::max(1, limits.cellPixels);
    Cell* cell = nullptr;
    int32_t cellColumn = -1;
    for (int32_t x : columns) {
      if (x / c != cellColumn) {
        cellColumn = x / c;
        cell = &cells[kind][{y / c, cellColumn}];
      }
      ++cell->pixels;
      cell->sumX += x;
      cell->sumY += y;
      cell->left = std::min(cell->left, x);
      cell->right = std::max(cell->right, x);
      cell->top = std::min(cell->top, y);
      cell->bottom = std::max(cell->bottom, y);
    }
  }

  // Page row r of both masks. The covers count rows from their last restart, so that their
  // counts stay small however tall the page.
  void PushMasks(int32_t r) {
    if (standing && standing->Push(r - rebased, standingMask.data(), fine)) Gather(0, r - standing->K() + 1, fine);
    if (ground && ground->Push(r - rebased, groundMask.data(), fine)) Gather(1, r - ground->K() + 1, fine);
  }

  // Empty rows up to (not including) row `until`; a long run of empty rows only needs K of them
  // to bring out every row still waiting.
  void PushEmptyRows(int32_t until) {
    std::fill(standingMask.begin(), standingMask.end(), 0);
    std::fill(groundMask.begin(), groundMask.end(), 0);
    const int32_t k = std::max(standing ? standing->K() : 0, ground ? ground->K() : 0);
    const int32_t stop = std::min(until, nextRow + k);
    for (int32_t r = nextRow; r < stop; ++r) PushMasks(r);
    if (until > stop) {
      // Rows past those K are empty and stay empty: nothing fine comes from them; restart the
      // squares' counters at row `until` with fresh covers.
      if (standing) standing = MakeCover(limits.reference, standing->K(), width);
      if (ground) ground = MakeCover(limits.reference, ground->K(), width);
      rebased = until;
    }
    nextRow = std::max(nextRow, until);
  }
};

FineFeatureFinder::FineFeatureFinder(const FineLimits& limits) : state_(std::make_unique<State>()) {
  state_->limits = limits;
}

FineFeatureFinder::~FineFeatureFinder() = default;

void FineFeatureFinder::OnHeader(const JobHeader& header) {
  State& s = *state_;
  if (!header.hasRaster || header.rasterWidth <= 0 || header.rasterHeight <= 0) return;
  s.width = header.rasterWidth;
  s.height = header.rasterHeight;
  if (s.limits.minStanding > 1) s.standing = MakeCover(s.limits.reference, s.limits.minStanding, s.width);
  if (s.limits.minGap > 1) s.ground = MakeCover(s.limits.reference, s.limits.minGap, s.width);
  s.standingMask.assign(s.width, 0);
  s.groundMask.assign(s.width, 0);
}

void FineFeatureFinder::OnRow(const RasterRow& row) {
  State& s = *state_;
  if (s.width == 0 || (!s.standing && !s.ground)) return;
  if (row.row < s.nextRow || row.row >= s.height) return;  // rows are in order; others are not the page's
  s.PushEmptyRows(row.row);
  std::fill(s.standingMask.begin(), s.standingMask.end(), 0);
  std::fill(s.groundMask.begin(), s.groundMask.end(), 0);
  for (const RasterSpan& span : row.spans) {
    // The span's part on the page.
    const int64_t from = std::max<int64_t>(span.column, 0);
    const int64_t to = std::min<int64_t>(int64_t{span.column} + static_cast<int64_t>(span.levels.size()), s.width);
    const uint8_t* levels = span.levels.data();
    for (int64_t x = from; x < to; ++x) {
      const uint8_t standing = levels[x - span.column] == 0;
      s.standingMask[x] = standing;
      s.groundMask[x] = standing ^ 1;
    }
  }
  s.PushMasks(row.row);
  s.nextRow = row.row + 1;
}

void FineFeatureFinder::OnVectorSetup(const VectorSetup&) {
  State& s = *state_;
  if (s.width == 0 || (!s.standing && !s.ground)) return;
  std::fill(s.standingMask.begin(), s.standingMask.end(), 0);
  std::fill(s.groundMask.begin(), s.groundMask.end(), 0);
  const int32_t k = std::max(s.standing ? s.standing->K() : 0, s.ground ? s.ground->K() : 0);
  for (int32_t r = s.nextRow; r < s.nextRow + k; ++r) s.PushMasks(r);
  s.nextRow += k;
}

std::vector<FineSpot> FineFeatureFinder::Spots(uint64_t minPixels) const {
  std::vector<FineSpot> spots;
  for (int kind = 0; kind < 2; ++kind) {
    std::map<CellKey, Cell> left = state_->cells[kind];
    while (!left.empty()) {
      FineSpot spot;
      spot.kind = kind == 0 ? FineSpot::Kind::Standing : FineSpot::Kind::Gap;
      spot.left = spot.top = INT_MAX;
      spot.right = spot.bottom = INT_MIN;
      double sumX = 0, sumY = 0;
      std::vector<CellKey> todo = {left.begin()->first};
      Cell first = left.begin()->second;
      left.erase(left.begin());
      std::vector<Cell> taken = {first};
      while (!todo.empty()) {
        const CellKey at = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            auto it = left.find({at.first + dy, at.second + dx});
            if (it == left.end()) continue;
            todo.push_back(it->first);
            taken.push_back(it->second);
            left.erase(it);
          }
      }
      for (const Cell& c : taken) {
        spot.pixels += c.pixels;
        sumX += c.sumX;
        sumY += c.sumY;
        spot.left = std::min(spot.left, c.left);
        spot.top = std::min(spot.top, c.top);
        spot.right = std::max(spot.right, c.right);
        spot.bottom = std::max(spot.bottom, c.bottom);
      }
      if (spot.pixels < minPixels) continue;
      spot.x = sumX / static_cast<double>(spot.pixels);
      spot.y = sumY / static_cast<double>(spot.pixels);
      spots.push_back(spot);
    }
  }
  std::sort(spots.begin(), spots.end(), [](const FineSpot& a, const FineSpot& b) {
    return std::pair(a.top, a.left) < std::pair(b.top, b.left);
  });
  return spots;
}

}  // namespace stamp::jobs
