// The server: one PAPPL system, listening on loopback unless told otherwise, whose printers are
// engravers with our driver. State (printers, their devices, defaults) is kept in the state
// folder; each printer's settings stay in the profile.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

// The one context of the process. RunServer fills in its profile before any printer exists; print
// jobs reach it through TheContext, and each settings page keeps a pointer to it.
ServerContext g_context;

// A name that is not one of these three, including a misspelt or empty one, gives the info level.
pappl_loglevel_t LogLevel(const std::string& name) {
  if (name == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (name == "warn") return PAPPL_LOGLEVEL_WARN;
  if (name == "error") return PAPPL_LOGLEVEL_ERROR;
  return PAPPL_LOGLEVEL_INFO;
}

std::string StateFile(const ServerOptions& options) { return options.stateDir + "/state.conf"; }

}  // namespace

// Run for printers added while serving, loaded from the state file or given as options. It may run
// twice for one printer, as AddPrinterPages skips an id it already knows.
void SetUpPrinter(pappl_printer_t* printer) {
  ApplyPrinterSettings(printer, g_context);
  AddPrinterPages(printer, g_context);
}

namespace {

// PAPPL's save callback; data is the address of RunServer's static stateFile.
bool SaveState(pappl_system_t* system, void* data) {
  return papplSystemSaveState(system, static_cast<const std::string*>(data)->c_str());
}

}  // namespace

ServerContext& TheContext() { return g_context; }

// Prepares the folders, creates the system and its listeners, registers filters and drivers,
// restores saved printers, adds the listed ones and then serves until stopped. It returns 1 if a
// set-up step it checks fails, and 0 after a normal stop.
int RunServer(const ServerOptions& options) {
  g_context.profile = options.profile;
  // The profile's folder is made on first use, as the stamp command makes it.
  if (g_context.profile.profile.empty()) g_context.profile.profile = app::DefaultProfilePath();
  {
    // A failure here does not stop the server, unlike one with the state folder below.
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(g_context.profile.profile).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  }
  if (options.stateDir.empty()) {
    std::fprintf(stderr, "stamp-printer-app: give a state folder with --state DIR\n");
    return 1;
  }
  std::error_code made;
  // Makes the state folder and the spool folder inside it in one call. Folders that already exist
  // are not an error.
  std::filesystem::create_directories(options.stateDir + "/spool", made);
  if (made) {
    std::fprintf(stderr, "stamp-printer-app: cannot make the state folder %s: %s\n",
                 options.stateDir.c_str(), made.message().c_str());
    return 1;
  }
  ::chmod(options.stateDir.c_str(), 0700);

  // The spelling decides: only these three count as loopback, and another address of the same
  // machine gets the options of a network listener.
  const bool loopback = options.listen == "localhost" || options.listen == "127.0.0.1" || options.listen == "::1";
  pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
  if (loopback) soptions |= PAPPL_SOPTIONS_NO_TLS;
  const std::string spool = options.stateDir + "/spool";
  pappl_system_t* system =
      papplSystemCreate(soptions, "Stamp engravers", options.port, "_print,_universal", spool.c_str(),
                        options.logFile.c_str(), LogLevel(options.logLevel), nullptr, false);
  if (system == nullptr) {
    std::fprintf(stderr, "stamp-printer-app: the printing system could not be made\n");
    return 1;
  }
  // Without a footer the web pages of a system made this way do not render.
  papplSystemSetFooterHTML(system, "Rubber stamps on the Tessan Stamp laser engraver");
  papplSystemSetHostName(system, loopback ? "localhost" : nullptr);
  // A null name makes PAPPL listen on every address.
  const char* listenOn = options.listen == "*" ? nullptr : options.listen.c_str();
  if (!papplSystemAddListeners(system, listenOn)) {
    std::fprintf(stderr, "stamp-printer-app: cannot listen on %s port %d\n", options.listen.c_str(), options.port);
    papplSystemDelete(system);
    return 1;
  }

  // Filters before any printer: a printer's document-format-supported is made from them.
  for (const char* format : DocumentFormats())
    papplSystemAddMIMEFilter(system, format, kJobFormat, DocumentFilter, nullptr);

  // Static because PAPPL keeps the pointer to the list. The drivers are set before the state is
  // loaded, since restored printers look up theirs by name.
  static pappl_pr_driver_t drivers[] = {{kDriverName, kDriverDescription, nullptr, nullptr}};
  papplSystemSetPrinterDrivers(
      system, 1, drivers, nullptr,
      [](pappl_printer_t* printer, void*) { SetUpPrinter(printer); }, DriverCallback, nullptr);

  // Static because SaveState is given its address. It is assigned on a line of its own, as a
  // static initialiser would run only on the first call.
  static std::string stateFile;
  stateFile = StateFile(options);
  if (std::filesystem::exists(stateFile)) papplSystemLoadState(system, stateFile.c_str());
  papplSystemIteratePrinters(system, [](pappl_printer_t* printer, void*) { SetUpPrinter(printer); }, nullptr);

  // Each entry is NAME=URI, split at the first equals sign, so the URI may contain more of them.
  // "front=usb:a=b" gives the name "front" and the URI "usb:a=b"; an entry without the sign is all
  // name, with an empty URI.
  for (const std::string& entry : options.printers) {
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    const std::string uri = eq == std::string::npos ? "" : entry.substr(eq + 1);
    std::string resource = "/ipp/print/" + name;
    // A printer already there, from the saved state or an earlier entry, keeps its device, and the
    // URI given here is not used.
    if (papplSystemFindPrinter(system, resource.c_str(), 0, nullptr) != nullptr) continue;
    pappl_printer_t* printer = papplPrinterCreate(system, 0, name.c_str(), kDriverName,
                                                  "MFG:Tessan;MDL:Stamp;CMD:PJL,PCL,HPGL;", uri.c_str());
    if (printer == nullptr) {
      std::fprintf(stderr, "stamp-printer-app: printer %s could not be added (%s)\n", name.c_str(),
                   std::strerror(errno));
      papplSystemDelete(system);
      return 1;
    }
    SetUpPrinter(printer);
  }
  // Set after the saved state is loaded and the listed printers are added, so the callback does
  // not run while the list is still incomplete.
  papplSystemSetSaveCallback(system, SaveState, &stateFile);
  AddEngraverPage(system);

  papplSystemRun(system);   // until SIGTERM or SIGINT, then saves the state
  papplSystemDelete(system);
  return 0;
}

}  // namespace stamp::printer_app
