// One document into one engraver job, through app::PrintPage as `stamp print` makes it.
//
// PrintPage works on process-wide host state: the profile service points at one file, the FILE:
// port writes to one chosen file, the device-environment store holds one record per device. So a
// document is made into a job under one lock, into a private temporary file, and only the bytes
// leave the lock; two engravers printing at once each get what they would get printing alone.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>

#include "app/print_job.h"
#include "host/kernel.h"
#include "jobs/jobs.h"
#include "printer_app/print_lock.h"
#include "printer_app/printer_app.h"
#include "settings/settings.h"

namespace stamp::printer_app {

namespace {

// A folder of its own under $TMPDIR, removed with what is in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stamp-printer-app-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::mutex& PrintLock() {
  static std::mutex lock;
  return lock;
}

std::string PortForPrinter(const std::string& printerName) {
  std::string port;
  for (unsigned char c : printerName) {
    if (port.size() >= size_t(kPortNameMax)) break;
    port += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? char(c) : '_';
  }
  return port.empty() ? "engraver" : port;
}

bool CheckEngraverJob(const std::vector<uint8_t>& bytes, std::string& error) {
  jobs::Job job;
  jobs::ReadError readError;
  if (!jobs::LoadJob(std::span<const uint8_t>(bytes.data(), bytes.size()), job, readError, false)) {
    error = "not an engraver job the job reader accepts: " + readError.Text();
    return false;
  }
  return true;
}

DocumentResult PrintDocument(const ProfileChoice& profile, const std::string& port,
                             const std::string& pagePath, const std::string& documentName,
                             const JobChoices& choices) {
  DocumentResult result;
  std::lock_guard<std::mutex> hold(PrintLock());
  PrivateFolder folder;
  if (folder.path().empty()) {
    result.message = "no temporary folder for the job could be made";
    return result;
  }
  const std::string output = folder.path() + "/job";

  app::CommonOptions options;
  options.profile = profile.profile;
  options.device = profile.device;
  options.port = "FILE:";
  app::PrintRequest request;
  request.page = pagePath;
  request.output = output;
  request.settingsPort = port;
  request.preset = choices.preset;
  request.documentName = app::DocumentName(documentName.empty() ? pagePath : documentName);
  request.pageOptions.mirror = choices.mirror;
  request.pageOptions.fenceMm = choices.fenceMm;
  request.pageOptions.cutMm = choices.cutMm;
  request.pageOptions.cuts = choices.cuts;
  if (choices.resolutionCode != 0)
    request.sets.push_back("PrintQuality=" + std::to_string(choices.resolutionCode));
  if (choices.pieceWidth > 0 && choices.pieceLength > 0) {
    // The record holds tenths of a millimetre.
    request.sets.push_back("PieceWidth=" + std::to_string((choices.pieceWidth + 5) / 10));
    request.sets.push_back("PieceLength=" + std::to_string((choices.pieceLength + 5) / 10));
  }

  try {
    app::PrintPage(options, request);
  } catch (const app::CommandError& e) {
    // Errors name the page by its path, a spool file the client never saw.
    std::string message = e.message;
    if (message.compare(0, pagePath.size() + 2, pagePath + ": ") == 0)
      message = message.substr(pagePath.size() + 2);
    result.message = message;
    return result;
  }

  std::ifstream in(output, std::ios::binary);
  result.job.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.good() && !in.eof()) {
    result.message = "the job file could not be read back";
    return result;
  }

  jobs::Job job;
  jobs::ReadError readError;
  if (!jobs::LoadJob(std::span<const uint8_t>(result.job.data(), result.job.size()), job, readError,
                     false)) {
    result.message = "the driver's job did not read back: " + readError.Text();
    return result;
  }
  uint64_t engraved = 0;
  for (size_t level = 1; level < job.raster.levelPixels.size(); ++level)
    engraved += job.raster.levelPixels[level];
  if (engraved == 0 && job.figures.empty()) {
    result.message = "nothing to engrave or cut: the document draws nothing on the piece";
    // Fenced engraving burns only inside closed figures; a page of open strokes and text alone
    // has none.
    if (host::ProfileReadInt("Rubber", "Fenced", 1) != 0)
      result.message += " inside a fence (the profile's \"Fenced\" switch is on and the page has no "
                        "closed figure: give the job a fence, e.g. stamp-fence-margin=200 for 2 mm, or set one as "
                        "the engraver's printing default)";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace stamp::printer_app
