/*
 * Builds a device by calling ENABLE twice, first for the capability block and then on a zeroed
 * record, and drives jobs through CONTROL. The job path and the profile text are set before either
 * call, so both see them. enabled_ and jobOpen_ record what is still open, and the destructor uses
 * them to end only that.
 */
#include "support/test_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/gdi/spool/spooler.h"
#include "settings/settings.h"

namespace stamp::test {

DeviceSettings TestSettings(int16_t resolution) {
  DeviceSettings s;
  InitDefaultSettings(&s, kModelName);
  s.dmPrintQuality = resolution;
  s.dmYResolution = resolution;
  s.dmFields |= DM_PRINTQUALITY | DM_PAPERSIZE;
  return s;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TestDevice::TestDevice(DeviceOptions options) : profile_(std::make_unique<TempProfile>()) {
  jobPath_ = profile_->dir() + "/job.prn";
  host::SetFileOutput(jobPath_);
  if (!options.profileText.empty()) profile_->Write(options.profileText);
  if (options.fenced)
    host::ProfileWriteString("Rubber", "Fenced", std::to_string(*options.fenced).c_str());

  const DeviceSettings* input = options.passSettings ? &options.settings : nullptr;
  const char* port = options.port ? options.port->c_str() : nullptr;
  infoResult_ = ENABLE(&info_, kInquireInfo, options.deviceName.c_str(), port, input);

  // The record's size is known only at run time, so it comes from aligned operator new; the
  // destructor must pass the same alignment to operator delete.
  void* block = ::operator new(DeviceRecordSize(), std::align_val_t(alignof(DeviceRecord)));
  std::memset(block, 0, DeviceRecordSize());
  device_ = static_cast<DeviceRecord*>(block);
  enableResult_ = ENABLE(device_, 0, options.deviceName.c_str(), port, input);
  enabled_ = enableResult_ == 1;
  // After a failed ENABLE the record is left alone, and the test can still look at enableResult().
  if (enabled_ && (options.bandRows != 0 || options.layout != BandLayout::kAsEnabled))
    Relayout(options.bandRows, options.layout);
}

TestDevice::~TestDevice() {
  // The abort needs an enabled record, so it comes before Disable, and the record is freed last.
  // The profile folder outlives all three, since members are destroyed after this body.
  if (jobOpen_ && enabled_) AbortDoc();
  Disable();
  ::operator delete(device_, std::align_val_t(alignof(DeviceRecord)));
}

void TestDevice::Relayout(int32_t bandRows, BandLayout layout) {
  DeviceRecord* d = device_;
  if (d->bandMemory != 0) {
    host::GlobalUnlock(d->bandMemory);
    host::GlobalFree(d->bandMemory);
    d->bandMemory = 0;
    // Cleared with the handle so that the header does not keep pointing at freed memory.
    d->band.bmBits = nullptr;
  }
  if (bandRows != 0) d->bandRows = bandRows;
  InitBandBitmap(d);
  if (layout != BandLayout::kAsEnabled) LayOutBandBitmap(d, layout == BandLayout::kSegmented);
  EnsureBandMemory(d);
}

int16_t TestDevice::StartDoc(const char* name) {
  // Set before the result is known, so a start that fails is still followed by an abort in the
  // destructor.
  jobOpen_ = true;
  return CONTROL(device_, 10, name, nullptr);
}

int16_t TestDevice::NextBand(host::RECT* band) { return CONTROL(device_, 3, nullptr, band); }

int16_t TestDevice::EndDoc() {
  jobOpen_ = false;
  return CONTROL(device_, 11, nullptr, nullptr);
}

int16_t TestDevice::AbortDoc() {
  jobOpen_ = false;
  return CONTROL(device_, 2, nullptr, nullptr);
}

void TestDevice::Disable() {
  if (!enabled_) return;
  DISABLE(device_);
  enabled_ = false;
}

std::string TestDevice::RunJob(const BandCallback& drawBand, const char* docName) {
  EXPECT_EQ(StartDoc(docName), 1);
  constexpr int kMaxBands = 100000;
  int bands = 0;
  for (;; ++bands) {
    if (bands == kMaxBands) {
      ADD_FAILURE() << "the band sequence did not end";
      break;
    }
    // Zeroed on each pass, so a NEXTBAND that leaves the rectangle untouched reads as an empty
    // band and ends the loop.
    host::RECT band{};
    NextBand(&band);
    if (band.bottom <= band.top || band.right <= band.left) break;
    if (drawBand) drawBand(*this, band);
  }
  EXPECT_EQ(EndDoc(), 1);
  Disable();
  return JobBytes();
}

std::string TestDevice::JobBytes() const { return ReadFileBytes(jobPath_); }

}  // namespace stamp::test
