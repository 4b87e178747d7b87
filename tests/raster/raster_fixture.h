// A small raster device for the raster tests: a device record of the test's page size, band
// height and layout, with band memory, ring rows and previous row allocated as STARTDOC does,
// and a spool job whose writes are recorded. Rows written to the job can be parsed back.
//
//   RasterOptions o;  o.width = 40;  o.height = 30;  o.shoulders = 4;  o.widening = 1;
//   RasterDevice dev(o);
//   auto rows = dev.RunPage(image);     // image[y][x] true = black (image pixel)
//   rows[y] holds the W levels of page row y
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/device_record.h"
#include "support/temp_profile.h"

namespace stamp::rastertest {

struct RasterOptions {
  int16_t width = 64;
  int16_t height = 48;
  int32_t bandRows = 0;      // 0: the whole page in one band
  bool segmented = false;    // 64 KiB segments of whole rows
  int16_t power = 50;        // L
  int16_t shoulders = 0;     // S in rows
  int16_t widening = 0;      // E
  int16_t compression = 7;
  int16_t fenced = 0;
  int16_t jobType = 0;
  int16_t resolution = 302;
  int32_t ringSize = -1;     // -1: 2 (S + E), as ENABLE computes it
  bool allocateRing = true;  // false: leave ring rows and previous row to the test
};

using Image = std::vector<std::vector<bool>>;   // [y][x], true = black

// One span of a written row: its column and its data. In raw mode levels are the span's bytes;
// in segment mode segments holds (count, first data byte, second data byte or -1).
struct WrittenSpan {
  int32_t x = 0;
  std::vector<uint8_t> levels;
  struct Segment {
    uint32_t count;
    int first;
    int last;
  };
  std::vector<Segment> segments;
};
struct WrittenRow {
  int32_t y = 0;
  std::vector<WrittenSpan> spans;
};

// Parses "\033*p<y>Y", "\033*p<x>X" and "\033*b<n>W" commands; compression 7 reads n data bytes,
// any other one or two (bit 7 of the first set). Fails the test on anything else.
std::vector<WrittenRow> ParseRows(const std::string& bytes, bool raw);

class RasterDevice {
 public:
  explicit RasterDevice(const RasterOptions& options);
  ~RasterDevice();
  RasterDevice(const RasterDevice&) = delete;
  RasterDevice& operator=(const RasterDevice&) = delete;

  DeviceRecord* device() const { return device_; }
  const RasterOptions& options() const { return options_; }

  // Allocates what STARTDOC would (when allocateRing), then BuildShoulderProfile.
  void StartJob();
  // Band drawing: bandRect = (0, top, W, bottom); pixels in band coordinates.
  void SetBand(int32_t top, int32_t bottom);
  void SetBlack(int32_t bandRow, int32_t x);
  bool IsWhite(int32_t bandRow, int32_t x) const;
  uint8_t* BandRow(int32_t bandRow) const;

  // Draws the image band by band, flushing each band, then FlushRowRing. Returns the bytes
  // written to the job meanwhile.
  std::string RunImage(const Image& image);
  // RunImage, parsed as raw rows into a page of levels; rows not written stay empty.
  std::vector<std::vector<uint8_t>> RunPage(const Image& image);

  // Bytes written to the job since the last call.
  std::string TakeBytes();

 private:
  RasterOptions options_;
  std::unique_ptr<stamp::test::TempProfile> profile_;
  DeviceRecord* device_ = nullptr;
};

// Chebyshev distance transform of an image: for every pixel the distance to the nearest black
// pixel (larger of row and column offset), or -1 when the image has none.
std::vector<std::vector<int32_t>> ChebyshevDistances(const Image& image);

}  // namespace stamp::rastertest
