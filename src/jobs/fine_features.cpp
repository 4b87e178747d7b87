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
#include <map>
#include <utility>

#include "jobs/jobs.h"

namespace stamp::jobs {

namespace {

class SquareCover {
 public:
  SquareCover(int32_t k, int32_t width)
      : k_(k), width_(width), ring_(static_cast<size_t>(k) * width, 0), run_(width + 1, 0),
        v_(width, 0), last_(width, INT_MIN / 2) {}

  // Pushes mask row r (width bytes of 0 or 1); returns row r-K+1 with its fine pixels set to 1
  // (as `out`) or false while fewer than K rows were pushed.
  bool Push(int32_t r, const uint8_t* mask, std::vector<uint8_t>& out) {
    std::copy(mask, mask + width_, ring_.begin() + static_cast<size_t>(r % k_) * width_);
    for (int32_t x = width_ - 1; x >= 0; --x) run_[x] = mask[x] ? run_[x + 1] + 1 : 0;
    const int32_t top = r - k_ + 1;
    int32_t lastSquare = INT_MIN / 2;  // latest column with a full square's left edge
    for (int32_t x = 0; x < width_; ++x) {
      v_[x] = run_[x] >= k_ ? v_[x] + 1 : 0;
      if (v_[x] >= k_) lastSquare = x;
      if (lastSquare > x - k_) last_[x] = top;
    }
    if (top < 0) return false;
    const uint8_t* row = ring_.data() + static_cast<size_t>(top % k_) * width_;
    out.resize(width_);
    for (int32_t x = 0; x < width_; ++x) out[x] = row[x] && !(last_[x] > top - k_);
    return true;
  }

  int32_t K() const { return k_; }

 private:
  int32_t k_, width_;
  std::vector<uint8_t> ring_;
  std::vector<int32_t> run_;
  std::vector<int32_t> v_;
  std::vector<int32_t> last_;
};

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
  std::unique_ptr<SquareCover> standing, ground;
  std::vector<uint8_t> standingMask, groundMask, fine;
  std::map<CellKey, Cell> cells[2];
  int32_t rebased = 0;  // the covers count rows from here

  void Gather(int kind, int32_t y, const std::vector<uint8_t>& row) {
    const int32_t c = std::max(1, limits.cellPixels);
    for (int32_t x = 0; x < width; ++x) {
      if (!row[x]) continue;
      Cell& cell = cells[kind][{y / c, x / c}];
      ++cell.pixels;
      cell.sumX += x;
      cell.sumY += y;
      cell.left = std::min(cell.left, x);
      cell.right = std::max(cell.right, x);
      cell.top = std::min(cell.top, y);
      cell.bottom = std::max(cell.bottom, y);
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
      if (standing) standing = std::make_unique<SquareCover>(standing->K(), width);
      if (ground) ground = std::make_unique<SquareCover>(ground->K(), width);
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
  if (s.limits.minStanding > 1) s.standing = std::make_unique<SquareCover>(s.limits.minStanding, s.width);
  if (s.limits.minGap > 1) s.ground = std::make_unique<SquareCover>(s.limits.minGap, s.width);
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
    for (size_t i = 0; i < span.levels.size(); ++i) {
      const int64_t x = int64_t{span.column} + static_cast<int64_t>(i);
      if (x < 0 || x >= s.width) continue;
      (span.levels[i] == 0 ? s.standingMask : s.groundMask)[x] = 1;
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
