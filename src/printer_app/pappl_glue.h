// The PAPPL side of the printer application: the driver's data, the document filter, raster
// pages, the web pages. Only the printer application's own sources include this header.
#pragma once
#include <pappl/pappl.h>

#include <string>

#include "printer_app/printer_app.h"

namespace stamp::printer_app {

// What every callback needs: where the profile is.
struct ServerContext {
  ProfileChoice profile;
};

// The server's one context, set before any printer exists.
ServerContext& TheContext();

constexpr const char* kDriverName = "stamp";
constexpr const char* kDriverDescription = "Tessan Stamp engraver";

// The driver callback of papplSystemSetPrinterDrivers.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);
// Puts the printer's own defaults (its port's piece, resolution, presets) into its driver data;
// after it is created and whenever its settings or presets change.
void ApplyPrinterSettings(pappl_printer_t* printer, const ServerContext& context);

// Documents of every format in DocumentFormats into engraver jobs on the printer's device.
bool DocumentFilter(pappl_job_t* job, pappl_device_t* device, void* context);

// Raster callbacks: PWG raster pages become PNG pages printed like any other document.
bool RasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool RasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool RasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line);
bool RasterEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool RasterEndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// The job's choices from its attributes.
JobChoices ChoicesForJob(pappl_job_t* job);
// The printer's name ("" when it has none).
inline std::string PrinterName(pappl_printer_t* printer) {
  const char* name = printer != nullptr ? papplPrinterGetName(printer) : nullptr;
  return name != nullptr ? name : "";
}
// True when the client is on this machine (a loopback peer). Settings and engravers are changed
// only from here, whatever address the server listens on.
bool FromThisMachine(pappl_client_t* client);
// Answers 403 with a one-line reason when the client is elsewhere; false then.
bool RefuseFromElsewhere(pappl_client_t* client);
// Logs what the job prints with.
void LogChoices(pappl_job_t* job, const std::string& port, const JobChoices& choices);
// Fails the job with a one-line job-state-message.
void FailJob(pappl_job_t* job, const std::string& message, pappl_jreason_t reason);
// Writes the engraver job to the device; false (job failed) when the device refused it.
bool SendToDevice(pappl_job_t* job, pappl_device_t* device, const std::vector<uint8_t>& bytes);

// Advertises the printer's settings and adds its pages: for every new or loaded printer.
void SetUpPrinter(pappl_printer_t* printer);
// The page that adds an engraver (in place of PAPPL's own, see add_engraver.cpp).
void AddEngraverPage(pappl_system_t* system);

// The settings and presets pages of each printer.
void AddPrinterPages(pappl_printer_t* printer, ServerContext& context);

}  // namespace stamp::printer_app
