// Filling a record from the section of its preset (or the base section). Each key that is missing
// reads as its own default, not as the record's value, except the piece size: PieceLength and
// PieceWidth replace the record's size only when the paper type is 0 and both read non-zero.
#include "host/kernel.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace stamp {

void ReadSettings(DeviceSettings* record, const char* port, bool useCurrentPreset) {
  if (record == nullptr) return;
  if (port == nullptr) port = "NULL";
  TerminateField(record->dmDeviceName);
  if (useCurrentPreset) {
    const std::string base = MakeSectionName(record->dmDeviceName, nullptr, port);
    record->PresetName[0] = '\0';
    host::ProfileReadString(base.c_str(), kCurrentPresetKey, "", record->PresetName,
                            int(sizeof record->PresetName));
  }
  TerminateField(record->PresetName);
  const std::string section = MakeSectionName(record->dmDeviceName, record->PresetName, port);
  CopyField(record->PortName, port);

  const char* s = section.c_str();
  auto read = [s](const char* key, int16_t fallback) {
    return host::ProfileReadInt(s, key, fallback);
  };

  record->dmOrientation = read("Orientation", 2);
  if (const int16_t paper = read("PaperType", 0); paper != 0) {
    record->dmPaperSize = paper;
  } else {
    record->dmPaperSize = 0;
    const int16_t length = read("PieceLength", 0);
    const int16_t width = read("PieceWidth", 0);
    if (length != 0 && width != 0) {
      record->dmPaperLength = length;
      record->dmPaperWidth = width;
    }
  }
  record->dmScale = read("Scale", 100);
  record->dmCopies = read("Copies", 1);
  record->dmPrintQuality = read("PrintQuality", 300);
  record->dmYResolution = record->dmPrintQuality;
  record->RasterPower = read("RasterPower", 50);
  record->RasterSpeed = read("RasterSpeed", 50);
  record->VectorPower = read("VectorPower", 50);
  record->VectorSpeed = read("VectorSpeed", 50);
  record->JobType = read("JobType", 2);
  record->StampMode = read("Stamp.Mode", 0);
  record->StampBits = read("Stamp.Bits", 1);
  record->StampEdges = read("Stamp.Edges", 2);
  record->StampShoulders = read("Stamp.Shoulders", 25);
  record->AutoFocus = read("AutoFocus", 1);
  record->Compression = read("Compression", 7);
  record->VectorRate = read("VectorRate", 50);
  record->AutoRate = read("AutoRate", 0);
}

}  // namespace stamp
