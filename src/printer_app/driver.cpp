// The driver's data PAPPL advertises for each engraver: resolutions and media from the driver's
// tables, monochrome, the document formats, and the job attributes a stamp maker chooses per job.
//
// PAPPL keeps the data's strings by pointer, so the names handed to it live as long as the
// process (a table built once).
#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "driver/driver.h"
#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

// Media names: the paper table's sizes, then the custom size range.
const std::vector<std::string>& MediaNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const MediaSize& size : PaperMediaSizes()) list.push_back(size.name);
    char name[128];
    pwgFormatSizeName(name, sizeof name, "custom", "min", kMinPieceSide, kMinPieceSide, "mm");
    list.push_back(name);
    pwgFormatSizeName(name, sizeof name, "custom", "max", kMaxPieceWidth, kMaxPieceLength, "mm");
    list.push_back(name);
    return list;
  }();
  return names;
}

constexpr const char* kVendorAttributes[] = {"stamp-preset", "stamp-mirror", "stamp-fence-margin",
                                             "stamp-cut-margin", "stamp-cuts", "stamp-resolution"};

// The media-col of a size on the engraver's one bed, with no margins: the whole piece engraves.
pappl_media_col_t MediaCol(const std::string& name, int32_t width, int32_t length) {
  pappl_media_col_t col;
  std::memset(&col, 0, sizeof col);
  std::strncpy(col.size_name, name.c_str(), sizeof col.size_name - 1);
  col.size_width = width;
  col.size_length = length;
  std::strncpy(col.source, "main", sizeof col.source - 1);
  std::strncpy(col.type, "other", sizeof col.type - 1);
  return col;
}

struct PrinterDefaults {
  int32_t pieceWidth = kMaxPieceWidth, pieceLength = kMaxPieceLength;  // hundredths of a mm
  int nominalDpi = 0;
  std::vector<std::string> presets;
  // Per-job defaults an administrator set (Set-Printer-Attributes, the printing defaults page),
  // carried over when the printer's data is made again.
  ipp_t* kept = nullptr;
};

// The job defaults an administrator may set; the resolution's default follows the profile.
constexpr const char* kKeptDefaults[] = {"stamp-preset-default", "stamp-mirror-default",
                                         "stamp-fence-margin-default", "stamp-cut-margin-default",
                                         "stamp-cuts-default"};

ipp_t* VendorAttributes(const PrinterDefaults& defaults) {
  ipp_t* attrs = ippNew();
  if (defaults.kept != nullptr) ippCopyAttributes(attrs, defaults.kept, 0, nullptr, nullptr);
  auto missing = [attrs](const char* name) { return ippFindAttribute(attrs, name, IPP_TAG_ZERO) == nullptr; };
  std::vector<const char*> presets = {"none"};
  for (const std::string& p : defaults.presets) presets.push_back(p.c_str());
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_NAME, "stamp-preset-supported", int(presets.size()),
                nullptr, presets.data());
  if (missing("stamp-preset-default"))
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_NAME, "stamp-preset-default", nullptr, "none");
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "stamp-mirror-supported", 1);
  if (missing("stamp-mirror-default")) ippAddBoolean(attrs, IPP_TAG_PRINTER, "stamp-mirror-default", 0);
  // Margins in hundredths of a millimetre, as media sizes are; no value: no fence, no cut.
  ippAddRange(attrs, IPP_TAG_PRINTER, "stamp-fence-margin-supported", 0, 100000);
  if (missing("stamp-fence-margin-default"))
    ippAddOutOfBand(attrs, IPP_TAG_PRINTER, IPP_TAG_NOVALUE, "stamp-fence-margin-default");
  ippAddRange(attrs, IPP_TAG_PRINTER, "stamp-cut-margin-supported", 0, 100000);
  if (missing("stamp-cut-margin-default"))
    ippAddOutOfBand(attrs, IPP_TAG_PRINTER, IPP_TAG_NOVALUE, "stamp-cut-margin-default");
  static const char* const kCuts[] = {"hairlines", "all", "none"};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "stamp-cuts-supported", 3, nullptr, kCuts);
  if (missing("stamp-cuts-default"))
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "stamp-cuts-default", nullptr, "hairlines");
  std::vector<int> dpi = NominalResolutions();
  ippAddIntegers(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "stamp-resolution-supported", int(dpi.size()),
                 dpi.data());
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "stamp-resolution-default",
                defaults.nominalDpi != 0 ? defaults.nominalDpi : dpi.front());
  // Colour is turned into engraving levels one way only.
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  // One side only: raster pages never come as backs.
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
  return attrs;
}

void FillDriverData(pappl_pr_driver_data_t* data, const PrinterDefaults& defaults) {
  data->printfile_cb = [](pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    return DocumentFilter(job, device, nullptr);
  };
  data->rstartjob_cb = RasterStartJob;
  data->rstartpage_cb = RasterStartPage;
  data->rwriteline_cb = RasterWriteLine;
  data->rendpage_cb = RasterEndPage;
  data->rendjob_cb = RasterEndJob;

  data->format = kJobFormat;
  std::strncpy(data->make_and_model, kDriverDescription, sizeof data->make_and_model - 1);
  data->ppm = 1;
  data->kind = PAPPL_KIND_DOCUMENT;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  // The page is engraved as drawn; portrait names that to clients.
  data->orient_default = IPP_ORIENT_PORTRAIT;

  const std::vector<int> resolutions = IppResolutions();
  data->num_resolution = int(resolutions.size());
  int defaultIndex = 0;
  for (size_t i = 0; i < resolutions.size(); ++i) {
    data->x_resolution[i] = data->y_resolution[i] = resolutions[i];
    if (std::abs(resolutions[i] - defaults.nominalDpi) <
        std::abs(resolutions[size_t(defaultIndex)] - defaults.nominalDpi))
      defaultIndex = int(i);
  }
  data->x_default = data->y_default = resolutions[size_t(defaultIndex)];

  data->borderless = true;
  data->left_right = 0;
  data->bottom_top = 0;
  const std::vector<std::string>& names = MediaNames();
  data->num_media = std::min<int>(int(names.size()), PAPPL_MAX_MEDIA);
  for (int i = 0; i < data->num_media; ++i) data->media[i] = names[size_t(i)].c_str();
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 1;
  data->type[0] = "other";
  data->media_default = MediaCol(MediaNameForSize(defaults.pieceWidth, defaults.pieceLength),
                                 defaults.pieceWidth, defaults.pieceLength);
  data->media_ready[0] = data->media_default;

  data->num_vendor = int(std::size(kVendorAttributes));
  for (int i = 0; i < data->num_vendor; ++i) data->vendor[i] = kVendorAttributes[i];
}

}  // namespace

bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
  if (driverName == nullptr || std::strcmp(driverName, kDriverName) != 0) return false;
  PrinterDefaults defaults;
  defaults.nominalDpi = NominalDpi(kResolutions[0].code);
  FillDriverData(data, defaults);
  *attrs = VendorAttributes(defaults);
  return true;
}

void ApplyPrinterSettings(pappl_printer_t* printer, const ServerContext& context) {
  const std::string port = PortForPrinter(PrinterName(printer));
  PrinterDefaults defaults;
  std::string preset, error;
  int width = 0, length = 0, quality = 0;
  for (const SettingValue& v : ReadPrinterSettings(context.profile, port, preset, error)) {
    if (v.key == "PieceWidth") width = v.value * 10;
    if (v.key == "PieceLength") length = v.value * 10;
    if (v.key == "PrintQuality") quality = v.value;
  }
  // A piece outside the limits is kept for jobs that name no media; the default advertised is
  // the largest piece.
  if (width >= kMinPieceSide && width <= kMaxPieceWidth && length >= kMinPieceSide &&
      length <= kMaxPieceLength) {
    defaults.pieceWidth = width;
    defaults.pieceLength = length;
  }
  defaults.nominalDpi = NominalDpi(int16_t(quality));
  try {
    defaults.presets = ReadPrinterPresets(context.profile, port);
  } catch (...) {
    defaults.presets.clear();
  }

  defaults.kept = ippNew();
  if (ipp_t* current = papplPrinterGetDriverAttributes(printer))
    for (const char* name : kKeptDefaults)
      if (ipp_attribute_t* a = ippFindAttribute(current, name, IPP_TAG_ZERO))
        ippCopyAttribute(defaults.kept, a, 0);

  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  FillDriverData(&data, defaults);
  ipp_t* attrs = VendorAttributes(defaults);
  ippDelete(defaults.kept);
  if (!papplPrinterSetDriverData(printer, &data, attrs))
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "The engraver's settings (port %s) could not be advertised.", port.c_str());
  ippDelete(attrs);
  // The defaults too, which a saved state would otherwise keep from before.
  papplPrinterSetDriverDefaults(printer, &data, 0, nullptr);
}

}  // namespace stamp::printer_app
