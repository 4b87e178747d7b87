// Writing a record into the section of its preset. Orientation and Compression are never written:
// they keep whatever the profile holds. With a standard paper number only the number is written;
// with paper number 0 the piece length and width go with it.
#include "host/kernel.h"
#include "host/user.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace stamp {

void WriteSettings(const DeviceSettings* record, const char* port) {
  if (record == nullptr) return;
  if (port == nullptr) port = "NULL";
  const std::string device = FieldText(record->dmDeviceName);
  const std::string preset = FieldText(record->PresetName);
  const std::string section = MakeSectionName(device.c_str(), preset.c_str(), port);
  const char* s = section.c_str();
  auto write = [s](const char* key, int16_t value) {
    char text[16];
    host::FormatPrint(text, "%d", int(value));
    host::ProfileWriteString(s, key, text);
  };

  if (record->dmPaperSize != 0) {
    write("PaperType", record->dmPaperSize);
  } else {
    write("PaperType", 0);
    write("PieceLength", record->dmPaperLength);
    write("PieceWidth", record->dmPaperWidth);
  }
  write("Scale", record->dmScale);
  write("Copies", record->dmCopies);
  write("PrintQuality", record->dmPrintQuality);
  write("RasterPower", record->RasterPower);
  write("RasterSpeed", record->RasterSpeed);
  write("VectorPower", record->VectorPower);
  write("VectorSpeed", record->VectorSpeed);
  write("JobType", record->JobType);
  write("Stamp.Mode", record->StampMode);
  write("Stamp.Bits", record->StampBits);
  write("Stamp.Edges", record->StampEdges);
  write("Stamp.Shoulders", record->StampShoulders);
  write("AutoFocus", record->AutoFocus);
  write("VectorRate", record->VectorRate);
  write("AutoRate", record->AutoRate);
}

}  // namespace stamp
