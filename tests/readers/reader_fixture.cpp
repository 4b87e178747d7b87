/*
 * Takes a page from drawing calls to a decoded job and measures the result. A ReaderRun opens one
 * device context on a temporary profile; both Print overloads draw into it and hand a half-filled
 * Printed to PrintDrawn, which plays the document into a file and loads that file again. The free
 * functions then reduce the job to figure boxes and black pixel counts that tests can compare with
 * tolerances.
 */
#include "readers/reader_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "driver/driver.h"
#include "host/kernel.h"
#include "pages/emf_reader.h"
#include "pages/svg_reader.h"
#include "pages/wmf_reader.h"
#include "platform/gdi/spool/spooler.h"
#include "settings/settings.h"
#include "support/test_device.h"

namespace stamp::test {

// The output path and the Fenced entry are set before Open. If Open fails, the test is marked
// failed and dc_ stays null, so both Print overloads return an empty result while dc() must not be
// called.
ReaderRun::ReaderRun(const PrintSetup& o) {
  jobPath_ = profile_.dir() + "/job.prn";
  host::SetFileOutput(jobPath_);
  host::ProfileWriteString("Rubber", "Fenced", std::to_string(o.fenced).c_str());
  DeviceSettings s = TestSettings(o.resolution);
  s.dmPaperSize = 0;
  s.dmPaperWidth = o.pieceWidth;
  s.dmPaperLength = o.pieceLength;
  s.JobType = o.jobType;
  s.StampShoulders = o.shoulders;
  s.StampBits = 0;
  s.Compression = 7;
  std::string error;
  dc_ = host::dc::DeviceContext::Open(kModelName, "FILE:", &s, error);
  if (!dc_) ADD_FAILURE() << "Open: " << error;
}

// The context closes while the temporary profile still exists.
ReaderRun::~ReaderRun() { dc_.reset(); }

Printed ReaderRun::Print(Format format, const std::vector<uint8_t>& bytes,
                         const pages::VectorPageOptions& given, const pages::XFORM& base) {
  Printed out;
  if (!dc_) return out;
  std::ostringstream warnings;
  // Works on a copy because the warnings stream is local to this call; a stream set by the caller
  // is replaced.
  pages::VectorPageOptions options = given;
  options.warnings = &warnings;
  switch (format) {
    case Format::Emf: out.drawn = pages::DrawEmfPage(*dc_, bytes, base, options, out.result, out.error); break;
    case Format::Wmf: out.drawn = pages::DrawWmfPage(*dc_, bytes, base, options, out.result, out.error); break;
    case Format::Svg: out.drawn = pages::DrawSvgPage(*dc_, bytes, base, options, out.result, out.error); break;
  }
  out.warnings = warnings.str();
  return PrintDrawn(std::move(out));
}

Printed ReaderRun::Print(const std::function<bool(host::dc::DeviceContext&, std::string&)>& draw) {
  Printed out;
  if (!dc_) return out;
  out.drawn = draw(*dc_, out.error);
  return PrintDrawn(std::move(out));
}

Printed ReaderRun::PrintDrawn(Printed out) {
  if (!out.drawn) return out;
  host::SetFileOutput(jobPath_);
  // The chain stops at the first step that fails, leaving drawn true and printed false.
  if (!(dc_->StartDoc("Test") && dc_->EndPage() && dc_->EndDoc())) {
    ADD_FAILURE() << "printing failed: " << dc_->Error();
    return out;
  }
  const std::string job = ReadFileBytes(jobPath_);
  jobs::ReadError error;
  const auto* p = reinterpret_cast<const uint8_t*>(job.data());
  out.printed = jobs::LoadJob(std::span<const uint8_t>(p, job.size()), out.job, error, true);
  EXPECT_TRUE(out.printed) << error.Text();
  return out;
}

std::vector<uint8_t> ReadData(const std::string& name) {
  std::ifstream in(std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "no test file " << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<FigureBox> Boxes(const jobs::Job& job) {
  std::vector<FigureBox> out;
  for (const jobs::Figure& f : job.figures) {
    if (f.points.empty()) continue;
    // The point count includes a repeated end point. Two equal points do not count as closed; at
    // least three are needed.
    FigureBox b{f.points[0].x, f.points[0].y, f.points[0].x, f.points[0].y, f.points.size(),
                f.points.size() > 2 && f.points.front() == f.points.back()};
    for (const jobs::Point& p : f.points) {
      b.x0 = std::min(b.x0, p.x);
      b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x);
      b.y1 = std::max(b.y1, p.y);
    }
    out.push_back(b);
  }
  return out;
}

std::string Describe(const std::vector<FigureBox>& boxes) {
  std::ostringstream s;
  for (const FigureBox& b : boxes)
    s << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << " n=" << b.points
      << (b.closed ? " closed" : "") << "] ";
  return s.str();
}

int64_t BlackPixels(const jobs::Job& job, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t n = 0;
  for (const jobs::RasterRow& row : job.rows) {
    // The rectangle is half open: x1 and y1 lie outside, so adjoining rectangles count no pixel
    // twice.
    if (row.row < y0 || row.row >= y1) continue;
    for (const jobs::RasterSpan& span : row.spans)
      for (size_t i = 0; i < span.levels.size(); ++i) {
        const int32_t x = span.column + int32_t(i);
        if (x >= x0 && x < x1 && span.levels[i] == 0) ++n;
      }
  }
  return n;
}

// Rounds to the nearest pixel: 0.5 mm at 302 dpi is 5.94, so 6.
int32_t Px(double mm, int dpi) { return int32_t(std::lround(mm * dpi / 25.4)); }

}  // namespace stamp::test
