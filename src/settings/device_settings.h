// The device-mode record: the host's 68-byte public header and the driver's 316-byte private tail.
// 384 bytes, little-endian, no padding; applications and the host's store see it byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace stamp {

#pragma pack(push, 1)
// Lays out the one settings record that callers, the host's store, the profile code and the setup
// dialog exchange, with the constants that identify it. The header carries version and sizes and,
// in dmFields, what a caller wants merged; the tail holds the job settings. IsOwnRecord and
// AcceptStored check the header against these constants before a tail from outside is used, so
// layout and constants must change together.
struct DeviceSettings {
  char dmDeviceName[32];
  int16_t dmSpecVersion;
  int16_t dmDriverVersion;
  int16_t dmSize;
  int16_t dmDriverExtra;
  uint32_t dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;
  int16_t dmPaperWidth;
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  // Has no profile key of its own: ReadSettings copies dmPrintQuality here.
  int16_t dmYResolution;
  int16_t dmTTOption;
  // JobSettings, the private tail.
  int16_t RasterPower;
  int16_t RasterSpeed;
  int16_t VectorPower;
  int16_t VectorSpeed;
  int16_t JobType;
  // Empty selects the base section; otherwise the name becomes part of the section name.
  char PresetName[256];
  // Holds 33 characters and a NUL. Section names are built from the port passed beside the record,
  // so a longer port still finds its own section.
  char PortName[34];
  int16_t StampMode;
  int16_t StampBits;
  int16_t StampEdges;
  int16_t StampShoulders;
  int16_t Compression;
  int16_t AutoRate;
  int16_t VectorRate;
  int16_t AutoFocus;
};
#pragma pack(pop)

// Header 32 + 4*2 + 4 + 12*2 = 68, tail 5*2 + 256 + 34 + 8*2 = 316, together 384.
static_assert(sizeof(DeviceSettings) == 384);
static_assert(offsetof(DeviceSettings, dmSpecVersion) == 32);
static_assert(offsetof(DeviceSettings, dmDriverVersion) == 34);
static_assert(offsetof(DeviceSettings, dmSize) == 36);
static_assert(offsetof(DeviceSettings, dmDriverExtra) == 38);
static_assert(offsetof(DeviceSettings, dmFields) == 40);
static_assert(offsetof(DeviceSettings, dmOrientation) == 44);
static_assert(offsetof(DeviceSettings, dmPaperSize) == 46);
static_assert(offsetof(DeviceSettings, dmPaperLength) == 48);
static_assert(offsetof(DeviceSettings, dmPaperWidth) == 50);
static_assert(offsetof(DeviceSettings, dmScale) == 52);
static_assert(offsetof(DeviceSettings, dmCopies) == 54);
static_assert(offsetof(DeviceSettings, dmDefaultSource) == 56);
static_assert(offsetof(DeviceSettings, dmPrintQuality) == 58);
static_assert(offsetof(DeviceSettings, dmColor) == 60);
static_assert(offsetof(DeviceSettings, dmDuplex) == 62);
static_assert(offsetof(DeviceSettings, dmYResolution) == 64);
static_assert(offsetof(DeviceSettings, dmTTOption) == 66);
static_assert(offsetof(DeviceSettings, RasterPower) == 68);
static_assert(offsetof(DeviceSettings, RasterSpeed) == 70);
static_assert(offsetof(DeviceSettings, VectorPower) == 72);
static_assert(offsetof(DeviceSettings, VectorSpeed) == 74);
static_assert(offsetof(DeviceSettings, JobType) == 76);
static_assert(offsetof(DeviceSettings, PresetName) == 78);
static_assert(offsetof(DeviceSettings, PortName) == 334);
static_assert(offsetof(DeviceSettings, StampMode) == 368);
static_assert(offsetof(DeviceSettings, StampBits) == 370);
static_assert(offsetof(DeviceSettings, StampEdges) == 372);
static_assert(offsetof(DeviceSettings, StampShoulders) == 374);
static_assert(offsetof(DeviceSettings, Compression) == 376);
static_assert(offsetof(DeviceSettings, AutoRate) == 378);
static_assert(offsetof(DeviceSettings, VectorRate) == 380);
static_assert(offsetof(DeviceSettings, AutoFocus) == 382);

constexpr int16_t kSpecVersion = 0x030A;
// IsOwnRecord wants exactly this value, while AcceptStored also takes higher ones. Raising it
// makes older stored records be rebuilt from the profile.
constexpr int16_t kDriverVersion = 0x0430;
constexpr int16_t kPublicSize = 68;
constexpr int16_t kDriverExtra = 316;
// 0x4000 + 0x0400 + 0x0200 + 0x0002 + 0x0001: TrueType option, print quality, source, paper size
// and orientation. The copies bit is clear, so merging an untouched default record leaves the copy
// count alone.
constexpr uint32_t kDefaultFields = 0x00004603;
constexpr const char* kModelName = "Tessan Stamp";

// Mode bits of EXTDEVICEMODE.
enum : uint16_t { DM_UPDATE = 1, DM_COPY = 2, DM_PROMPT = 4, DM_MODIFY = 8 };
// dmFields bits.
enum : uint32_t {
  // MergeInputSettings acts on the copies, print quality and paper size bits; with paper number 0
  // the last also brings length and width, whatever their own bits say.
  DM_ORIENTATION = 0x0001, DM_PAPERSIZE = 0x0002, DM_PAPERLENGTH = 0x0004, DM_PAPERWIDTH = 0x0008,
  DM_SCALE = 0x0010, DM_COPIES = 0x0100, DM_DEFAULTSOURCE = 0x0200, DM_PRINTQUALITY = 0x0400,
  DM_TTOPTION = 0x4000
};

// The block through which the setup dialog receives the record it edits.
struct SetupDialogParams {
  DeviceSettings* settings;
  int16_t inches;
  // The port as the caller named it, whole (the record's PortName may be cut); null: PortName.
  const char* port = nullptr;
};

}  // namespace stamp
