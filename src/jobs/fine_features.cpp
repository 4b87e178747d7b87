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
// That is the reference, a pixel at a time on the calling thread. The finder itself does the same
// in words (fine_words.h), off the calling thread:
//
//   calling thread:  row's spans ──► standing bits (level 0) and written bits, 64 columns a word
//                                 ──► a slot of the queue (a ring of rows; waits while it is full)
//   workers:         one a mask and a stripe of columns, each reading every slot:
//                    mask row ──► WordCover ──► fine pixels of the stripe's own columns ──► cells
//
// A fine pixel depends on the mask within K-1 columns of it, so a stripe's cover sees the words
// of its own columns and enough words either side to hold K-1 columns more. Fine pixels are
// counted in cells; cells that touch (8 neighbours) make one spot. A cell that two stripes share
// is added up from both at the end (its sums are of whole numbers, exact in any order).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "jobs/fine_words.h"
#include "jobs/jobs.h"

namespace stamp::jobs {

namespace {

// The reference: column counters, one pixel at a time. Takes mask rows (bytes of 0 or 1) and
// gives back the fine pixels of the row K-1 rows up.
class SquareCover {
 public:
  SquareCover(int32_t k, int32_t width)
      : k_(k), width_(width), ring_(static_cast<size_t>(k) * width, 0), v_(width, 0), last_(width, INT_MIN / 2) {}

  // Pushes mask row r. Once K rows are in, row r-K+1 is final: its fine pixels' columns are put
  // in `fine` (which is emptied first) and true returned.
  bool Push(int32_t r, const uint8_t* mask, std::vector<int32_t>& fine) {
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

  int32_t K() const { return k_; }

 private:
  int32_t k_, width_;
  std::vector<uint8_t> ring_;
  std::vector<int32_t> v_;
  std::vector<int32_t> last_;
};

struct Cell {
  uint64_t pixels = 0;
  double sumX = 0, sumY = 0;
  int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

  void Add(int32_t x, int32_t y) {
    ++pixels;
    sumX += x;
    sumY += y;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  void Merge(const Cell& o) {
    pixels += o.pixels;
    sumX += o.sumX;
    sumY += o.sumY;
    left = std::min(left, o.left);
    right = std::max(right, o.right);
    top = std::min(top, o.top);
    bottom = std::max(bottom, o.bottom);
  }
};

using CellKey = std::pair<int32_t, int32_t>;  // row, column of the cell
using CellMap = std::map<CellKey, Cell>;

// ---- Waiting between the calling thread and the workers ----
//
// Nobody is woken: a thread that waits watches the counter for a while, then naps and looks
// again. The calling thread so never pays for waking a worker (a system call every few rows
// would cost it more than the packing); a worker that has caught up naps between looks, on a
// core of its own, and a finished job waits at most one nap for its workers.

// Spins of a watch before napping: some microseconds.
constexpr int kWatchSpins = 200;
constexpr auto kNap = std::chrono::microseconds(100);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until value reaches target.
void AwaitAtLeast(const std::atomic<int32_t>& value, int32_t target) {
  for (int n = 0;; ++n) {
    if (value.load(std::memory_order_acquire) >= target) return;
    if (n < kWatchSpins)
      Pause();
    else
      std::this_thread::sleep_for(kNap);
  }
}

void Announce(std::atomic<int32_t>& value, int32_t to) { value.store(to, std::memory_order_release); }

// A counter on a cache line of its own: the calling thread's and each worker's are written by
// one thread and watched by others.
struct alignas(64) Counter {
  std::atomic<int32_t> value{0};
};

// The queue holds about this many bytes of rows, so that it stays in a core's cache; at least
// kMinSlots rows, a few naps' worth of a fast print's rows.
constexpr size_t kQueueBytes = size_t{1} << 20;
constexpr int32_t kMinSlots = 256;
constexpr int32_t kMaxSlots = 1024;
// A stripe of the word cover is at least this many words wide.
constexpr size_t kMinStripeWords = 64;
// Workers chosen by the width: at most this many.
constexpr int32_t kMaxAutoWorkers = 4;

enum class SlotKind : int32_t { Row, EndRaster, Stop };

// The masks the word cover works on: the standing face and the ground, each when its limit is
// above a pixel.
int CoverMasks(const FineLimits& limits) {
  int masks = 0;
  for (int32_t k : {limits.minStanding, limits.minGap}) masks += k > 1 ? 1 : 0;
  return masks;
}

// Workers of one mask over rows of `words` words: one, then more of them over stripes of columns
// on a wide raster. Stripes chosen here are kept wide; stripes asked for are cut as asked (a word
// at least).
int32_t WorkersPerMask(const FineLimits& limits, size_t words) {
  const int masks = CoverMasks(limits);
  if (masks == 0) return 0;
  int32_t workers = limits.workers > 0
                        ? limits.workers
                        : std::min<int32_t>(kMaxAutoWorkers, std::max<int32_t>(masks, static_cast<int32_t>(
                                                                                masks * (words / (4 * kMinStripeWords)))));
  workers = std::max(workers, masks);
  const size_t minStripe = limits.workers > 0 ? 1 : kMinStripeWords;
  return std::max<int32_t>(
      1, std::min<int32_t>(workers / masks, static_cast<int32_t>(std::max<size_t>(1, words / minStripe))));
}

// The reference's spots of one mask's cells: a flood from each first cell not yet taken.
std::vector<FineSpot> SpotsByFlood(CellMap left, FineSpot::Kind kind) {
  std::vector<FineSpot> spots;
  while (!left.empty()) {
    FineSpot spot;
    spot.kind = kind;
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
    spot.x = sumX / static_cast<double>(spot.pixels);
    spot.y = sumY / static_cast<double>(spot.pixels);
    spots.push_back(spot);
  }
  return spots;
}

// The spots of one mask's cells, every one, in the order of their first cells (row, then column):
// the order in which a flood from each first cell not yet taken meets them. Cells that touch
// (8 neighbours) are joined row against row below, each cell with those of the next row at most
// one column away; a spot's sums are of whole numbers, the same in any order.
std::vector<FineSpot> SpotsOf(const CellMap& cells, FineSpot::Kind kind) {
  std::vector<std::pair<CellKey, const Cell*>> order;
  order.reserve(cells.size());
  for (const auto& [key, cell] : cells) order.emplace_back(key, &cell);
  std::vector<size_t> parent(order.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto find = [&parent](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto join = [&](size_t a, size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  };
  size_t rowStart = 0;
  while (rowStart < order.size()) {
    const int32_t row = order[rowStart].first.first;
    size_t rowEnd = rowStart;
    while (rowEnd < order.size() && order[rowEnd].first.first == row) ++rowEnd;
    for (size_t i = rowStart; i + 1 < rowEnd; ++i)
      if (order[i + 1].first.second == order[i].first.second + 1) join(i, i + 1);
    if (rowEnd < order.size() && order[rowEnd].first.first == row + 1) {
      size_t j = rowEnd;
      for (size_t i = rowStart; i < rowEnd; ++i) {
        const int32_t column = order[i].first.second;
        while (j < order.size() && order[j].first.first == row + 1 && order[j].first.second < column - 1) ++j;
        for (size_t k = j; k < order.size() && order[k].first.first == row + 1 && order[k].first.second <= column + 1; ++k)
          join(i, k);
      }
    }
    rowStart = rowEnd;
  }
  std::vector<FineSpot> spots;
  std::vector<size_t> spotOf(order.size(), SIZE_MAX);
  std::vector<std::pair<double, double>> sums;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t root = find(i);
    if (spotOf[root] == SIZE_MAX) {
      spotOf[root] = spots.size();
      FineSpot spot;
      spot.kind = kind;
      spot.left = spot.top = INT_MAX;
      spot.right = spot.bottom = INT_MIN;
      spots.push_back(spot);
      sums.emplace_back(0, 0);
    }
    FineSpot& spot = spots[spotOf[root]];
    const Cell& c = *order[i].second;
    spot.pixels += c.pixels;
    sums[spotOf[root]].first += c.sumX;
    sums[spotOf[root]].second += c.sumY;
    spot.left = std::min(spot.left, c.left);
    spot.top = std::min(spot.top, c.top);
    spot.right = std::max(spot.right, c.right);
    spot.bottom = std::max(spot.bottom, c.bottom);
  }
  for (size_t k = 0; k < spots.size(); ++k) {
    spots[k].x = sums[k].first / static_cast<double>(spots[k].pixels);
    spots[k].y = sums[k].second / static_cast<double>(spots[k].pixels);
  }
  return spots;
}

}  // namespace

// One worker's part: a mask (0 standing, 1 ground) over the words [outLo, outHi) of the row,
// seeing [inLo, inHi).
class FineStripe {
 public:
  FineStripe(int kind, int32_t k, int32_t kMax, int32_t cellPixels, size_t inLo, size_t inHi, size_t outLo,
             size_t outHi)
      : kind_(kind), kMax_(kMax), cellPixels_(std::max(1, cellPixels)), inLo_(inLo), inHi_(inHi), outLo_(outLo),
        outHi_(outHi), cover_(k, inHi - inLo), mask_(inHi - inLo, 0) {
    cellBase_ = static_cast<int32_t>(64 * outLo_ / static_cast<size_t>(cellPixels_));
    const int32_t cellEnd = static_cast<int32_t>((64 * outHi_ - 1) / static_cast<size_t>(cellPixels_));
    dense_.resize(static_cast<size_t>(cellEnd - cellBase_ + 1));
  }

  // Page row `row` of the raster: the standing bits of the whole row and its written spans.
  void Row(int32_t row, const uint64_t* standing, const std::vector<std::pair<int32_t, int32_t>>& spans) {
    PushEmptyRows(row);
    const size_t n = inHi_ - inLo_;
    if (kind_ == 0) {
      std::copy(standing + inLo_, standing + inHi_, mask_.data());
    } else {
      // The ground: written and not standing.
      std::fill(mask_.begin(), mask_.end(), 0);
      const int32_t lo = static_cast<int32_t>(64 * inLo_), hi = static_cast<int32_t>(64 * inHi_);
      for (const auto& [from, to] : spans)
        fine::SetBitRange(mask_.data(), std::max(from, lo) - lo, std::min(to, hi) - lo);
      for (size_t w = 0; w < n; ++w) mask_[w] &= ~standing[inLo_ + w];
    }
    PushMask(row);
    nextRow_ = row + 1;
  }

  // The raster is over: K more empty rows bring out every row still waiting.
  void EndRaster() {
    std::fill(mask_.begin(), mask_.end(), 0);
    for (int32_t r = nextRow_; r < nextRow_ + kMax_; ++r) PushMask(r);
    nextRow_ += kMax_;
  }

  // The cells gathered, this stripe's part of each.
  CellMap& Cells() {
    FlushCellRow();
    return cells_;
  }
  int Kind() const { return kind_; }

 private:
  // Empty rows up to (not including) row `until`; a long run of empty rows only needs K of them
  // to bring out every row still waiting (K of the larger mask, as both masks go the same way).
  void PushEmptyRows(int32_t until) {
    std::fill(mask_.begin(), mask_.end(), 0);
    const int32_t stop = std::min(until, nextRow_ + kMax_);
    for (int32_t r = nextRow_; r < stop; ++r) PushMask(r);
    if (until > stop) {
      // Rows past those K are empty and stay empty: the cover starts again at row `until`.
      cover_.Reset();
    }
    nextRow_ = std::max(nextRow_, until);
  }

  // Page row r of the mask. The cover has had every row since it last started again, so the row
  // it brings out is r - K + 1.
  void PushMask(int32_t r) {
    if (cover_.Push(mask_.data()) && cover_.Any()) Gather(r - cover_.K() + 1, cover_.Fine());
  }

  void Gather(int32_t y, const uint64_t* fine) {
    const int32_t cy = y / cellPixels_;
    bool any = false;
    for (size_t w = outLo_; w < outHi_ && !any; ++w) any = fine[w - inLo_] != 0;
    if (!any) return;
    if (cy != cellRow_) {
      FlushCellRow();
      cellRow_ = cy;
    }
    for (size_t w = outLo_; w < outHi_; ++w) {
      uint64_t bits = fine[w - inLo_];
      while (bits != 0) {
        const int32_t x = static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
        const size_t i = static_cast<size_t>(x / cellPixels_ - cellBase_);
        if (dense_[i].pixels == 0) touched_.push_back(i);
        dense_[i].Add(x, y);
      }
    }
  }

  void FlushCellRow() {
    for (size_t i : touched_) {
      cells_[{cellRow_, cellBase_ + static_cast<int32_t>(i)}].Merge(dense_[i]);
      dense_[i] = Cell{};
    }
    touched_.clear();
  }

  int kind_;
  int32_t kMax_, cellPixels_;
  size_t inLo_, inHi_, outLo_, outHi_;
  fine::WordCover cover_;
  std::vector<uint64_t> mask_;
  int32_t nextRow_ = 0;
  // The cells of one cell row, by column from cellBase_, until the rows pass on to the next.
  int32_t cellRow_ = -1;
  int32_t cellBase_ = 0;
  std::vector<Cell> dense_;
  std::vector<size_t> touched_;
  CellMap cells_;
};

struct FineFeatureFinder::State {
  FineLimits limits;
  int32_t width = 0;
  int32_t height = 0;
  int32_t nextRow = 0;  // the next page row to take
  CellMap cells[2];
  std::vector<FineSpot> spots[2];   // once finished

  // ---- The reference: byte masks and pixel counters on the calling thread ----
  std::unique_ptr<SquareCover> standing, ground;
  std::vector<uint8_t> standingMask, groundMask;
  std::vector<int32_t> fine;
  int32_t rebased = 0;  // the covers count rows from here

  // ---- The word cover: the queue and its workers ----
  size_t words = 0;
  int32_t slotCount = 0;
  std::vector<uint64_t> slotBits;       // per slot: the standing words
  std::vector<std::vector<std::pair<int32_t, int32_t>>> slotSpans;   // per slot: the written columns
  std::vector<int32_t> slotRows;
  std::vector<SlotKind> slotKinds;
  Counter published;                    // slots handed to the workers
  int32_t freeBelow = 0;                // slots below this one are free to write (calling thread's)
  std::vector<std::unique_ptr<FineStripe>> stripes;
  std::unique_ptr<Counter[]> consumed;  // slots each worker is done with
  std::vector<std::thread> threads;
  fine::RowPacker packer;
  bool rowOpen = false;
  bool finished = false;

  bool Checking() const { return width > 0 && (limits.minStanding > 1 || limits.minGap > 1); }
  bool Words() const { return !limits.reference; }

  void StartReference() {
    if (limits.minStanding > 1) standing = std::make_unique<SquareCover>(limits.minStanding, width);
    if (limits.minGap > 1) ground = std::make_unique<SquareCover>(limits.minGap, width);
    standingMask.assign(width, 0);
    groundMask.assign(width, 0);
  }

  void StartWords() {
    words = (static_cast<size_t>(width) + 63) / 64;
    const int32_t kMax = std::max(limits.minStanding > 1 ? limits.minStanding : 0,
                                  limits.minGap > 1 ? limits.minGap : 0);
    const int32_t perMask = WorkersPerMask(limits, words);
    for (int kind = 0; kind < 2; ++kind) {
      const int32_t k = kind == 0 ? limits.minStanding : limits.minGap;
      if (k <= 1) continue;
      const size_t halo = (static_cast<size_t>(k) - 1 + 63) / 64;
      for (int32_t s = 0; s < perMask; ++s) {
        const size_t outLo = words * static_cast<size_t>(s) / static_cast<size_t>(perMask);
        const size_t outHi = words * static_cast<size_t>(s + 1) / static_cast<size_t>(perMask);
        const size_t inLo = outLo >= halo ? outLo - halo : 0;
        const size_t inHi = std::min(words, outHi + halo);
        stripes.push_back(
            std::make_unique<FineStripe>(kind, k, kMax, limits.cellPixels, inLo, inHi, outLo, outHi));
      }
    }
    slotCount = static_cast<int32_t>(std::clamp<size_t>(kQueueBytes / (8 * words), kMinSlots, kMaxSlots));
    slotBits.assign(static_cast<size_t>(slotCount) * words, 0);
    slotSpans.resize(static_cast<size_t>(slotCount));
    slotRows.assign(static_cast<size_t>(slotCount), 0);
    slotKinds.assign(static_cast<size_t>(slotCount), SlotKind::Row);
    consumed = std::make_unique<Counter[]>(stripes.size());
    for (size_t i = 0; i < stripes.size(); ++i) threads.emplace_back([this, i] { Work(i); });
  }

  uint64_t* SlotStanding(int32_t n) { return slotBits.data() + static_cast<size_t>(n % slotCount) * words; }
  std::vector<std::pair<int32_t, int32_t>>& SlotSpans(int32_t n) { return slotSpans[static_cast<size_t>(n % slotCount)]; }

  // The next slot, once every worker is done with what it held. The workers' counters are
  // looked at only once the slots known to be free are used up: then every slot up to a queue
  // past the slowest worker is free, so a worker that keeps up is asked about once a queue.
  int32_t TakeSlot() {
    const int32_t n = published.value.load(std::memory_order_relaxed);
    if (n < freeBelow) return n;
    int32_t least = INT_MAX;
    for (size_t i = 0; i < stripes.size(); ++i) {
      AwaitAtLeast(consumed[i].value, n - slotCount + 1);
      least = std::min(least, consumed[i].value.load(std::memory_order_acquire));
    }
    freeBelow = (least == INT_MAX ? n : least) + slotCount;
    return n;
  }

  void Publish(int32_t n, SlotKind kind, int32_t row) {
    slotKinds[static_cast<size_t>(n % slotCount)] = kind;
    slotRows[static_cast<size_t>(n % slotCount)] = row;
    Announce(published.value, n + 1);
  }

  void Work(size_t i) {
    FineStripe& stripe = *stripes[i];
    for (int32_t n = 0;; ++n) {
      AwaitAtLeast(published.value, n + 1);
      const SlotKind kind = slotKinds[static_cast<size_t>(n % slotCount)];
      if (kind == SlotKind::Stop) return;
      if (kind == SlotKind::EndRaster)
        stripe.EndRaster();
      else
        stripe.Row(slotRows[static_cast<size_t>(n % slotCount)], SlotStanding(n), SlotSpans(n));
      Announce(consumed[i].value, n + 1);
    }
  }

  // Stops the workers, takes their cells and makes the spots of both masks, side by side (the
  // reference: one after the other, by its flood).
  void Finish() {
    if (finished) return;
    finished = true;
    if (!threads.empty()) {
      Publish(TakeSlot(), SlotKind::Stop, 0);
      for (std::thread& t : threads) t.join();
      threads.clear();
      for (const std::unique_ptr<FineStripe>& stripe : stripes) {
        CellMap& into = cells[stripe->Kind()];
        if (into.empty()) {
          into = std::move(stripe->Cells());
          continue;
        }
        for (const auto& [key, cell] : stripe->Cells()) into[key].Merge(cell);
      }
      stripes.clear();
      std::thread standingSpots([this] { spots[0] = SpotsOf(cells[0], FineSpot::Kind::Standing); });
      spots[1] = SpotsOf(cells[1], FineSpot::Kind::Gap);
      standingSpots.join();
      return;
    }
    spots[0] = SpotsByFlood(std::move(cells[0]), FineSpot::Kind::Standing);
    spots[1] = SpotsByFlood(std::move(cells[1]), FineSpot::Kind::Gap);
  }

  // ---- The reference's rows ----

  void Gather(int kind, int32_t y, const std::vector<int32_t>& columns) {
    const int32_t c = std::max(1, limits.cellPixels);
    Cell* cell = nullptr;
    int32_t cellColumn = -1;
    for (int32_t x : columns) {
      if (x / c != cellColumn) {
        cellColumn = x / c;
        cell = &cells[kind][{y / c, cellColumn}];
      }
      cell->Add(x, y);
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

int32_t FineFinderWorkers(const FineLimits& limits, int32_t width) {
  if (limits.reference || width <= 0) return 0;
  return CoverMasks(limits) * WorkersPerMask(limits, (static_cast<size_t>(width) + 63) / 64);
}

FineFeatureFinder::FineFeatureFinder(const FineLimits& limits) : state_(std::make_unique<State>()) {
  state_->limits = limits;
}

FineFeatureFinder::~FineFeatureFinder() { state_->Finish(); }

void FineFeatureFinder::StartRaster(int32_t width, int32_t height) {
  State& s = *state_;
  if (s.width != 0 || s.finished || width <= 0 || height <= 0) return;
  s.width = width;
  s.height = height;
  if (!s.Checking()) return;
  if (s.Words())
    s.StartWords();
  else
    s.StartReference();
}

void FineFeatureFinder::BeginRow(int32_t row) {
  State& s = *state_;
  s.rowOpen = false;
  if (!s.Checking() || s.finished) return;
  if (row < s.nextRow || row >= s.height) return;  // rows are in order; others are not the page's
  s.rowOpen = true;
  if (s.Words()) {
    const int32_t n = s.TakeSlot();
    s.packer.Start(s.SlotStanding(n), s.words);
    s.SlotSpans(n).clear();
  } else {
    s.PushEmptyRows(row);
    std::fill(s.standingMask.begin(), s.standingMask.end(), 0);
    std::fill(s.groundMask.begin(), s.groundMask.end(), 0);
  }
  s.nextRow = row;
}

void FineFeatureFinder::AddSpan(int32_t column, const uint8_t* levels, int32_t count, const uint64_t* standing) {
  State& s = *state_;
  if (!s.rowOpen || count <= 0) return;
  // The span's part on the page.
  const int64_t from = std::max<int64_t>(column, 0);
  const int64_t to = std::min<int64_t>(int64_t{column} + count, s.width);
  if (from >= to) return;
  const uint8_t* at = levels + (from - column);
  if (s.Words()) {
    const int32_t n = s.published.value.load(std::memory_order_relaxed);
    s.SlotSpans(n).emplace_back(static_cast<int32_t>(from), static_cast<int32_t>(to));
    if (standing != nullptr)
      s.packer.SpanBits(standing, static_cast<int32_t>(from), static_cast<int32_t>(to));
    else
      s.packer.Span(at, static_cast<int32_t>(from), static_cast<int32_t>(to));
    return;
  }
  for (int64_t x = from; x < to; ++x) {
    const uint8_t standing = at[x - from] == 0;
    s.standingMask[x] = standing;
    s.groundMask[x] = standing ^ 1;
  }
}

void FineFeatureFinder::EndRow() {
  State& s = *state_;
  if (!s.rowOpen) return;
  s.rowOpen = false;
  const int32_t row = s.nextRow;
  if (s.Words()) {
    s.packer.Finish();
    s.Publish(s.published.value.load(std::memory_order_relaxed), SlotKind::Row, row);
  } else
    s.PushMasks(row);
  s.nextRow = row + 1;
}

void FineFeatureFinder::EndRaster() {
  State& s = *state_;
  EndRow();
  if (!s.Checking() || s.finished) return;
  if (s.Words()) {
    s.Publish(s.TakeSlot(), SlotKind::EndRaster, 0);
    return;
  }
  std::fill(s.standingMask.begin(), s.standingMask.end(), 0);
  std::fill(s.groundMask.begin(), s.groundMask.end(), 0);
  const int32_t k = std::max(s.standing ? s.standing->K() : 0, s.ground ? s.ground->K() : 0);
  for (int32_t r = s.nextRow; r < s.nextRow + k; ++r) s.PushMasks(r);
  s.nextRow += k;
}

void FineFeatureFinder::OnHeader(const JobHeader& header) {
  if (header.hasRaster) StartRaster(header.rasterWidth, header.rasterHeight);
}

void FineFeatureFinder::OnRow(const RasterRow& row) {
  BeginRow(row.row);
  for (const RasterSpan& span : row.spans)
    AddSpan(span.column, span.levels.data(), static_cast<int32_t>(span.levels.size()));
  EndRow();
}

void FineFeatureFinder::OnVectorSetup(const VectorSetup&) { EndRaster(); }

std::vector<FineSpot> FineFeatureFinder::Spots(uint64_t minPixels) const {
  state_->Finish();
  std::vector<FineSpot> spots;
  for (int kind = 0; kind < 2; ++kind)
    for (const FineSpot& spot : state_->spots[kind])
      if (spot.pixels >= minPixels) spots.push_back(spot);
  std::sort(spots.begin(), spots.end(), [](const FineSpot& a, const FineSpot& b) {
    return std::pair(a.top, a.left) < std::pair(b.top, b.left);
  });
  return spots;
}

}  // namespace stamp::jobs
