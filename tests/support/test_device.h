// A driver device for tests: a temporary profile, ENABLE of both styles with the settings the test
// chooses, a band height and memory layout of the test's choice, and a job run into a job file.
//
//   stamp::test::DeviceOptions options;
//   options.settings.dmPaperSize = 1;                 // starts as TestSettings(1209)
//   options.bandRows = 100;                           // 0 keeps ENABLE's band height
//   options.layout = stamp::test::BandLayout::kSegmented;
//   stamp::test::TestDevice dev(options);
//   std::string job = dev.RunJob([](stamp::test::TestDevice& d, const host::RECT& band) {
//     // draw into d.device()->band (band coordinates) ...
//   });
//
// The settings reach ENABLE as the application's record (DM_MODIFY merge): with
// TestSettings' dmFields every field the merge can take is taken, so what the test sets is what
// ENABLE sees. Tests that want the profile's settings instead clear passSettings and write the
// profile text. The device record lives in a heap block of DeviceRecordSize() bytes. When the
// fixture ends, a job started and not ended is aborted (ABORTDOC) and DISABLE runs, unless the test
// did either itself.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "driver/device_record.h"
#include "host/types.h"
#include "settings/device_settings.h"
#include "support/temp_profile.h"

namespace stamp::test {

// The driver's defaults with the given resolution code and dmFields marking print quality and
// paper size, so that the DM_MODIFY merge takes them.
DeviceSettings TestSettings(int16_t resolution = 1209);

enum class BandLayout {
  kAsEnabled,   // whatever ENABLE chose (segments when the band exceeds 64 KiB)
  kOneBlock,    // one block of bandRows x rowBytes bytes
  kSegmented    // 64 KiB segments of whole rows, even for a small band
};

struct DeviceOptions {
  DeviceSettings settings = TestSettings();
  bool passSettings = true;            // false: ENABLE gets no input record
  std::string profileText;             // written to the profile before ENABLE, when not empty
  std::optional<int16_t> fenced = 1;   // "Rubber" "Fenced"; nullopt leaves the profile alone
  std::string deviceName = "Tessan Stamp";
  std::optional<std::string> port = std::string("FILE:");   // nullopt: ENABLE gets no port
  int32_t bandRows = 0;                // 0: keep ENABLE's band height
  BandLayout layout = BandLayout::kAsEnabled;
};

class TestDevice {
 public:
  explicit TestDevice(DeviceOptions options = {});
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  // The record built by ENABLE (its result is enableResult()); the capability block of the first
  // ENABLE (result infoResult()).
  DeviceRecord* device() const { return device_; }
  const host::GDIINFO& info() const { return info_; }
  int16_t enableResult() const { return enableResult_; }
  int16_t infoResult() const { return infoResult_; }
  TempProfile& profile() { return *profile_; }

  // Frees the band memory, sets the band height (0 keeps it) and layout, and allocates the band
  // memory again. Done by the constructor when the options ask for it.
  void Relayout(int32_t bandRows, BandLayout layout);

  // The job steps through CONTROL. The job goes to the port of the options; for "FILE:" the
  // fixture's job file, jobPath().
  int16_t StartDoc(const char* name = nullptr);
  int16_t NextBand(host::RECT* band);
  int16_t EndDoc();
  int16_t AbortDoc();
  void Disable();   // DISABLE now; the destructor then does nothing

  // STARTDOC, then NEXTBAND until an empty band, calling drawBand for every non-empty band, then
  // ENDDOC and DISABLE. Returns the job file's bytes. A band loop that does not end within
  // 100000 bands fails the test.
  using BandCallback = std::function<void(TestDevice& device, const host::RECT& band)>;
  std::string RunJob(const BandCallback& drawBand = {}, const char* docName = nullptr);

  // The job file as it is now (empty when it does not exist).
  std::string JobBytes() const;
  const std::string& jobPath() const { return jobPath_; }

 private:
  std::unique_ptr<TempProfile> profile_;
  std::string jobPath_;
  DeviceRecord* device_ = nullptr;
  host::GDIINFO info_{};
  int16_t enableResult_ = 0;
  int16_t infoResult_ = 0;
  bool enabled_ = false;
  bool jobOpen_ = false;
};

// The whole of a file, or empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace stamp::test
