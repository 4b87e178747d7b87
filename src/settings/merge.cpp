// DM_MODIFY: what a caller's record may change in the working record.
//
// Of the public header only the flagged copies, print quality and paper size (or, with paper number
// 0, the piece length and width) are taken. The private tail is taken only from this driver's own
// records; a foreign record resets it to the defaults, since its bytes past the header mean
// something else or are not there at all (only the 68-byte header of a foreign record is read).
// No range check follows: a merged record goes out as it is.
#include <cstring>

#include "settings/settings.h"

namespace stamp {

void MergeInputSettings(DeviceSettings* working, const DeviceSettings* input) {
  if (working == nullptr || input == nullptr) return;
  const uint16_t fields = uint16_t(input->dmFields & 0xFFFFu);
  if (fields & DM_COPIES) working->dmCopies = input->dmCopies;
  if (fields & DM_PRINTQUALITY) working->dmPrintQuality = input->dmPrintQuality;
  if (fields & DM_PAPERSIZE) {
    if (input->dmPaperSize != 0) {
      working->dmPaperSize = input->dmPaperSize;
    } else {
      working->dmPaperLength = input->dmPaperLength;
      working->dmPaperWidth = input->dmPaperWidth;
    }
  }

  if (!IsOwnRecord(input)) {
    SetDefaultJobSettings(working);
    return;
  }
  working->RasterSpeed = input->RasterSpeed;
  working->RasterPower = input->RasterPower;
  working->VectorSpeed = input->VectorSpeed;
  working->VectorPower = input->VectorPower;
  working->JobType = input->JobType;
  std::memmove(working->PresetName, input->PresetName, sizeof working->PresetName);
  // A caller's name may fill the whole field; the name is used as text from here on.
  working->PresetName[sizeof working->PresetName - 1] = '\0';
  working->VectorRate = input->VectorRate;
  working->AutoRate = input->AutoRate;
  working->AutoFocus = input->AutoFocus;
  working->StampMode = input->StampMode;
  working->StampBits = input->StampBits;
  working->StampEdges = input->StampEdges;
  working->StampShoulders = input->StampShoulders;
  working->Compression = input->Compression;
}

}  // namespace stamp
