// Vector pages printed on the real driver: a device context with a fresh profile and settings of
// the test's choice, a page read by one of the readers, the job read back with the job reader.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/jobs.h"
#include "pages/emf_canvas.h"
#include "platform/gdi/dc/dc.h"
#include "support/temp_profile.h"

namespace stamp::test {

struct PrintSetup {
  int16_t resolution = 302;   // 302 dpi
  int16_t pieceWidth = 700;    // tenths of a millimetre
  int16_t pieceLength = 400;
  int16_t jobType = 2;
  int16_t fenced = 1;
  int16_t shoulders = 0;
};

enum class Format { Emf, Wmf, Svg };

struct Printed {
  bool drawn = false;           // the reader accepted the page
  std::string error;            // its error otherwise
  pages::VectorPageResult result;
  std::string warnings;         // what the reader wrote for the user
  jobs::Job job;                // when drawn and printed
  bool printed = false;
};

class ReaderRun {
 public:
  explicit ReaderRun(const PrintSetup& setup = {});
  ~ReaderRun();
  host::dc::DeviceContext& dc() { return *dc_; }
  // Reads and draws the page, prints it and reads the job back (rows kept).
  Printed Print(Format format, const std::vector<uint8_t>& bytes,
                const pages::VectorPageOptions& options = {}, const pages::XFORM& base = {});
  // Draws with `draw` (false with the error: nothing is printed), prints and reads the job back.
  Printed Print(const std::function<bool(host::dc::DeviceContext&, std::string&)>& draw);

 private:
  Printed PrintDrawn(Printed out);
  TempProfile profile_;
  std::string jobPath_;
  std::unique_ptr<host::dc::DeviceContext> dc_;
};

std::vector<uint8_t> ReadData(const std::string& name);   // tests/data/pages/NAME
std::vector<uint8_t> Bytes(const std::string& text);

// A figure's box in job points; the figures of a job as boxes, in cutting order.
struct FigureBox {
  int32_t x0, y0, x1, y1;
  size_t points;
  bool closed;
};
std::vector<FigureBox> Boxes(const jobs::Job& job);
std::string Describe(const std::vector<FigureBox>& boxes);
// Raster pixels at level 0 (standing image) in a rectangle of the job's rows.
int64_t BlackPixels(const jobs::Job& job, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Millimetres to job pixels at a resolution code's dpi.
int32_t Px(double mm, int dpi);

}  // namespace stamp::test
