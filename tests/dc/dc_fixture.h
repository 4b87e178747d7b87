// A device context on the real driver for tests: a fresh profile, settings of the test's choice
// (shoulders and widening off by default, so a level is 0 exactly where the page is black), an
// optional band height, and the job read back with the job reader.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/device_record.h"
#include "jobs/jobs.h"
#include "platform/gdi/dc/dc.h"
#include "support/temp_profile.h"

namespace stamp::test {

struct DcOptions {
  int16_t resolution = 161;
  int16_t pieceWidth = 600;     // tenths of a millimetre: 380 pixels at 161
  int16_t pieceLength = 400;    // 253 pixels at 161
  int16_t jobType = 2;
  int16_t fenced = 0;
  int16_t shoulders = 0;
  int16_t bits = 0;
  int16_t compression = 7;
  int32_t bandRows = 0;         // 0: the height ENABLE chose
  bool segmented = false;
};

class DcRun {
 public:
  explicit DcRun(const DcOptions& options = {});
  ~DcRun();
  host::dc::DeviceContext& dc() { return *dc_; }
  DeviceRecord* record() { return static_cast<DeviceRecord*>(dc_->Device()); }
  const std::string& jobPath() const { return jobPath_; }

  // StartDoc, EndPage, EndDoc; the job's bytes (empty when a step failed: see ok()).
  std::string Print();
  bool ok() const { return ok_; }
  // The printed job, rows kept. Fails the test when the job does not read.
  jobs::Job Job();

 private:
  TempProfile profile_;
  std::string jobPath_;
  std::unique_ptr<host::dc::DeviceContext> dc_;
  std::string bytes_;
  bool ok_ = false;
};

// Levels of a job with one span a row (unfenced): level[y][x], -1 where no row was written.
using Grid = std::vector<std::vector<int>>;
Grid Levels(const jobs::Job& job);
// Black (level 0) pixels of a grid in [x0, x1) x [y0, y1).
int CountBlack(const Grid& grid, int x0, int y0, int x1, int y1);
bool Black(const Grid& grid, int x, int y);
// The figures as point lists, sorted, for comparing without the cutting order.
std::vector<std::vector<jobs::Point>> SortedFigures(const jobs::Job& job);
// Grid as text ('#' black, '.' other), for failure messages.
std::string Ascii(const Grid& grid, int x0, int y0, int x1, int y1);

// A DIB of the given bits per pixel from a grey picture (top row first): palette grey i at index
// i for 8 bits, black/white for 1 bit (grey < 128 is black).
host::dc::Dib MakeDib(int width, int height, int bitCount, const std::vector<uint8_t>& greyTopFirst,
                      bool topDown = false);
// The same 8-bit picture RLE8 encoded.
host::dc::Dib MakeRle8(int width, int height, const std::vector<uint8_t>& greyTopFirst);

}  // namespace stamp::test

namespace stamp::test {
// Equal jobs, or where the first byte differs (jobs are far too long to print whole).
::testing::AssertionResult SameJob(const std::string& a, const std::string& b);
}  // namespace stamp::test
