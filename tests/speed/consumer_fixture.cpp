#include "speed/consumer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/driver.h"
#include "host/kernel.h"
#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "raster/fast_consume.h"
#include "support/temp_profile.h"

namespace stamp::speedtest {
namespace {

void MakeBlock(host::HANDLE16& handle, uint8_t*& address, uint32_t bytes, uint8_t fill) {
  handle = host::GlobalAlloc(host::GMEM_FIXED, bytes);
  ASSERT_NE(handle, 0);
  address = static_cast<uint8_t*>(host::GlobalLock(handle));
  std::memset(address, fill, bytes);
}

void FreeBlock(host::HANDLE16& handle, uint8_t*& address) {
  if (address != nullptr) host::GlobalUnlock(handle);
  if (handle != 0) host::GlobalFree(handle);
  handle = 0;
  address = nullptr;
}

std::vector<std::string> Writes() { return host::TakeSpoolWrites(); }

}  // namespace

void Page::SetBlack(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  Row(y)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
}

bool Page::IsBlack(int32_t x, int32_t y) const {
  return (bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] & (0x80 >> (x % 8))) == 0;
}

Page BlankPage(int32_t width, int32_t height) {
  Page page;
  page.width = width;
  page.height = height;
  page.rowBytes = (width + 15) / 16 * 2;
  page.bits.assign(size_t(page.rowBytes) * size_t(height), 0xFF);
  return page;
}

Feed EvenBands(int32_t height, int32_t bandRows, int32_t run) {
  Feed feed;
  feed.run = run;
  for (int32_t top = 0; top < height; top += bandRows)
    feed.bands.emplace_back(top, std::min(top + bandRows, height));
  return feed;
}

Output Consume(const Setup& setup, const Page& page, const Feed& feed,
               ConsumeBandRowsFn consumer) {
  TempProfile profile;
  void* block = ::operator new(sizeof(DeviceRecord), std::align_val_t(alignof(DeviceRecord)));
  std::memset(block, 0, sizeof(DeviceRecord));
  auto* d = static_cast<DeviceRecord*>(block);
  d->signature = kDeviceSignature;
  d->pixelsAcross = int16_t(setup.width);
  d->pixelsDown = int16_t(setup.height);
  d->resolutionX = d->resolutionY = 1209;
  d->rowBytes = (setup.width + 15) / 16 * 2;
  d->bandRows = std::max(setup.height, 1);
  d->RasterPower = setup.power;
  d->Compression = setup.compression;
  d->shoulderRows = setup.shoulders;
  d->StampBits = setup.widening;
  d->ringSize =
      setup.ringSize >= 0 ? setup.ringSize : 2 * (int32_t(setup.shoulders) + setup.widening);
  InitBandBitmap(d);

  const std::string path = profile.dir() + "/job.prn";
  d->spoolJob = host::OpenJob(path.c_str(), "consumer test", 0);
  EXPECT_GT(d->spoolJob, 0);
  host::StartSpoolPage(d->spoolJob);
  const int32_t ringRows = std::min<int32_t>(std::max<int32_t>(d->ringSize, 1), kRingSlots);
  for (int32_t k = 0; k < ringRows; ++k)
    MakeBlock(d->ringHandles[k], d->ringRows[k], uint32_t(d->bandWidth), uint8_t(d->RasterPower));
  MakeBlock(d->previousRowHandle, d->previousRow, uint32_t(d->rowBytes), 0xFF);
  BuildShoulderProfile(d);
  if (setup.adjust) setup.adjust(d);
  host::RecordSpoolWrites(true);

  Output output;
  const size_t rowBytes = size_t(page.rowBytes);
  std::vector<uint8_t> band;
  for (const auto& [top, bottom] : feed.bands) {
    const int32_t rows = bottom - top;
    band.assign(size_t(std::max(rows, 0)) * rowBytes, 0xFF);
    for (int32_t y = top; y < bottom; ++y)
      if (y >= 0 && y < page.height)
        std::memcpy(band.data() + size_t(y - top) * rowBytes,
                    page.bits.data() + size_t(y) * rowBytes, rowBytes);
    const int32_t run = feed.run > 0 ? feed.run : std::max(rows, 1);
    for (int32_t at = 0; at < rows; at += run)
      consumer(d, top + at, std::min(run, rows - at), band.data() + size_t(at) * rowBytes,
               int32_t(rowBytes));
    host::EndSpoolPage(d->spoolJob);
    host::StartSpoolPage(d->spoolJob);
    std::vector<std::string> entry = Writes();
    entry.push_back("outputRow " + std::to_string(d->outputRow));
    entry.push_back("previous " + std::string(reinterpret_cast<const char*>(d->previousRow),
                                              size_t(d->rowBytes)));
    entry.push_back(std::all_of(band.begin(), band.end(), [](uint8_t b) { return b == 0xFF; })
                        ? "wiped"
                        : "not wiped");
    output.push_back(std::move(entry));
  }
  FlushRowRing(d);
  output.push_back(Writes());
  EXPECT_EQ(FastConsumerJobCount(), 0) << "the job was let go at FlushRowRing";

  host::RecordSpoolWrites(false);
  host::CloseJob(d->spoolJob);
  for (int k = 0; k < kRingSlots; ++k) FreeBlock(d->ringHandles[k], d->ringRows[k]);
  FreeBlock(d->previousRowHandle, d->previousRow);
  ::operator delete(block, std::align_val_t(alignof(DeviceRecord)));
  return output;
}

std::string FirstDifference(const Output& expected, const Output& actual) {
  for (size_t b = 0; b < std::max(expected.size(), actual.size()); ++b) {
    if (b >= expected.size() || b >= actual.size())
      return "entry " + std::to_string(b) + " is missing on one side";
    const auto& e = expected[b];
    const auto& a = actual[b];
    for (size_t w = 0; w < std::max(e.size(), a.size()); ++w) {
      if (w >= e.size() || w >= a.size())
        return "entry " + std::to_string(b) + ": " + std::to_string(e.size()) + " against " +
               std::to_string(a.size()) + " writes";
      if (e[w] == a[w]) continue;
      // The row this write belongs to: the last row position before it.
      std::string row = "?";
      for (size_t p = w + 1; p-- > 0;)
        if (e[p].rfind("\033*p", 0) == 0 && e[p].back() == 'Y') {
          row = e[p].substr(3, e[p].size() - 4);
          break;
        }
      size_t at = 0;
      while (at < std::min(e[w].size(), a[w].size()) && e[w][at] == a[w][at]) ++at;
      return "entry " + std::to_string(b) + " write " + std::to_string(w) + " (row " + row +
             ") differs at byte " + std::to_string(at) + ": expected " +
             (at < e[w].size() ? std::to_string(uint8_t(e[w][at])) : "end") + ", got " +
             (at < a[w].size() ? std::to_string(uint8_t(a[w][at])) : "end");
    }
  }
  return "";
}

size_t FirstDifferentByte(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < std::min(a.size(), b.size()) && a[at] == b[at]) ++at;
  return at;
}

}  // namespace stamp::speedtest
