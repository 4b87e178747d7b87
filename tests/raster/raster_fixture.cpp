#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/driver.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "raster/raster.h"

namespace stamp::rastertest {
namespace {

void MakeRow(host::HANDLE16& handle, uint8_t*& address, uint32_t bytes, uint8_t fill) {
  handle = host::GlobalAlloc(host::GMEM_FIXED, bytes);
  if (handle == 0) return;
  address = static_cast<uint8_t*>(host::GlobalLock(handle));
  std::memset(address, fill, bytes);
}

void FreeRow(host::HANDLE16& handle, uint8_t*& address) {
  if (address != nullptr) host::GlobalUnlock(handle);
  if (handle != 0) host::GlobalFree(handle);
  handle = 0;
  address = nullptr;
}

int32_t Number(const std::string& bytes, size_t& at) {
  int32_t sign = 1;
  if (at < bytes.size() && bytes[at] == '-') {
    sign = -1;
    ++at;
  }
  int32_t value = 0;
  size_t start = at;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
  EXPECT_GT(at, start) << "number expected at " << start;
  return sign * value;
}

}  // namespace

std::vector<WrittenRow> ParseRows(const std::string& bytes, bool raw) {
  std::vector<WrittenRow> rows;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 3, "\033*p") == 0) {
      at += 3;
      const int32_t value = Number(bytes, at);
      if (at >= bytes.size()) {
        ADD_FAILURE() << "truncated position";
        break;
      }
      const char kind = bytes[at++];
      if (kind == 'Y') {
        rows.push_back(WrittenRow{value, {}});
      } else if (kind == 'X') {
        if (rows.empty()) {
          ADD_FAILURE() << "column before any row";
          break;
        }
        rows.back().spans.push_back(WrittenSpan{value, {}, {}});
      } else {
        ADD_FAILURE() << "unknown position command " << kind;
        break;
      }
    } else if (bytes.compare(at, 3, "\033*b") == 0) {
      at += 3;
      const int32_t count = Number(bytes, at);
      if (at >= bytes.size() || bytes[at] != 'W' || rows.empty() || rows.back().spans.empty()) {
        ADD_FAILURE() << "bad data command at " << at;
        break;
      }
      ++at;
      WrittenSpan& span = rows.back().spans.back();
      if (raw) {
        if (at + size_t(count) > bytes.size()) {
          ADD_FAILURE() << "truncated data";
          break;
        }
        span.levels.insert(span.levels.end(), bytes.begin() + long(at),
                           bytes.begin() + long(at) + count);
        at += size_t(count);
      } else {
        if (at >= bytes.size()) {
          ADD_FAILURE() << "truncated segment";
          break;
        }
        const int first = uint8_t(bytes[at++]);
        int last = -1;
        if ((first & 0x80) != 0) {
          if (at >= bytes.size()) {
            ADD_FAILURE() << "truncated ramp";
            break;
          }
          last = uint8_t(bytes[at++]);
        }
        span.segments.push_back({uint32_t(count), first, last});
      }
    } else {
      ADD_FAILURE() << "unexpected byte " << int(uint8_t(bytes[at])) << " at " << at;
      break;
    }
  }
  return rows;
}

RasterDevice::RasterDevice(const RasterOptions& options)
    : options_(options), profile_(std::make_unique<stamp::test::TempProfile>()) {
  void* block = ::operator new(sizeof(DeviceRecord), std::align_val_t(alignof(DeviceRecord)));
  std::memset(block, 0, sizeof(DeviceRecord));
  device_ = static_cast<DeviceRecord*>(block);
  DeviceRecord* d = device_;
  d->signature = kDeviceSignature;
  d->pixelsAcross = options.width;
  d->pixelsDown = options.height;
  d->resolutionX = d->resolutionY = options.resolution;
  d->rowBytes = (int32_t(options.width) + 15) / 16 * 2;
  d->bandRows = options.bandRows > 0 ? options.bandRows : options.height;
  d->RasterPower = options.power;
  d->JobType = options.jobType;
  d->Compression = options.compression;
  d->Fenced = options.fenced;
  d->shoulderRows = options.shoulders;
  d->StampBits = options.widening;
  d->ringSize = options.ringSize >= 0 ? options.ringSize
                                      : 2 * (int32_t(options.shoulders) + options.widening);
  InitBandBitmap(d);
  LayOutBandBitmap(d, options.segmented);
  EnsureBandMemory(d);
  EXPECT_NE(d->bandMemory, 0);
}

RasterDevice::~RasterDevice() {
  DeviceRecord* d = device_;
  if (d->spoolJob > 0) host::CloseJob(d->spoolJob);
  host::RecordSpoolWrites(false);
  for (int k = 0; k < kRingSlots; ++k) FreeRow(d->ringHandles[k], d->ringRows[k]);
  FreeRow(d->previousRowHandle, d->previousRow);
  if (d->bandMemory != 0) {
    host::GlobalUnlock(d->bandMemory);
    host::GlobalFree(d->bandMemory);
  }
  ::operator delete(device_, std::align_val_t(alignof(DeviceRecord)));
}

void RasterDevice::StartJob() {
  DeviceRecord* d = device_;
  const std::string path = profile_->dir() + "/job.prn";
  d->spoolJob = host::OpenJob(path.c_str(), "raster test", 0);
  EXPECT_GT(d->spoolJob, 0);
  host::StartSpoolPage(d->spoolJob);
  if (options_.allocateRing) {
    const int32_t rows = std::min<int32_t>(std::max<int32_t>(d->ringSize, 1), kRingSlots);
    for (int32_t k = 0; k < rows; ++k)
      MakeRow(d->ringHandles[k], d->ringRows[k], uint32_t(d->bandWidth), uint8_t(d->RasterPower));
    MakeRow(d->previousRowHandle, d->previousRow, uint32_t(d->rowBytes), 0xFF);
  }
  host::RecordSpoolWrites(true);
  BuildShoulderProfile(d);
}

void RasterDevice::SetBand(int32_t top, int32_t bottom) {
  device_->bandRect = host::RECT{0, int16_t(top), device_->pixelsAcross, int16_t(bottom)};
}

uint8_t* RasterDevice::BandRow(int32_t bandRow) const {
  return device_->band.bmBits + host::BitmapRowOffset(device_->band, uint32_t(bandRow));
}

void RasterDevice::SetBlack(int32_t bandRow, int32_t x) {
  BandRow(bandRow)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
}

bool RasterDevice::IsWhite(int32_t bandRow, int32_t x) const {
  return (BandRow(bandRow)[x / 8] & (0x80 >> (x % 8))) != 0;
}

std::string RasterDevice::TakeBytes() {
  std::string bytes;
  for (const std::string& write : host::TakeSpoolWrites()) bytes += write;
  return bytes;
}

std::string RasterDevice::RunImage(const Image& image) {
  const int32_t H = device_->pixelsDown;
  const int32_t per = device_->bandRows;
  for (int32_t top = 0; top < H; top += per) {
    const int32_t bottom = std::min(top + per, H);
    SetBand(top, bottom);
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = 0; x < int32_t(image[size_t(y)].size()); ++x)
        if (image[size_t(y)][size_t(x)]) SetBlack(y - top, x);
    FlushBand(device_);
  }
  FlushRowRing(device_);
  return TakeBytes();
}

std::vector<std::vector<uint8_t>> RasterDevice::RunPage(const Image& image) {
  std::vector<std::vector<uint8_t>> page(size_t(device_->pixelsDown));
  for (const WrittenRow& row : ParseRows(RunImage(image), true)) {
    EXPECT_TRUE(row.y >= 0 && row.y < device_->pixelsDown) << row.y;
    if (row.y < 0 || row.y >= device_->pixelsDown) continue;
    EXPECT_TRUE(page[size_t(row.y)].empty()) << "row " << row.y << " written twice";
    std::vector<uint8_t> levels;
    for (const WrittenSpan& span : row.spans) levels.insert(levels.end(), span.levels.begin(), span.levels.end());
    page[size_t(row.y)] = levels;
  }
  return page;
}

std::vector<std::vector<int32_t>> ChebyshevDistances(const Image& image) {
  const size_t H = image.size(), W = H != 0 ? image[0].size() : 0;
  std::vector<std::pair<int32_t, int32_t>> black;
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x)
      if (image[y][x]) black.emplace_back(int32_t(y), int32_t(x));
  std::vector<std::vector<int32_t>> distance(H, std::vector<int32_t>(W, -1));
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x)
      for (const auto& [by, bx] : black) {
        const int32_t d = std::max(std::abs(by - int32_t(y)), std::abs(bx - int32_t(x)));
        if (distance[y][x] < 0 || d < distance[y][x]) distance[y][x] = d;
      }
  return distance;
}

}  // namespace stamp::rastertest
