// The fast band consumer's state for one job, kept between ConsumeBandRows calls.
//
// Rows are grouped in blocks of D rows from the page top. While the rows of block b are being
// consumed, the rows of block b - 1 are emitted, one for each row consumed:
//
//   block b-1   [ C(s0) C(s0+1) ... C(s1-1) ]   C = min(U, Vb): distance to the image above
//                                               the row and below it within its block
//   block b     [ h(s1) ... h(i) ]  A           h: row distances; A: distance from row s1 down
//                                               to the image of rows s1 .. i
//
// Row r = i - D (offset j = i - s1 in block b - 1) leaves with distance min(C(r), Z), where
// Z = k + (A eroded by k columns), k = s1 - r, is the distance to the image of block b.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/device_record.h"
#include "raster/fast_kernels.h"
#include "raster/fast_rows.h"

namespace stamp::fast {

constexpr int32_t kMargin = 128;    // readable columns left and right of every distance row
constexpr int32_t kTableSize = 80;  // level table entries (five blocks of 16)

struct JobKey {
  DeviceRecord* device;
  int16_t spoolJob;
  const uint8_t* ring0;
  const uint8_t* previousRow;
  int32_t delay, width, height, ringRows;
  int16_t power;

  bool operator==(const JobKey&) const = default;
};

JobKey KeyOf(DeviceRecord* device);

// A distance row: its bytes (kMargin readable on either side) or, when far, every pixel at the
// cap (no image within reach); far rows are not stored.
struct DistanceRow {
  uint8_t* data;
  bool far;
};

struct JobState {
  JobKey key;
  int32_t D = 0, W = 0, H = 0;
  uint8_t fill = 0;
  int32_t consumed = 0;             // rows consumed; RowsConsumed(device) between calls
  uint8_t table[kTableSize];        // level by distance, non-decreasing; D and above: fill
  int32_t tableBlocks = 1;          // blocks of 16 entries that hold distances 0 .. D
  RowTables rows;

  int32_t stride = 0;               // bytes a distance row takes
  std::unique_ptr<uint8_t[]> memory;
  std::unique_ptr<uint64_t[]> words;   // image bits of the row being consumed
  uint8_t* farRow = nullptr;           // every byte D
  DistanceRow x[kMaxDelay];         // C of block b - 1, slot j: U of block b once row s0+j left
  DistanceRow hb[kMaxDelay];        // h of block b (Vb in place when the block is complete)
  uint8_t* a = nullptr;             // A of block b
  bool aEmpty = true;               // no image in block b yet (A is all cap)
  int32_t aLo = 0, aHi = 0;         // columns of block b's image: [aLo, aHi]
  uint8_t* s = nullptr;             // scratch: minima of A over windows
  uint8_t* t = nullptr;             // scratch rows (U of the row consumed; the rows waiting at
  uint8_t* t2 = nullptr;            // the end)

  // A stripe of the page's columns: this state sees columns colBase .. colBase + W - 1 and
  // writes levels only for its own columns [outLo, outHi) of them (its neighbours write the
  // rest); it hands no row to EmitRasterRow. The whole page: colBase 0, [0, W), emits.
  int32_t colBase = 0;
  int32_t outLo = 0, outHi = 0;
  bool emits = true;
  // A job consumed in stripes on several threads: this state only keeps the key and the count,
  // the stripes do the work (see fast_stripes.cpp).
  std::vector<std::unique_ptr<JobState>> stripes;
  std::shared_ptr<void> pool;
  std::shared_ptr<void> encoder;   // the rows being encoded by the stripes' threads
  // Standing bits of the leaving rows, made where their levels are made, for a job whose rows
  // are watched for them (RowObserverWantsStanding): a row of bits beside each RowRing row, page
  // row r in row r % ringRows, bit x % 64 of word x / 64 set for level 0 at column x. The job
  // consumed in stripes owns them (standingRows); each stripe packs the bits of its own columns
  // of every row it writes, whole bytes of its own as its columns start on a byte. Null: none.
  std::unique_ptr<uint64_t[]> standingRows;
  uint64_t* standing = nullptr;
  size_t standingWords = 0;        // words a row of bits takes

  // The bits of page row r, or null when the job makes none.
  uint64_t* StandingRow(int32_t r) const {
    if (standing == nullptr || r < 0) return nullptr;
    return standing + size_t(r % key.ringRows) * standingWords;
  }

  const uint8_t* View(const DistanceRow& row) const { return row.far ? farRow : row.data; }
  // Where the levels of page row r go: its RowRing row, from this state's first column.
  uint8_t* Dest(DeviceRecord* device, int32_t r) const;
};

// Allocates and sets up the state of a job starting now; null when the job cannot be done here
// (a level table that is not non-decreasing, or no memory), the painter then does it.
std::unique_ptr<JobState> NewJobState(DeviceRecord* device);
// The same for the stripe of columns [lo, hi) of the page, which writes [outLo, outHi).
std::unique_ptr<JobState> NewStripeState(DeviceRecord* device, int32_t lo, int32_t hi,
                                         int32_t outLo, int32_t outHi);

// The state of the device's job, or null.
JobState* FindJobState(DeviceRecord* device);
// Keeps state for the device's job (replacing what was kept for the device before).
JobState* KeepJobState(std::unique_ptr<JobState> state);
void DropJobState(DeviceRecord* device);
int32_t KeptJobStates();

// Consumption of one page row: the row is read (its image bits already loaded into words).
void ConsumeRow(JobState& st, DeviceRecord* device, int32_t i, bool hasImage);

// Writes the levels of page row r (offset j in its block, which precedes the block being
// consumed) into dest, from C and Z.
void LevelsOfLeavingRow(JobState& st, int32_t j, uint8_t* dest);

// Writes into the RowRing the levels of the rows consumed and not yet emitted, as the painter
// leaves them after its last consumed row; with future, also the rows below that the painter has
// already painted (up to D - 1 of them), and every other ring row refilled.
void WriteWaitingRows(JobState& st, DeviceRecord* device, bool future);

}  // namespace stamp::fast
