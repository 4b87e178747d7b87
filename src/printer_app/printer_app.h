// The printer application: one IPP Everywhere printer per engraver, on PAPPL, whose documents go
// through the same print path as `stamp print`.
//
//   IPP client ──► PAPPL (listener, spool, job queue per printer, web pages)
//                   │  document (SVG, PNG, PDF, JPEG, octet-stream)   PWG raster pages
//                   ▼                                                 ▼
//              DocumentFilter                                   raster callbacks ──► PNG page
//                   │                                                 │
//                   └──────────► PrintDocument (one at a time) ◄──────┘
//                                  app::PrintPage with the printer's profile section, into a
//                                  private temporary job file
//                                       │
//                                       ▼
//                                papplDeviceWrite to the printer's device (socket, USB, file)
//
// The print path keeps global host state (the profile service, the FILE: port's output, the
// device-environment store), so documents are made into jobs one at a time; only the copy to the
// device runs beside other printers' jobs. Each printer's settings are the profile section of the
// port named after the printer (PortForPrinter), the section `stamp settings --port NAME` shows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/pages.h"

namespace stamp::printer_app {

// ---- What the printer advertises, from the driver's tables ----

// One media size: its PWG self-describing name and size in hundredths of a millimetre.
struct MediaSize {
  std::string name;
  int32_t width = 0, length = 0;
};

// Piece sizes the engraver takes, hundredths of a millimetre: from a one-inch square up to the
// largest extent the driver reports (width across, length down).
constexpr int32_t kMinPieceSide = 2540;
constexpr int32_t kMaxPieceWidth = 55880;
constexpr int32_t kMaxPieceLength = 43180;

// The paper table's sizes that fit the piece limits, portrait, without repeats, by PWG name.
std::vector<MediaSize> PaperMediaSizes();
// The PWG name of a size ("custom_60x40mm" when no standard size matches).
std::string MediaNameForSize(int32_t width, int32_t length);

// The nominal dpi of every row of the resolution table, finest last.
std::vector<int> NominalResolutions();
// The four resolutions PAPPL carries as printer-resolution (it holds at most four): the coarsest,
// the finest and two rows between, in table order.
std::vector<int> IppResolutions();
// The resolution code of a nominal dpi, or 0 when the table has no such row.
int16_t CodeForNominalDpi(int dpi);

// MIME types of the engraver's own job format and of the documents taken.
constexpr const char* kJobFormat = "application/vnd.stamp-job";
// Every format a client may send besides PWG raster (literals: PAPPL keeps the pointers).
std::vector<const char*> DocumentFormats();

// ---- One document into one engraver job ----

// Where the profile is and which device the printers are.
struct ProfileChoice {
  std::string profile;        // empty: the stamp command's default
  std::string device = "Tessan Stamp";
};

// The job attributes a stamp maker chooses per job (absent: as `stamp print` without the option).
struct JobChoices {
  std::string preset;                     // stamp-preset
  bool mirror = false;                    // stamp-mirror
  std::optional<double> fenceMm;          // stamp-fence-margin (0 there: none)
  std::optional<double> cutMm;            // stamp-cut-margin (0 there: none)
  std::string cuts = "hairlines";         // stamp-cuts
  int16_t resolutionCode = 0;             // printer-resolution or stamp-resolution; 0: the profile's
  int32_t pieceWidth = 0, pieceLength = 0;  // media of the job, hundredths of a mm; 0: the profile's
};

struct DocumentResult {
  bool ok = false;
  std::vector<uint8_t> job;   // the engraver job's bytes
  std::string message;        // why it failed, one line for job-state-message
};

// The port (profile section) of a printer: its name, with characters outside letters, digits, '.',
// '-' and '_' as '_', cut to the record's port field.
std::string PortForPrinter(const std::string& printerName);

// Prints the page file through the driver with the settings of `port` and the job's choices into
// a private temporary file and returns its bytes. A job that engraves and cuts nothing fails.
// Serialised: one document at a time in the process.
DocumentResult PrintDocument(const ProfileChoice& profile, const std::string& port,
                             const std::string& pagePath, const std::string& documentName,
                             const JobChoices& choices);

// Checks an engraver job with the job reader; false with the reason.
bool CheckEngraverJob(const std::vector<uint8_t>& bytes, std::string& error);

// What a document of a declared format is, by content: true when it can be read; else a clear
// message (no reader for the format in this build, or a format not taken).
bool CheckReadable(const std::string& path, const std::string& format, std::string& message);

// ---- The server ----

struct ServerOptions {
  ProfileChoice profile;
  std::string listen = "localhost";   // "*" every address
  int port = 8631;
  std::string stateDir;               // state file and spool folder
  std::string logFile = "-";          // "-" standard error
  std::string logLevel = "info";
  std::vector<std::string> printers;  // NAME=DEVICE-URI to add when not there yet
};

// Runs until SIGTERM or SIGINT; returns the exit status.
int RunServer(const ServerOptions& options);

// Settings and presets of one printer, through the same code as `stamp settings` and `stamp
// presets`. Each returns "" on success or the one-line error; serialised with PrintDocument.
struct SettingValue {
  std::string key;
  int value = 0;
  bool stored = false;
};
std::vector<SettingValue> ReadPrinterSettings(const ProfileChoice& profile, const std::string& port,
                                              std::string& preset, std::string& error);
std::vector<std::string> ReadPrinterPresets(const ProfileChoice& profile, const std::string& port);
std::string RunSettingsCommand(const ProfileChoice& profile, const std::string& port,
                               const std::vector<std::string>& arguments);

}  // namespace stamp::printer_app
