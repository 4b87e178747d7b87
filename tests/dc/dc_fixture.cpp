/*
 * Runs a device context on the driver against a private profile and job file, then turns the
 * printed bytes back into something a test can compare. The constructor puts the options in place
 * and opens the context; a test draws on it, and Print or Job sends the page and keeps the bytes
 * in bytes_. Levels spreads a read job into a grid on which the pixel helpers work. Separate
 * builders make bitmaps, plain or run-length coded, from one grey picture.
 */
#include "dc/dc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/driver.h"
#include "host/kernel.h"
#include "platform/gdi/spool/spooler.h"
#include "settings/settings.h"
#include "support/test_device.h"

namespace stamp::test {

DcRun::DcRun(const DcOptions& o) {
  jobPath_ = profile_.dir() + "/job.prn";
  host::SetFileOutput(jobPath_);
  host::ProfileWriteString("Rubber", "Fenced", std::to_string(o.fenced).c_str());
  DeviceSettings s = TestSettings(o.resolution);
  s.dmPaperSize = 0;
  s.dmPaperWidth = o.pieceWidth;
  s.dmPaperLength = o.pieceLength;
  s.JobType = o.jobType;
  s.StampShoulders = o.shoulders;
  s.StampBits = o.bits;
  s.Compression = o.compression;
  std::string error;
  dc_ = host::dc::DeviceContext::Open(kModelName, "FILE:", &s, error);
  if (!dc_) {
    // Fatal assertions cannot be used in a constructor, so the failure is recorded and dc_ stays
    // null, which Print checks for.
    ADD_FAILURE() << "Open: " << error;
    return;
  }
  // The band made by Open is swapped for one of another shape before anything is drawn. Handle and
  // pointer are cleared with the block so that neither outlives it. With segmented alone, this
  // code leaves bandRows as Open set it.
  if (o.bandRows != 0 || o.segmented) {
    DeviceRecord* d = record();
    host::GlobalUnlock(d->bandMemory);
    host::GlobalFree(d->bandMemory);
    d->bandMemory = 0;
    d->band.bmBits = nullptr;
    if (o.bandRows != 0) d->bandRows = o.bandRows;
    InitBandBitmap(d);
    LayOutBandBitmap(d, o.segmented);
    EnsureBandMemory(d);
  }
}

// Closes the context while profile_, declared first and so destroyed last, is still there.
DcRun::~DcRun() { dc_.reset(); }

std::string DcRun::Print() {
  host::SetFileOutput(jobPath_);   // another run may have pointed FILE: elsewhere since
  // The first step that fails ends the chain, leaving ok_ false and the bytes empty.
  ok_ = dc_ && dc_->StartDoc("Test") && dc_->EndPage() && dc_->EndDoc();
  bytes_ = ok_ ? ReadFileBytes(jobPath_) : std::string();
  return bytes_;
}

jobs::Job DcRun::Job() {
  // Bytes of an earlier Print are reused; after a failed one they are empty, so the page is tried
  // again.
  if (bytes_.empty()) Print();
  jobs::Job job;
  jobs::ReadError error;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data());
  EXPECT_TRUE(jobs::LoadJob(std::span<const uint8_t>(p, bytes_.size()), job, error, true)) << error.Text();
  return job;
}

Grid Levels(const jobs::Job& job) {
  const int w = job.header.rasterWidth, h = job.header.rasterHeight;
  // Starts at -1 so that an unwritten pixel differs from level 0. Negative header sizes become 0
  // instead of huge unsigned ones.
  Grid g(size_t(std::max(h, 0)), std::vector<int>(size_t(std::max(w, 0)), -1));
  for (const jobs::RasterRow& row : job.rows) {
    if (row.row < 0 || row.row >= h) continue;
    for (const jobs::RasterSpan& span : row.spans)
      for (size_t i = 0; i < span.levels.size(); ++i) {
        const int x = span.column + int(i);
        if (x >= 0 && x < w) g[size_t(row.row)][size_t(x)] = span.levels[i];
      }
  }
  return g;
}

bool Black(const Grid& g, int x, int y) {
  // Anything off the grid counts as not black, so callers may pass rectangles that reach past the
  // page.
  return y >= 0 && y < int(g.size()) && x >= 0 && x < int(g[size_t(y)].size()) && g[size_t(y)][size_t(x)] == 0;
}

int CountBlack(const Grid& g, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Black(g, x, y) ? 1 : 0;
  return n;
}

std::vector<std::vector<jobs::Point>> SortedFigures(const jobs::Job& job) {
  std::vector<std::vector<jobs::Point>> out;
  for (const jobs::Figure& f : job.figures) out.push_back(f.points);
  // Only the order of the figures is evened out: start point and direction of each still count in
  // a comparison.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const jobs::Point& p, const jobs::Point& q) {
      return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
  });
  return out;
}

std::string Ascii(const Grid& g, int x0, int y0, int x1, int y1) {
  std::string s;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) s += Black(g, x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

namespace {

host::dc::Dib Assemble(int width, int height, int bitCount, uint32_t compression, std::vector<uint8_t> palette,
                       std::vector<uint8_t> bits, bool topDown) {
  auto dib = std::make_shared<host::dc::DibData>();
  host::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bitCount);
  h.biCompression = compression;
  h.biSizeImage = uint32_t(bits.size());
  h.biClrUsed = uint32_t(palette.size() / 4);
  // Colour table follows the header directly in one block, four bytes an entry: 256 greys give
  // biClrUsed 256 and 1024 bytes after the header.
  dib->info.resize(sizeof h + palette.size());
  std::memcpy(dib->info.data(), &h, sizeof h);
  std::memcpy(dib->info.data() + sizeof h, palette.data(), palette.size());
  dib->bits = std::move(bits);
  return dib;
}

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> p;
  for (int i = 0; i < 256; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return p;
}

}  // namespace

host::dc::Dib MakeDib(int width, int height, int bitCount, const std::vector<uint8_t>& grey, bool topDown) {
  // Rows are padded to whole 32-bit words: 37 pixels of 8 bits are 296 bits, rounded up to 40
  // bytes.
  const size_t stride = (size_t(bitCount) * width + 31) / 32 * 4;
  std::vector<uint8_t> bits(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    const int stored = topDown ? y : height - 1 - y;
    uint8_t* row = bits.data() + stride * stored;
    for (int x = 0; x < width; ++x) {
      const uint8_t g = grey[size_t(y) * width + x];
      // One-bit pixels run from the high bit down: x = 9 is mask 0x40 of byte 1. A set bit is
      // palette entry 1, white.
      if (bitCount == 8) row[x] = g;
      else if (g >= 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  std::vector<uint8_t> palette = bitCount == 8 ? GreyPalette() : std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0};
  return Assemble(width, height, bitCount, 0, palette, bits, topDown);
}

host::dc::Dib MakeRle8(int width, int height, const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> bits;
  for (int y = height - 1; y >= 0; --y) {
    int x = 0;
    while (x < width) {
      // A count must fit a byte and never be 0, which would start an escape code. A row of 300
      // equal pixels becomes runs of 255 and 45.
      int run = 1;
      const uint8_t v = grey[size_t(y) * width + x];
      while (x + run < width && run < 255 && grey[size_t(y) * width + x + run] == v) ++run;
      bits.push_back(uint8_t(run));
      bits.push_back(v);
      x += run;
    }
    bits.push_back(0);
    bits.push_back(0);   // end of line
  }
  bits.push_back(0);
  bits.push_back(1);     // end of bitmap
  return Assemble(width, height, 8, 1, GreyPalette(), bits, false);
}

}  // namespace stamp::test

namespace stamp::test {

::testing::AssertionResult SameJob(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Up to 16 bytes either side of the difference: offset 20 shows bytes 4 to 35. If one job is the
  // beginning of the other, i is the shorter length.
  auto around = [i](const std::string& s) {
    std::string out;
    for (size_t k = i >= 16 ? i - 16 : 0; k < std::min(s.size(), i + 16); ++k)
      out += (s[k] >= 32 && s[k] < 127) ? s[k] : '.';
    return out;
  };
  return ::testing::AssertionFailure() << "jobs of " << a.size() << " and " << b.size()
                                       << " bytes differ from offset " << i << ": \"" << around(a) << "\" vs \""
                                       << around(b) << "\"";
}

}  // namespace stamp::test
