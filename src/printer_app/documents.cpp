// Documents into engraver jobs: each document of a job is printed through the print path with the
// printer's profile section and the job's choices, and the job's bytes go to the printer's device.
// A document that cannot be printed fails its job with a one-line job-state-message; the server
// goes on.
#include <cups/cups.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pages/pages.h"
#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

bool IsEngraverJob(const std::vector<uint8_t>& head) {
  // Every job the driver writes opens with the printer language's escape sequence.
  static constexpr char kStart[] = "\x1B%-12345X";
  return head.size() >= sizeof kStart - 1 && std::memcmp(head.data(), kStart, sizeof kStart - 1) == 0;
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(count);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(count));
  head.resize(size_t(in.gcount()));
  return head;
}

bool StartsWith(const std::vector<uint8_t>& head, const char* text) {
  const size_t n = std::strlen(text);
  return head.size() >= n && std::memcmp(head.data(), text, n) == 0;
}

// Formats a client may name whose reader a build may lack, by their own marks.
const char* FormatByContent(const std::vector<uint8_t>& head) {
  if (StartsWith(head, "%PDF-")) return "PDF";
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "JPEG";
  return nullptr;
}

// The job's own value, else the printer's default for it when one was set.
ipp_attribute_t* JobOrDefault(pappl_job_t* job, const char* name) {
  if (ipp_attribute_t* attr = papplJobGetAttribute(job, name)) return attr;
  ipp_t* printer = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
  if (printer == nullptr) return nullptr;
  ipp_attribute_t* fallback = ippFindAttribute(printer, (std::string(name) + "-default").c_str(), IPP_TAG_ZERO);
  if (fallback == nullptr || ippGetValueTag(fallback) == IPP_TAG_NOVALUE) return nullptr;
  return fallback;
}

// Hundredths of a millimetre; 0 is none, as an emptied field of the printing defaults page
// stores it.
std::optional<double> MarginMm(pappl_job_t* job, const char* name) {
  ipp_attribute_t* attr = JobOrDefault(job, name);
  if (attr == nullptr || ippGetValueTag(attr) != IPP_TAG_INTEGER || ippGetInteger(attr, 0) <= 0) return std::nullopt;
  return ippGetInteger(attr, 0) / 100.0;
}

}  // namespace

bool CheckReadable(const std::string& path, const std::string& format, std::string& message) {
  const std::vector<uint8_t> head = ReadHead(path, 512);
  if (head.empty()) {
    message = "the document is empty";
    return false;
  }
  if (IsEngraverJob(head)) return true;
  if (pages::DetectPageKind(path, head) != pages::PageKind::Unknown) return true;
  if (const char* kind = FormatByContent(head)) {
    message = std::string("this build has no reader for ") + kind + " documents (" + format + ")";
    return false;
  }
  message = "not a document the engraver can print (" + format +
            "): SVG, PNG, BMP, EMF, WMF or an engraver job";
  return false;
}

JobChoices ChoicesForJob(pappl_job_t* job) {
  JobChoices choices;
  if (ipp_attribute_t* a = JobOrDefault(job, "stamp-preset"); a != nullptr) {
    const char* name = ippGetString(a, 0, nullptr);
    if (name != nullptr && std::strcmp(name, "none") != 0) choices.preset = name;
  }
  if (ipp_attribute_t* a = JobOrDefault(job, "stamp-mirror"); a != nullptr)
    choices.mirror = ippGetBoolean(a, 0) != 0;
  choices.fenceMm = MarginMm(job, "stamp-fence-margin");
  choices.cutMm = MarginMm(job, "stamp-cut-margin");
  if (ipp_attribute_t* a = JobOrDefault(job, "stamp-cuts"); a != nullptr)
    if (const char* rule = ippGetString(a, 0, nullptr)) choices.cuts = rule;

  // A resolution the job names; the profile's otherwise.
  if (ipp_attribute_t* a = papplJobGetAttribute(job, "stamp-resolution"); a != nullptr)
    choices.resolutionCode = CodeForNominalDpi(ippGetInteger(a, 0));
  else if (ipp_attribute_t* r = papplJobGetAttribute(job, "printer-resolution"); r != nullptr) {
    int y = 0;
    ipp_res_t units;
    choices.resolutionCode = CodeForNominalDpi(ippGetResolution(r, 0, &y, &units));
  }

  // A media the job names is the piece; the profile's piece otherwise.
  if (ipp_attribute_t* col = papplJobGetAttribute(job, "media-col"); col != nullptr) {
    ipp_t* size = ippGetCollection(ippFindAttribute(ippGetCollection(col, 0), "media-size",
                                                    IPP_TAG_BEGIN_COLLECTION), 0);
    if (size != nullptr) {
      choices.pieceWidth = ippGetInteger(ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER), 0);
      choices.pieceLength = ippGetInteger(ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER), 0);
    } else if (const char* name = ippGetString(
                   ippFindAttribute(ippGetCollection(col, 0), "media-size-name", IPP_TAG_ZERO), 0, nullptr)) {
      if (pwg_media_t* m = pwgMediaForPWG(name)) {
        choices.pieceWidth = m->width;
        choices.pieceLength = m->length;
      }
    }
  } else if (ipp_attribute_t* media = papplJobGetAttribute(job, "media"); media != nullptr) {
    if (const char* name = ippGetString(media, 0, nullptr))
      if (pwg_media_t* m = pwgMediaForPWG(name)) {
        choices.pieceWidth = m->width;
        choices.pieceLength = m->length;
      }
  }
  return choices;
}

void LogChoices(pappl_job_t* job, const std::string& port, const JobChoices& c) {
  papplLogJob(job, PAPPL_LOGLEVEL_INFO,
              "Printing with the settings of port %s: preset '%s', mirror %s, fence %s, cut %s, cuts %s, "
              "resolution code %d, piece %dx%d (hundredths of a mm; 0: the profile's)",
              port.c_str(), c.preset.empty() ? "none" : c.preset.c_str(), c.mirror ? "on" : "off",
              c.fenceMm ? std::to_string(*c.fenceMm).c_str() : "none", c.cutMm ? std::to_string(*c.cutMm).c_str() : "none",
              c.cuts.c_str(), int(c.resolutionCode), int(c.pieceWidth), int(c.pieceLength));
}

void FailJob(pappl_job_t* job, const std::string& message, pappl_jreason_t reason) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
}

bool SendToDevice(pappl_job_t* job, pappl_device_t* device, const std::vector<uint8_t>& bytes) {
  constexpr size_t kChunk = 64 * 1024;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    if (papplJobIsCanceled(job)) return false;
    const size_t n = std::min(kChunk, bytes.size() - at);
    if (papplDeviceWrite(device, bytes.data() + at, n) < 0) {
      FailJob(job, "the engraver's device did not take the job", PAPPL_JREASON_PRINTER_STOPPED);
      return false;
    }
  }
  papplDeviceFlush(device);
  return true;
}

bool DocumentFilter(pappl_job_t* job, pappl_device_t* device, void*) {
  // A job closed without a document has no file.
  const char* file = papplJobGetFilename(job);
  if (file == nullptr) {
    FailJob(job, "the job has no document", PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
    return false;
  }
  const std::string path = file;
  const std::string format = papplJobGetFormat(job) ? papplJobGetFormat(job) : "";
  papplJobSetImpressions(job, 1);

  std::string message;
  if (!CheckReadable(path, format, message)) {
    FailJob(job, message, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
    return false;
  }

  std::vector<uint8_t> bytes;
  if (IsEngraverJob(ReadHead(path, 16))) {
    // The engraver's own job goes through unchanged once the job reader accepts it whole.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!CheckEngraverJob(bytes, message)) {
      FailJob(job, message, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
      return false;
    }
  } else {
    const std::string port = PortForPrinter(PrinterName(papplJobGetPrinter(job)));
    const char* name = papplJobGetName(job);
    const JobChoices choices = ChoicesForJob(job);
    LogChoices(job, port, choices);
    DocumentResult result = PrintDocument(TheContext().profile, port, path, name ? name : "", choices);
    if (!result.ok) {
      FailJob(job, result.message, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
      return false;
    }
    bytes = std::move(result.job);
  }
  if (!SendToDevice(job, device, bytes)) return false;
  papplJobSetImpressionsCompleted(job, 1);
  return true;
}

}  // namespace stamp::printer_app
