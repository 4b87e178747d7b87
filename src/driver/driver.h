// The device and job core: enabling, page and band geometry, job header and trailer, and the
// resolution and paper tables.
#pragma once
#include <cstdint>

#include "driver/device_record.h"
#include "settings/device_settings.h"

namespace stamp {

// ---- Resolution and paper tables ----
struct ResolutionEntry {
  int16_t code;        // pixels per inch the page is rendered at
  int16_t nominal;     // dpi the job announces
  int16_t aspect;      // dpAspectX and dpAspectY
  int16_t aspectXY;    // dpAspectXY
};
constexpr int kResolutionCount = 14;
extern const ResolutionEntry kResolutions[kResolutionCount];

// Aliases -1, -2 -> 161, -3 -> 403, -4 -> 1209; every other value passes unchanged. Either output
// may be null.
void NormalizeResolution(int16_t value, int16_t* horizontal, int16_t* vertical);
int16_t NominalDpi(int16_t code);
// Aspect triple for a normalised code; false (and the template values 302, 302, 427) for codes
// not in the table.
bool LookupAspect(int16_t code, int16_t* aspectX, int16_t* aspectY, int16_t* aspectXY);
bool IsResolutionCode(int16_t code);

struct PaperEntry {
  const char* name;    // Windows-1252
  int16_t x;           // tenths of a millimetre; the page width
  int16_t y;           // the page length
};
constexpr int kPaperCount = 41;
extern const PaperEntry PaperTable[kPaperCount];   // row n - 1 describes paper number n

// ---- Geometry ----
struct PageGeometry {
  int16_t pageWidth, pageLength;     // tenths of a millimetre
  int16_t pixelsAcross, pixelsDown;
  int16_t resolutionX, resolutionY;
};
// Also writes the normalised code back into settings.dmPrintQuality and dmYResolution.
PageGeometry ComputePageGeometry(DeviceSettings& settings);
// Fills bandWidth, rowBytes-derived sizes and the BandBitmap header from the page geometry and
// bandRows; the band memory must not exist yet (bmBits is left alone).
void InitBandBitmap(DeviceRecord* device);
// The layout step of InitBandBitmap: 64 KiB segments of whole rows (bandBytes rounded to whole
// 8-row groups) or one block of bandRows rows. InitBandBitmap chooses segments when the band
// exceeds 64 KiB; tests may force either.
void LayOutBandBitmap(DeviceRecord* device, bool segmented);
int16_t EnsureBandMemory(DeviceRecord* device);
void ClearBand(DeviceRecord* device);
// The maximum pen width in pixels for a resolution under the running host version.
int16_t MaxPenWidth(int16_t resolutionY);
// The size the host must set aside for a DeviceRecord.
uint16_t DeviceRecordSize();

// ---- Job header and trailer ----
int16_t WriteJobHeader(DeviceRecord* device, const char* jobName);
void WriteRasterSetup(DeviceRecord* device);
void WriteJobTrailer(DeviceRecord* device);

// Rounding used throughout: add 0.5, truncate toward zero.
inline int32_t RoundHalfUp(double v) { return int32_t(v + 0.5); }

}  // namespace stamp
