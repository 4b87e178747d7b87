// DEVICECAPABILITIES: what the engraver can do. Most answers are constants; fields, size, extra and
// version come from a record: the caller's, else the one in the host's store under the device name
// (when it names that device), else one built from the profile. The record is found only for the
// questions that need one, so asking for paper sizes never writes the profile.
//
// The output buffer belongs to the caller and need not be aligned; values are copied in.
#include <cstring>

#include "driver/driver.h"
#include "driver/entry.h"
#include "host/devenv.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace stamp {

namespace {

enum : uint16_t {
  DC_FIELDS = 1,
  DC_PAPERS,
  DC_PAPERSIZE,
  DC_MINEXTENT,
  DC_MAXEXTENT,
  DC_BINS,
  DC_DUPLEX,
  DC_SIZE,
  DC_EXTRA,
  DC_VERSION,
  DC_DRIVER,
  DC_BINNAMES,
  DC_ENUMRESOLUTIONS,
  DC_FILEDEPENDENCIES,
  DC_TRUETYPE,
  DC_PAPERNAMES,
  DC_ORIENTATION,
  DC_COPIES
};

constexpr int16_t kAutomaticBin = 7;
constexpr char kBinName[] = "Laser Bed";
constexpr int kPaperNameSlot = 64;

constexpr uint32_t PackExtent(uint16_t x, uint16_t y) { return uint32_t(x) | (uint32_t(y) << 16); }
constexpr uint32_t kMinExtent = PackExtent(254, 254);    // 1 in square
constexpr uint32_t kMaxExtent = PackExtent(5588, 4318);  // 22 x 17 in, paper row 24
static_assert(kMinExtent == 0x00FE00FE && kMaxExtent == 0x10DE15D4);

template <typename T>
void Put(void* output, size_t index, T value) {
  std::memcpy(static_cast<char*>(output) + index * sizeof value, &value, sizeof value);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StoredRecordNames(const DeviceSettings& stored, int16_t copied, const char* deviceName) {
  if (copied == 0) return false;
  const std::string name = FieldText(stored.dmDeviceName);
  size_t i = 0;
  for (; i < name.size(); ++i)
    if (deviceName[i] == '\0' || AsciiLower(name[i]) != AsciiLower(deviceName[i])) return false;
  return deviceName[i] == '\0';
}

// The record whose header answers DC_FIELDS, DC_SIZE, DC_EXTRA and DC_VERSION.
DeviceSettings RecordFor(const char* deviceName, const char* port, const DeviceSettings* given) {
  DeviceSettings working;
  std::memset(&working, 0, sizeof working);
  if (given != nullptr) {
    // Only header fields are asked for, and a caller's record of another driver may end with
    // its header.
    std::memcpy(&working, given, size_t(kPublicSize));
    return working;
  }
  CopyField(working.dmDeviceName, deviceName);
  const int16_t copied = host::GetEnvironment(deviceName, &working, sizeof working);
  if (StoredRecordNames(working, copied, deviceName)) return working;
  std::string device = deviceName;
  BuildSettingsFromProfile(&working, device, port);
  return working;
}

uint32_t Low16(int16_t v) { return uint32_t(uint16_t(v)); }

}  // namespace

uint32_t DEVICECAPABILITIES(const char* deviceName, const char* port, uint16_t index, void* output,
                            const DeviceSettings* record) {
  if (deviceName == nullptr) deviceName = "NULL";
  if (port == nullptr) port = "NULL";
  switch (index) {
    case DC_FIELDS:
      return RecordFor(deviceName, port, record).dmFields;
    case DC_PAPERS:
      if (output != nullptr)
        for (int i = 0; i < kPaperCount; ++i) Put(output, size_t(i), int16_t(i + 1));
      return kPaperCount;
    case DC_PAPERSIZE:
      if (output != nullptr)
        for (int i = 0; i < kPaperCount; ++i) {
          Put(output, size_t(2 * i), PaperTable[i].x);
          Put(output, size_t(2 * i + 1), PaperTable[i].y);
        }
      return kPaperCount;
    case DC_MINEXTENT:
      return kMinExtent;
    case DC_MAXEXTENT:
      return kMaxExtent;
    case DC_BINS:
      if (output != nullptr) Put(output, 0, kAutomaticBin);
      return 1;
    case DC_DUPLEX:
      return 0;
    case DC_SIZE:
      return Low16(RecordFor(deviceName, port, record).dmSize);
    case DC_EXTRA:
      return Low16(RecordFor(deviceName, port, record).dmDriverExtra);
    case DC_VERSION:
      return Low16(RecordFor(deviceName, port, record).dmSpecVersion);
    case DC_DRIVER:
      return Low16(kDriverVersion);
    case DC_BINNAMES:
      if (output != nullptr) std::memcpy(output, kBinName, sizeof kBinName);
      return 1;
    case DC_ENUMRESOLUTIONS:
      if (output != nullptr)
        for (int i = 0; i < kResolutionCount; ++i) {
          Put(output, size_t(2 * i), int32_t(kResolutions[i].code));
          Put(output, size_t(2 * i + 1), int32_t(kResolutions[i].code));
        }
      return kResolutionCount;
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_TRUETYPE:
      return 1;  // TrueType as bitmaps
    case DC_PAPERNAMES:
      if (output != nullptr)
        for (int i = 0; i < kPaperCount; ++i) {
          char* slot = static_cast<char*>(output) + size_t(i) * kPaperNameSlot;
          std::memcpy(slot, PaperTable[i].name, std::strlen(PaperTable[i].name) + 1);
        }
      return kPaperCount;
    case DC_ORIENTATION:
      return 0;
    case DC_COPIES:
      return 1;
    default:
      return 0;
  }
}

}  // namespace stamp
