// The shoulder profile: the power level of a background pixel by its distance to the image.
//
//   level
//     L |                        ........   (full background from distance D on)
//       |                  ....
//     F |            ....                   F = L / 5, the foot of the shoulder
//     0 |___________                        image and widening: distances 0 .. E
//       0          E                 D = S + E
//
// Distances 1 .. E are the widening (laser off), E + 1 .. E + S the S points of a Bresenham line
// from F to L. Distance is the larger of the row and column offsets, so ProfileSquare[dx][dy] is
// ProfileLevels[max(dx, dy)].
//
// The record has room for D up to 72 (144 ring rows). A larger D (shoulder and widening are
// read from the profile without range checks when the dialog is bypassed) is not engraved
// silently as something else: the shoulder is narrowed so that D fits, and the user is told so.
// A negative shoulder or widening counts as 0, likewise with a message.
#include <algorithm>
#include <cstring>

#include "host/user.h"
#include "raster/raster.h"

namespace stamp {
namespace {

constexpr const char* kTitle = "Tessan Stamp";

// Writes ProfileLevels[E + 1 .. E + S]; every write stays within E + S.
void WriteShoulderLine(DeviceRecord* device, int32_t L, int32_t F, int32_t S, int32_t E) {
  uint8_t* levels = device->ProfileLevels;
  const int32_t lastIndex = E + S;
  int32_t j = E;
  int32_t v = F;
  if (L > S) {
    // Level-major: one step per level, a new distance whenever the error turns non-negative.
    const int32_t major = L - F, minor = S;
    int32_t e = 2 * minor - major;
    for (int32_t step = 0; step < major; ++step) {
      while (e >= 0) {
        ++j;
        if (j <= lastIndex) levels[j] = uint8_t(v);
        e -= 2 * major;
      }
      ++v;
      e += 2 * minor;
    }
  } else {
    // Distance-major: one step per distance, the level rising whenever the error allows.
    const int32_t major = S, minor = L - F;
    int32_t e = 2 * minor - major;
    for (int32_t step = 0; step < major; ++step) {
      while (e >= 0) {
        ++v;
        e -= 2 * major;
      }
      ++j;
      if (j <= lastIndex) levels[j] = uint8_t(v);
      e += 2 * minor;
    }
  }
}

}  // namespace

void BuildShoulderProfile(DeviceRecord* device) {
  if (device == nullptr) return;
  const int32_t L = device->RasterPower;
  int32_t S = std::max<int32_t>(device->shoulderRows, 0);
  int32_t E = std::max<int32_t>(device->StampBits, 0);
  const bool negative = device->shoulderRows < 0 || device->StampBits < 0;

  // D may not exceed 72, nor half the ring that STARTDOC allocated.
  const int32_t limit = std::min<int32_t>(kMaxDelay, RingRowCount(device) / 2);
  const int32_t asked = S + E;
  if (asked > limit) {
    E = std::min(E, limit);
    S = limit - E;
  }
  if ((asked > limit || negative) && device->JobType != 1) {
    char text[host::kFormatBufferSize];
    if (negative)
      host::FormatPrint(text,
                        "A negative shoulder or widening cannot be engraved. The job is engraved "
                        "with a widening of %ld and a shoulder of %ld pixels.",
                        long(E), long(S));
    else
      host::FormatPrint(text,
                        "The shoulder and widening reach %ld pixels at this resolution, more than "
                        "the %ld pixels the engraver's row memory can hold. The job is engraved "
                        "with a widening of %ld and a shoulder of %ld pixels.",
                        long(asked), long(limit), long(E), long(S));
    host::MessageBox(0, text, kTitle, host::MB_OK | host::MB_ICONEXCLAMATION);
  }

  std::memset(device->ProfileLevels, 0, sizeof device->ProfileLevels);
  const int32_t F = int32_t(L * 0.2);
  WriteShoulderLine(device, L, F, S, E);

  const int32_t D = S + E;
  device->rowDelay = int16_t(D);
  std::memset(device->ProfileSquare, 0, sizeof device->ProfileSquare);
  for (int32_t dx = 0; dx < D; ++dx)
    for (int32_t dy = 0; dy < D; ++dy)
      device->ProfileSquare[dx][dy] = device->ProfileLevels[std::max(dx, dy)];

  // No row consumed yet (see RowsConsumed).
  device->outputRow = -D - 1;

  if (device->JobType != 1 && !RowRingReady(device))
    host::MessageBox(0,
                     "There is not enough memory for the engraving rows. The job is written "
                     "without its raster engraving.",
                     kTitle, host::MB_OK | host::MB_ICONEXCLAMATION);
}

}  // namespace stamp
