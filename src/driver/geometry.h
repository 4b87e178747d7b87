// Geometry helpers shared by ENABLE and the band set-up (private to the driver core).
#pragma once
#include <cstdint>

namespace stamp {

// Largest page size in pixels, either way: one below the 16-bit limit, so that the band position
// can always step past the page's last row without wrapping.
constexpr int16_t kMaxPagePixels = 32766;
// Most rows in one band: bmHeight and the band position are 16-bit.
constexpr int32_t kMaxBandRows = 32767;
// The band size rule divides this by twice the row length: one mebibyte of rows.
constexpr int32_t kBandBudgetBytes = 2097152;

// Whole 16-bit words per band row.
int32_t RowBytesFor(int16_t pixelsAcross);
// The band size rule, bounded by BoundBandRows.
int32_t BandRowsFor(int32_t rowBytes, int16_t pixelsDown);
// The largest band height not above rows (and at least 1) whose band positions never wrap.
int32_t BoundBandRows(int32_t rows, int16_t pixelsDown);
// Shoulder width in thousandths of an inch to rows, rounded, kept within 0 .. 32767.
int16_t ShoulderRowsFor(int16_t shoulders, int16_t resolutionX);

}  // namespace stamp
