// The default record and the test that tells this driver's own records from those of others.
#include <cstring>

#include "settings/settings.h"
#include "settings/text.h"

namespace stamp {

// Builds the starting record and recognises the driver's own records by their header.
// InitDefaultSettings clears everything, fills the header and ends in SetDefaultJobSettings;
// BuildSettingsFromProfile then reads profile values over the result. MergeInputSettings uses
// IsOwnRecord to choose between copying a caller's tail and resetting it.
void InitDefaultSettings(DeviceSettings* record, const char* deviceName) {
  if (record == nullptr) return;
  // Clearing comes before the name is copied, so deviceName must not point into record.
  std::memset(record, 0, sizeof *record);
  CopyField(record->dmDeviceName, deviceName);
  record->dmSpecVersion = kSpecVersion;
  record->dmDriverVersion = kDriverVersion;
  record->dmSize = kPublicSize;
  record->dmDriverExtra = kDriverExtra;
  record->dmFields = kDefaultFields;
  record->dmOrientation = 2;
  // Paper number 0 makes the length and width below count, in tenths of a millimetre: 18 in is
  // 457.2 mm, hence 4572.
  record->dmPaperSize = 0;
  record->dmPaperLength = 4572;  // 18 in
  record->dmPaperWidth = 6096;   // 24 in
  record->dmScale = 100;
  record->dmCopies = 1;
  record->dmDefaultSource = 7;
  // 300 is not an engraving code; the profile builder repairs it to 161.
  record->dmPrintQuality = 300;
  record->dmColor = 2;
  record->dmDuplex = 1;
  record->dmYResolution = 300;
  record->dmTTOption = 1;
  SetDefaultJobSettings(record);
}

void SetDefaultJobSettings(DeviceSettings* record) {
  record->RasterPower = 50;
  record->RasterSpeed = 50;
  record->VectorPower = 50;
  record->VectorSpeed = 50;
  record->JobType = 2;
  std::memset(record->PresetName, 0, sizeof record->PresetName);
  record->StampMode = 0;
  record->StampBits = 1;
  record->StampEdges = 2;
  record->StampShoulders = 25;
  record->Compression = 7;
  record->AutoRate = 0;
  record->VectorRate = 50;
  record->AutoFocus = 1;
}

bool IsOwnRecord(const DeviceSettings* record) {
  // Reads nothing past the 68-byte header, so a foreign record without a tail can be tested.
  return record != nullptr && record->dmSpecVersion == kSpecVersion &&
         record->dmDriverVersion == kDriverVersion && record->dmSize == kPublicSize &&
         record->dmDriverExtra == kDriverExtra;
}

}  // namespace stamp
