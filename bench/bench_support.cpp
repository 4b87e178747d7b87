/*
 * Draws repeatable one-bit test pages and runs them through the driver in two ways. BenchDevice
 * enables a device and prints a page band by band through CONTROL, as an application would;
 * DirectDevice fills a device record by hand so that TimeConsumer can time a band consumer alone.
 * PageFromJob goes the other way and rebuilds a page from a job that is read back. The pages keep
 * a set bit for white and pad rows to 16 bits, a layout the copies into the bands rely on. Both
 * ways set up the profile file first, which sends the null port to a discarding device.
 */
#include <sys/stat.h>
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <chrono>
#include <random>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "raster/fast_consume.h"
#include "platform/kernel/profile_file.h"
#include "settings/settings.h"

namespace stamp::bench {
namespace {

constexpr int16_t kStartDoc = 10, kNextBand = 3, kEndDoc = 11;

// The right and bottom edges are exclusive, and the rectangle is clipped to the page: x from 95 to
// 119 blackens 24 columns.
void FillRect(BitPage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, page.height); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, page.width); ++x) page.SetBlack(x, y);
}

// Does not clip, unlike FillRect and Stroke, so the disc must lie within the page. Those of Text
// do, since they stay inside a glyph cell that fits the page.
void Disc(BitPage& page, double cx, double cy, double r) {
  for (int32_t y = int32_t(cy - r); y <= int32_t(cy + r); ++y)
    for (int32_t x = int32_t(cx - r); x <= int32_t(cx + r); ++x)
      if (std::hypot(x - cx, y - cy) <= r) page.SetBlack(x, y);
}

// Keeps the pixels whose distance from the centre is at most r and more than r - stroke. With r =
// 73 and stroke = 24 that is from just over 49 to 73. Like Disc, it does not clip.
void Ring(BitPage& page, double cx, double cy, double r, double stroke) {
  for (int32_t y = int32_t(cy - r); y <= int32_t(cy + r); ++y)
    for (int32_t x = int32_t(cx - r); x <= int32_t(cx + r); ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d <= r && d > r - stroke) page.SetBlack(x, y);
    }
}

// A stroke of the given width along a line: the pixels within width / 2 of the segment.
void Stroke(BitPage& page, double x0, double y0, double x1, double y1, double width) {
  const double dx = x1 - x0, dy = y1 - y0;
  // The lower bound keeps the division below defined when both ends are the same point; the stroke
  // is then a disc.
  const double length2 = std::max(dx * dx + dy * dy, 1e-9);
  const int32_t left = int32_t(std::floor(std::min(x0, x1) - width));
  const int32_t right = int32_t(std::ceil(std::max(x0, x1) + width));
  const int32_t top = int32_t(std::floor(std::min(y0, y1) - width));
  const int32_t bottom = int32_t(std::ceil(std::max(y0, y1) + width));
  for (int32_t y = std::max(top, 0); y <= std::min(bottom, page.height - 1); ++y)
    for (int32_t x = std::max(left, 0); x <= std::min(right, page.width - 1); ++x) {
      // t is the place of the nearest point on the segment, 0 at one end and 1 at the other. The
      // clamp gives round ends: for (0,0) to (10,0) at width 4, pixel (12,0) has t = 1.2, clamped
      // to 1, lies 2 away and is black.
      const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0);
      if (std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2) page.SetBlack(x, y);
    }
}

// The fixed seed makes the same page on each run. Cells are 162 pixels apart across (142 + 20) and
// 285 down, and each takes one draw out of six, the last being a space. A cell that would cross
// the right or bottom edge is not drawn.
void Text(BitPage& page) {
  std::mt19937 random(1209);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int32_t glyph = 190;   // 4 mm
  const int32_t stroke = 24;   // 0.5 mm
  for (int32_t top = glyph / 2; top + glyph < page.height; top += glyph * 3 / 2) {
    for (int32_t left = glyph / 2; left + glyph < page.width; left += glyph * 3 / 4 + 20) {
      switch (uniform(0, 5)) {
        case 0:
          FillRect(page, left, top, left + stroke, top + glyph);
          FillRect(page, left, top, left + glyph / 2, top + stroke);
          FillRect(page, left, top + glyph / 2, left + glyph / 2, top + glyph / 2 + stroke);
          break;
        case 1: Ring(page, left + glyph / 3, top + glyph / 2, glyph / 2.6, stroke); break;
        case 2:
          Stroke(page, left, top + glyph, left + glyph / 3, top, stroke);
          Stroke(page, left + glyph / 3, top, left + 2 * glyph / 3, top + glyph, stroke);
          break;
        case 3:
          FillRect(page, left, top, left + stroke, top + glyph);
          Stroke(page, left + stroke, top + glyph / 2, left + glyph / 2, top, stroke);
          Stroke(page, left + stroke, top + glyph / 2, left + glyph / 2, top + glyph, stroke);
          break;
        case 4: Disc(page, left + glyph / 4, top + glyph - stroke, stroke * 0.7); break;
        default: break;   // a space
      }
    }
  }
}

void Diagonals(BitPage& page) {
  const double width = 10, spacing = 120;
  // Width plus height is more than the page's diagonal, so the offsets cover the page to its
  // corners at each angle.
  const double reach = page.width + page.height;
  for (double degrees : {30.0, 60.0, 120.0, 150.0}) {
    const double a = degrees * 3.14159265358979 / 180;
    const double ux = std::cos(a), uy = std::sin(a);   // along the stroke
    const double nx = -uy, ny = ux;                     // across
    for (double offset = -reach; offset <= reach; offset += spacing) {
      const double cx = page.width / 2.0 + nx * offset, cy = page.height / 2.0 + ny * offset;
      // Clip the stroke's line to the page before rasterising it.
      double t0 = -reach, t1 = reach;
      // Narrows t0..t1 to the part where p + u * t lies between lo and hi. With p = 50, u = 0.5
      // and limits -10 and 110 that is -120 to 120. A line parallel to the limits either leaves
      // the range as it is or, when outside them, empties it.
      auto clip = [&](double p, double u, double lo, double hi) {
        if (std::fabs(u) < 1e-12) {
          if (p < lo || p > hi) t1 = t0 - 1;
          return;
        }
        double a0 = (lo - p) / u, a1 = (hi - p) / u;
        if (a0 > a1) std::swap(a0, a1);
        t0 = std::max(t0, a0);
        t1 = std::min(t1, a1);
      };
      // The limits lie one stroke width beyond the page, so the round ends of the strokes fall
      // outside it.
      clip(cx, ux, -width, page.width + width);
      clip(cy, uy, -width, page.height + width);
      if (t1 > t0) Stroke(page, cx + t0 * ux, cy + t0 * uy, cx + t1 * ux, cy + t1 * uy, width);
    }
  }
}

}  // namespace

// A clear bit is black and the leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1 of its
// row.
double BitPage::BlackShare() const {
  uint64_t black = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      black += (bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] & (0x80 >> (x % 8))) == 0;
  return double(black) / (double(width) * height);
}

const char* PageName(PageKind kind) { return kind == PageKind::kText ? "text" : "diagonals"; }

BitPage MakePage(PageKind kind, int32_t width, int32_t height) {
  BitPage page;
  page.width = width;
  page.height = height;
  // Rows are padded to whole 16-bit words: 100 pixels take 14 bytes. DirectDevice uses the same
  // sum, and TimeConsumer copies whole bands on the strength of it.
  page.rowBytes = (width + 15) / 16 * 2;
  page.bits.assign(size_t(page.rowBytes) * size_t(height), 0xFF);
  if (kind == PageKind::kText)
    Text(page);
  else
    Diagonals(page);
  return page;
}

// The delay is the shoulder's rows plus the widening. At 1209 dpi 25 mils are about 30 rows, and a
// widening of 1 makes 31. A delay not listed gets the settings for 66.
JobSettings SettingsForDelay(int32_t delay) {
  JobSettings s;
  switch (delay) {
    case 1: s.shouldersMils = 1, s.widening = 0; break;
    case 16: s.shouldersMils = 12, s.widening = 1; break;
    case 31: s.shouldersMils = 25, s.widening = 1; break;
    default: s.shouldersMils = 50, s.widening = 6; break;   // 66
  }
  return s;
}

std::string BenchTempDir() {
  // Made once per process, so all callers share one directory. mkdtemp writes the name into its
  // argument, hence the array; if it fails, /tmp itself is used.
  static const std::string dir = [] {
    char pattern[] = "/tmp/stamp-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

const char* DiscardPath() {
  struct stat info;
  // Checks for a character device, since an ordinary file of that name would keep what is written
  // to it.
  if (::stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode)) return "/dev/null";
  return "/dev/zero";   // discards what is written to it as well
}

// Has to run before the first OnRow, which writes into the bits allocated here.
void PageFromJob::OnHeader(const jobs::JobHeader& header) {
  page_.width = header.rasterWidth;
  page_.height = header.rasterHeight;
  page_.rowBytes = (page_.width + 15) / 16 * 2;
  page_.bits.assign(size_t(page_.rowBytes) * size_t(page_.height), 0xFF);
}

// Level 0 becomes black; other levels and pixels outside the spans stay white. Item 2 of a span at
// column 40 is pixel 42.
void PageFromJob::OnRow(const jobs::RasterRow& row) {
  for (const auto& span : row.spans)
    for (size_t k = 0; k < span.levels.size(); ++k)
      if (span.levels[k] == 0) page_.SetBlack(span.column + int32_t(k), row.row);
}

void UseBenchProfile() {
  static const bool done = [] {
    const std::string path = BenchTempDir() + "/win.ini";
    // The stream is a temporary, so the file is written out and closed before the next statement
    // names it as the profile.
    std::ofstream(path) << "[ports]\nnull=" << DiscardPath() << "\n[Rubber]\nFenced=0\n";
    host::UseProfileFile(path);
    return true;
  }();
  (void)done;
}

BenchDevice::BenchDevice(const JobSettings& js, const char* port) {
  UseBenchProfile();
  DeviceSettings s;
  InitDefaultSettings(&s, kModelName);
  s.dmPrintQuality = s.dmYResolution = js.resolution;
  s.dmPaperSize = 0;
  s.dmPaperWidth = js.widthTenthsMm;
  s.dmPaperLength = js.lengthTenthsMm;
  s.dmFields |= DM_PRINTQUALITY | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  s.StampShoulders = js.shouldersMils;
  s.StampBits = js.widening;
  s.RasterPower = js.power;
  s.Compression = js.compression;
  s.JobType = 0;
  // The record is zeroed before ENABLE sees it. The aligned allocation has to be matched by the
  // aligned delete in the destructor.
  void* block = ::operator new(DeviceRecordSize(), std::align_val_t(alignof(DeviceRecord)));
  std::memset(block, 0, DeviceRecordSize());
  device_ = static_cast<DeviceRecord*>(block);
  if (ENABLE(device_, 0, kModelName, port, &s) != 1) std::fprintf(stderr, "ENABLE failed\n");
}

BenchDevice::~BenchDevice() {
  DISABLE(device_);
  ::operator delete(device_, std::align_val_t(alignof(DeviceRecord)));
}

int32_t BenchDevice::Width() const { return device_->pixelsAcross; }
int32_t BenchDevice::Height() const { return device_->pixelsDown; }

// Asks for bands until an empty rectangle comes back, filling each from the page before asking for
// the next.
bool BenchDevice::Print(const BitPage& page) {
  DeviceRecord* d = device_;
  if (CONTROL(d, kStartDoc, "bench", nullptr) != 1) return false;
  // The shorter of the two rows, so that a page of another width overruns neither buffer.
  const size_t copy = size_t(std::min(page.rowBytes, d->rowBytes));
  for (;;) {
    host::RECT band{};
    CONTROL(d, kNextBand, nullptr, &band);
    if (band.bottom <= band.top) break;
    for (int32_t y = band.top; y < band.bottom && y < page.height; ++y)
      std::memcpy(d->band.bmBits + host::BitmapRowOffset(d->band, uint32_t(y - band.top)),
                  page.bits.data() + size_t(y) * size_t(page.rowBytes), copy);
  }
  return CONTROL(d, kEndDoc, nullptr, nullptr) == 1;
}

namespace {

// Sets up by hand, without ENABLE, the fields, ring and previous row the consumers work on. Width
// and height must fit 16 bits, and the ring must not exceed kRingSlots.
struct DirectDevice {
  DeviceRecord* d = nullptr;
  DirectDevice(int32_t width, int32_t height, int16_t shoulders, int16_t widening, int16_t power) {
    void* block = ::operator new(sizeof(DeviceRecord), std::align_val_t(alignof(DeviceRecord)));
    std::memset(block, 0, sizeof(DeviceRecord));
    d = static_cast<DeviceRecord*>(block);
    d->signature = kDeviceSignature;
    d->pixelsAcross = int16_t(width);
    d->pixelsDown = int16_t(height);
    d->resolutionX = d->resolutionY = 1209;
    d->rowBytes = (width + 15) / 16 * 2;
    // As many rows as fit in 1 MiB, but at least one and no more than the page has: rows of 454
    // bytes give 2309.
    d->bandRows = std::clamp<int32_t>((1 << 20) / d->rowBytes, 1, height);
    d->RasterPower = power;
    d->Compression = 7;
    d->shoulderRows = shoulders;
    d->StampBits = widening;
    d->ringSize = 2 * (shoulders + widening);
    InitBandBitmap(d);
    // One row is allocated even when shoulders and widening are both 0.
    const int32_t ringRows = std::max<int32_t>(d->ringSize, 1);
    for (int32_t k = 0; k < ringRows; ++k) {
      d->ringHandles[k] = host::GlobalAlloc(host::GMEM_FIXED, uint32_t(width));
      d->ringRows[k] = static_cast<uint8_t*>(host::GlobalLock(d->ringHandles[k]));
      std::memset(d->ringRows[k], power, size_t(width));
    }
    d->previousRowHandle = host::GlobalAlloc(host::GMEM_FIXED, uint32_t(d->rowBytes));
    d->previousRow = static_cast<uint8_t*>(host::GlobalLock(d->previousRowHandle));
    // All bits set is a white row, as in the pages.
    std::memset(d->previousRow, 0xFF, size_t(d->rowBytes));
    BuildShoulderProfile(d);
  }
  ~DirectDevice() {
    // The record began as zeros, so a handle of 0 marks a slot that was not allocated.
    for (int k = 0; k < kRingSlots; ++k)
      if (d->ringHandles[k] != 0) {
        host::GlobalUnlock(d->ringHandles[k]);
        host::GlobalFree(d->ringHandles[k]);
      }
    host::GlobalUnlock(d->previousRowHandle);
    host::GlobalFree(d->previousRowHandle);
    ::operator delete(d, std::align_val_t(alignof(DeviceRecord)));
  }
};

}  // namespace

// Returns the seconds spent in consuming and spooling; copying each band out of the page is left
// out. The page's row size must equal the device's.
double TimeConsumer(const BitPage& page, int16_t shoulders, int16_t widening, int16_t power,
                    ConsumeBandRowsFn consumer) {
  UseBenchProfile();
  DirectDevice dev(page.width, page.height, shoulders, widening, power);
  DeviceRecord* d = dev.d;
  d->spoolJob = host::OpenJob("null:", "consumer", 0);
  host::StartSpoolPage(d->spoolJob);
  const size_t rowBytes = size_t(d->rowBytes);
  // A run is the whole rows that fit in one segment: 144 rows of 454 bytes.
  const int32_t perRun = std::max<int32_t>(int32_t(host::kSegmentBytes / rowBytes), 1);
  std::vector<uint8_t> band(size_t(d->bandRows) * rowBytes);
  double seconds = 0;
  for (int32_t top = 0; top < page.height; top += d->bandRows) {
    const int32_t rows = std::min(d->bandRows, page.height - top);
    std::memcpy(band.data(), page.bits.data() + size_t(top) * rowBytes, size_t(rows) * rowBytes);
    const auto start = std::chrono::steady_clock::now();
    // As FlushBand: on several threads the fast consumer takes the band whole.
    const bool whole = consumer == &ConsumeBandRowsFast &&
                       ConsumeBandStriped(d, top, rows, BandRows{band.data(), int32_t(rowBytes), 0});
    for (int32_t at = 0; !whole && at < rows; at += perRun)
      consumer(d, top + at, std::min(perRun, rows - at), band.data() + size_t(at) * rowBytes,
               int32_t(rowBytes));
    host::EndSpoolPage(d->spoolJob);
    host::StartSpoolPage(d->spoolJob);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Flushing the ring and closing the job come after the last band and count towards the time.
  const auto start = std::chrono::steady_clock::now();
  FlushRowRing(d);
  host::CloseJob(d->spoolJob);
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds;
}

std::vector<uint8_t> ShoulderLevels(int16_t shoulders, int16_t widening, int16_t power) {
  // The smallest page will do, one word wide and one row high, as only the profile is read. The
  // levels are copied out before the device is freed.
  DirectDevice dev(16, 1, shoulders, widening, power);
  return std::vector<uint8_t>(dev.d->ProfileLevels, dev.d->ProfileLevels + dev.d->rowDelay);
}

}  // namespace stamp::bench
