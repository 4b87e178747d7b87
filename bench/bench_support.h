// Pages and jobs for the benchmarks: synthetic stamp bitmaps and the driver run over them
// through its entry points (ENABLE, CONTROL STARTDOC / NEXTBAND / ENDDOC, DISABLE).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "raster/raster.h"

namespace stamp::bench {

// One bit a pixel, set bit white, rows padded to 16 pixels as the band bitmap's.
struct BitPage {
  int32_t width = 0, height = 0, rowBytes = 0;
  std::vector<uint8_t> bits;
  void SetBlack(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
  }
  double BlackShare() const;
};

enum class PageKind { kText, kDiagonals };
const char* PageName(PageKind kind);
// Glyph-like shapes (bars, rings, slants, dots) of about 4 mm at 1209 dpi in lines, or parallel
// and crossing strokes at 30, 60, 120 and 150 degrees.
BitPage MakePage(PageKind kind, int32_t width, int32_t height);

struct JobSettings {
  int16_t resolution = 1209;
  int16_t widthTenthsMm = 762;    // 3 in
  int16_t lengthTenthsMm = 508;   // 2 in
  int16_t shouldersMils = 25;
  int16_t widening = 1;
  int16_t power = 80;
  int16_t compression = 7;
};
// Shoulders in mils and widening for a delay D at 1209 dpi: D = 1, 16, 31, 66 give S = 1, 15,
// 30, 60 with E = 0, 1, 1, 6.
JobSettings SettingsForDelay(int32_t delay);

// An enabled device: the page drawn band by band by copying rows of a BitPage.
class BenchDevice {
 public:
  // port: "null:" for /dev/null (set up by UseBenchProfile), "FILE:" for the file chosen.
  BenchDevice(const JobSettings& settings, const char* port = "null:");
  ~BenchDevice();
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  DeviceRecord* device() const { return device_; }
  int32_t Width() const;
  int32_t Height() const;
  // One whole job of the page; true when every step answered 1.
  bool Print(const BitPage& page);

 private:
  DeviceRecord* device_ = nullptr;
};

// Seconds one pass of the page through a band consumer takes, called directly on a device
// record set up as STARTDOC leaves it (no ENABLE): bands of about 1 MiB, each handed over in
// the runs of rows a 64 KiB segment holds, as FlushBand does, rows written raw to /dev/null.
// D = shoulders + widening (rows), L = power.
double TimeConsumer(const BitPage& page, int16_t shoulders, int16_t widening, int16_t power,
                    ConsumeBandRowsFn consumer);
// The levels by distance the driver uses for that shoulder (ProfileLevels, 0 .. D - 1).
std::vector<uint8_t> ShoulderLevels(int16_t shoulders, int16_t widening, int16_t power);

// Points the profile at a temporary file with the port "null:" mapped to /dev/null and
// "Fenced" off, so that every row is written. Idempotent.
void UseBenchProfile();
// Where written bytes vanish: /dev/null, or /dev/zero where /dev/null is not the device (a
// machine where it became a plain file).
const char* DiscardPath();

// The page of a raw job written with no widening and every row: its level-0 pixels are the
// image.
class PageFromJob : public jobs::JobVisitor {
 public:
  explicit PageFromJob(BitPage& page) : page_(page) {}
  void OnHeader(const jobs::JobHeader& header) override;
  void OnRow(const jobs::RasterRow& row) override;

 private:
  BitPage& page_;
};
std::string BenchTempDir();

}  // namespace stamp::bench
