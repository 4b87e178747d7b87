// The "Add Printer" page: a name and a device (a USB engraver found on this machine, or a device
// URI typed in: socket://HOST:PORT, usb://..., file:///PATH), the driver always ours.
//
// It takes the place of PAPPL's own page, which offers DNS-SD and SNMP printers and a choice of
// drivers: engravers take raw jobs on a socket or USB, and their driver is always this one. (PAPPL's
// DNS-SD search also aborted the server when no avahi daemon ran; avahi_guard.cpp stops that for
// every caller.)
#include <cups/cups.h>

#include <cctype>
#include <string>
#include <vector>

#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

struct FoundDevice {
  std::string info, uri;
};

std::vector<FoundDevice> UsbDevices() {
  std::vector<FoundDevice> found;
  papplDeviceList(
      PAPPL_DEVTYPE_USB,
      [](const char* info, const char* uri, const char*, void* data) {
        static_cast<std::vector<FoundDevice>*>(data)->push_back({info ? info : "", uri ? uri : ""});
        return false;   // go on listing
      },
      &found, nullptr, nullptr);
  return found;
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

void Escaped(pappl_client_t* client, const std::string& text) {
  papplClientHTMLEscape(client, text.c_str(), text.size());
}

// The printer made, or null with the reason.
pappl_printer_t* AddFromForm(pappl_client_t* client, std::string& status) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  pappl_printer_t* printer = nullptr;
  const char* name = cupsGetOption("printer_name", count, form);
  const char* chosen = cupsGetOption("device_uri", count, form);
  const char* typed = cupsGetOption("typed_uri", count, form);
  std::string uri = chosen != nullptr && *chosen != '\0' ? chosen : (typed != nullptr ? typed : "");
  if (!papplClientIsValidForm(client, count, form)) {
    status = "The form was not valid; reload the page and try again.";
  } else if (name == nullptr || !ValidName(name)) {
    status = "Give the engraver a name of letters, digits, '-', '_' or '.' (at most 32).";
  } else if (uri.empty() || !papplDeviceIsSupported(uri.c_str())) {
    status = "Choose a device, or give one as socket://HOST:PORT, usb://... or file:///PATH.";
  } else {
    pappl_system_t* system = papplClientGetSystem(client);
    const std::string resource = std::string("/ipp/print/") + name;
    if (papplSystemFindPrinter(system, resource.c_str(), 0, nullptr) != nullptr) {
      status = std::string("There is an engraver named ") + name + " already.";
    } else if ((printer = papplPrinterCreate(system, 0, name, kDriverName, "MFG:Tessan;MDL:Stamp;",
                                             uri.c_str())) == nullptr) {
      status = "The engraver could not be added.";
    } else {
      SetUpPrinter(printer);
    }
  }
  cupsFreeOptions(count, form);
  return printer;
}

bool AddEngraver(pappl_client_t* client, void*) {
  if (!papplClientHTMLAuthorize(client)) return true;
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    if (!RefuseFromElsewhere(client)) return true;
    if (pappl_printer_t* printer = AddFromForm(client, status)) {
      char path[256];
      papplPrinterGetPath(printer, "stamp", path, sizeof path);
      papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
      return true;
    }
  }
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  papplClientHTMLHeader(client, "Add Engraver", 0);
  papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\"><h1 class=\"title\">Add Engraver</h1>\n");
  if (!status.empty()) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    Escaped(client, status);
    papplClientHTMLPuts(client, "</div>\n");
  }
  papplClientHTMLStartForm(client, "/addprinter", false);
  papplClientHTMLPuts(client,
                      "<table class=\"form\"><tbody>\n"
                      "<tr><th><label for=\"printer_name\">Name:</label></th><td><input type=\"text\" "
                      "id=\"printer_name\" name=\"printer_name\" placeholder=\"desk\" required> <small>also "
                      "its settings' port: <code>stamp settings --port NAME</code></small></td></tr>\n"
                      "<tr><th><label for=\"device_uri\">Device:</label></th><td><select id=\"device_uri\" "
                      "name=\"device_uri\"><option value=\"\">Typed below</option>");
  for (const FoundDevice& d : UsbDevices()) {
    papplClientHTMLPuts(client, "<option value=\"");
    Escaped(client, d.uri);
    papplClientHTMLPuts(client, "\">");
    Escaped(client, d.info);
    papplClientHTMLPuts(client, "</option>");
  }
  papplClientHTMLPuts(client,
                      "</select></td></tr>\n<tr><th><label for=\"typed_uri\">Device URI:</label></th><td>"
                      "<input type=\"text\" id=\"typed_uri\" name=\"typed_uri\" placeholder=\"socket://192.168.1.50:9100\" "
                      "size=\"40\"> <small>socket://HOST:PORT, usb://..., file:///PATH</small></td></tr>\n"
                      "<tr><th>Driver:</th><td>");
  Escaped(client, kDriverDescription);
  papplClientHTMLPuts(client,
                      "</td></tr>\n<tr><th></th><td><input type=\"submit\" value=\"Add Engraver\"></td></tr>\n"
                      "</tbody></table></form></div></div></div>\n");
  papplClientHTMLFooter(client);
  return true;
}

}  // namespace

void AddEngraverPage(pappl_system_t* system) {
  // The first resource at a path is the one served: ours goes in place of PAPPL's.
  papplSystemRemoveResource(system, "/addprinter");
  papplSystemAddResourceCallback(system, "/addprinter", "text/html", AddEngraver, nullptr);
}

}  // namespace stamp::printer_app
