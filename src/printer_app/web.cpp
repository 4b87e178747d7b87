// Each engraver's settings and presets page in the printer application's web interface: the same
// settings `stamp settings --port NAME` shows and changes, in the same profile section, kept
// through the same commands. PAPPL's own pages add engravers and choose their devices.
#include <cups/cups.h>

#include <map>
#include <memory>
#include <string>

#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

// A printer may be deleted while its page stays registered: the page finds it by id per request.
struct PageData {
  // What a page callback needs to find its printer and profile again. The system and context are
  // borrowed pointers; the context is the server's global one.
  pappl_system_t* system;
  int printerId;
  ServerContext* context;
  std::string path;
};

// What each setting means to a stamp maker, in the profile's order of keys.
const std::map<std::string, const char*>& Explanations() {
  // A key without an entry here is still shown on the page, just without a note.
  static const std::map<std::string, const char*> text = {
      {"PaperType", "paper number (0: the piece size below)"},
      {"PieceLength", "piece length, tenths of a millimetre"},
      {"PieceWidth", "piece width, tenths of a millimetre"},
      {"PrintQuality", "resolution code (pixels per inch)"},
      {"RasterPower", "engraving power, percent"},
      {"RasterSpeed", "engraving speed, percent"},
      {"VectorPower", "cutting power, percent"},
      {"VectorSpeed", "cutting speed, percent"},
      {"VectorRate", "cutting pulse rate, percent"},
      {"JobType", "0 engrave, 1 cut, 2 both"},
  };
  return text;
}

// Used for text that comes from the profile, a form or a command's error, so that markup
// characters in it show as text.
void Escaped(pappl_client_t* client, const std::string& text) {
  papplClientHTMLEscape(client, text.c_str(), text.size());
}

// Carries out one posted form and returns the text for the page's banner. The hidden "action"
// field tells the three kinds of form apart.
std::string HandlePost(pappl_client_t* client, pappl_printer_t* printer, const PageData& page,
                       const std::string& port) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  std::string status;
  // PAPPL checks the session token that papplClientHTMLStartForm put into the form, so a form must
  // start with that call to be accepted here.
  if (!papplClientIsValidForm(client, count, form)) {
    status = "The form was not valid; reload the page and try again.";
  } else {
    const char* action = cupsGetOption("action", count, form);
    const std::string what = action != nullptr ? action : "";
    std::string error;
    if (what == "save-settings") {
      std::string preset;
      std::vector<std::string> arguments = {"settings", "set"};
      // The read has finished and released the print lock before RunSettingsCommand takes it. The
      // lock is not recursive, so holding it across both calls would deadlock.
      for (const SettingValue& v : ReadPrinterSettings(page.context->profile, port, preset, error)) {
        const char* given = cupsGetOption(v.key.c_str(), count, form);
        // Only changed values become arguments: with RasterPower at 80, a posted "80" adds nothing
        // and "90" adds "RasterPower=90". The comparison is of text, so "080" is passed on as a
        // change.
        if (v.stored && given != nullptr && std::to_string(v.value) != given)
          arguments.push_back(v.key + "=" + given);
      }
      // The first two arguments are the command words, so more than two means something changed.
      // All the changes go into a single command.
      if (error.empty() && arguments.size() > 2) error = RunSettingsCommand(page.context->profile, port, arguments);
      status = error.empty() ? (arguments.size() > 2 ? "Settings saved." : "Nothing was changed.") : error;
    } else if (what == "save-preset" || what == "delete-preset") {
      const char* name = cupsGetOption("preset", count, form);
      error = RunSettingsCommand(page.context->profile, port,
                                 {"presets", what == "save-preset" ? "save" : "delete", name ? name : ""});
      status = error.empty() ? (what == "save-preset" ? "Preset saved." : "Preset deleted.") : error;
    } else {
      status = "Unknown action.";
    }
    // The profile has just been written, so the printer is brought back in line with it. After an
    // error it is left as it was.
    if (error.empty()) ApplyPrinterSettings(printer, *page.context);
  }
  // The option values point into form, so it is freed only after the last use. The status is a
  // string of its own.
  cupsFreeOptions(count, form);
  return status;
}

// Serves both viewing and posting. A post is handled first and the page is then drawn in the same
// response, with the outcome in a banner.
bool SettingsPage(pappl_client_t* client, void* data) {
  const PageData& page = *static_cast<PageData*>(data);
  pappl_printer_t* printer = papplSystemFindPrinter(page.system, nullptr, page.printerId, nullptr);
  if (printer == nullptr) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  // When this returns false, PAPPL has already sent its own answer, so the request counts as
  // handled.
  if (!papplClientHTMLAuthorize(client)) return true;
  // Derived the same way as in RasterEndPage, so the page edits the settings that jobs on this
  // printer use.
  const std::string port = PortForPrinter(PrinterName(printer));
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    // Only changes are limited to this machine; viewing needs no more than the authorization
    // above.
    if (!RefuseFromElsewhere(client)) return true;
    status = HandlePost(client, printer, page, port);
  }

  papplClientHTMLPrinterHeader(client, printer, "Engraver Settings", 0, nullptr, nullptr);
  if (!status.empty()) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    Escaped(client, status);
    papplClientHTMLPuts(client, "</div>\n");
  }
  std::string preset, error;
  // Read after the post was handled, so the form shows the values now in the profile, not the
  // posted ones. On an error the list may be short or empty, and the error is shown above the
  // form.
  const std::vector<SettingValue> values = ReadPrinterSettings(page.context->profile, port, preset, error);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n<p>These are the settings of port <code>");
  Escaped(client, port);
  papplClientHTMLPuts(client, "</code> in the profile, the same that <code>stamp settings --port ");
  Escaped(client, port);
  papplClientHTMLPuts(client, "</code> shows. Jobs printed to this engraver use them.</p>\n");
  if (!error.empty()) {
    papplClientHTMLPuts(client, "<p><b>");
    Escaped(client, error);
    papplClientHTMLPuts(client, "</b></p>\n");
  }
  papplClientHTMLStartForm(client, page.path.c_str(), false);
  papplClientHTMLPuts(client, "<input type=\"hidden\" name=\"action\" value=\"save-settings\">\n<table class=\"form\">\n<tbody>\n");
  for (const SettingValue& v : values) {
    papplClientHTMLPrintf(client, "<tr><th><label for=\"%s\">%s:</label></th><td>", v.key.c_str(), v.key.c_str());
    // A value that is not stored gets no input field, which matches HandlePost: it skips such keys
    // too. The limits are the range of a signed 16-bit number.
    if (v.stored)
      papplClientHTMLPrintf(client, "<input type=\"number\" id=\"%s\" name=\"%s\" value=\"%d\" min=\"-32768\" max=\"32767\">",
                            v.key.c_str(), v.key.c_str(), v.value);
    else
      papplClientHTMLPrintf(client, "%d (read from the profile, not changed here)", v.value);
    const auto it = Explanations().find(v.key);
    if (it != Explanations().end()) papplClientHTMLPrintf(client, " <small>%s</small>", it->second);
    papplClientHTMLPuts(client, "</td></tr>\n");
  }
  papplClientHTMLPuts(client, "<tr><th></th><td><input type=\"submit\" value=\"Save Settings\"></td></tr>\n</tbody></table></form>\n");

  papplClientHTMLPuts(client, "<h2 class=\"title\">Presets</h2>\n<p>Preset in use: ");
  Escaped(client, preset.empty() ? "none" : preset);
  papplClientHTMLPuts(client, ". A job chooses one with the <code>stamp-preset</code> job attribute; without one, the preset in use.</p>\n<ul>\n");
  std::vector<std::string> presets;
  // ReadPrinterPresets throws where ReadPrinterSettings fills in an error text. On failure the
  // list just stays empty and the rest of the page is still drawn.
  try {
    presets = ReadPrinterPresets(page.context->profile, port);
  } catch (...) {
  }
  // Each preset has a form of its own with the name in a hidden field, so its Delete button posts
  // only that name.
  for (const std::string& name : presets) {
    papplClientHTMLPuts(client, "<li>");
    Escaped(client, name);
    papplClientHTMLStartForm(client, page.path.c_str(), false);
    papplClientHTMLPuts(client, "<input type=\"hidden\" name=\"action\" value=\"delete-preset\"><input type=\"hidden\" name=\"preset\" value=\"");
    Escaped(client, name);
    papplClientHTMLPuts(client, "\"> <input type=\"submit\" value=\"Delete\"></form></li>\n");
  }
  papplClientHTMLPuts(client, "</ul>\n");
  papplClientHTMLStartForm(client, page.path.c_str(), false);
  papplClientHTMLPuts(client,
                      "<input type=\"hidden\" name=\"action\" value=\"save-preset\"><label for=\"preset\">Save the "
                      "settings above as preset:</label> <input type=\"text\" id=\"preset\" name=\"preset\" "
                      "maxlength=\"200\" required> <input type=\"submit\" value=\"Save Preset\"></form>\n");
  papplClientHTMLPuts(client, "</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

// A missing connection or peer address counts as elsewhere, so a caller that cannot be identified
// is refused.
bool FromThisMachine(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* peer = http != nullptr ? httpGetAddress(http) : nullptr;
  return peer != nullptr && httpAddrLocalhost(peer) != 0;
}

// Returns true when the request may go on. On false the refusal has already been sent, and the
// caller must write nothing more to the client.
bool RefuseFromElsewhere(pappl_client_t* client) {
  if (FromThisMachine(client)) return true;
  static constexpr char kText[] = "Engravers and their settings are changed from this machine only.\n";
  // The body is written only if the header went out. Its length leaves out the terminating zero
  // that sizeof counts.
  if (papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, "text/plain", 0, sizeof kText - 1))
    httpWrite2(papplClientGetHTTP(client), kText, sizeof kText - 1);
  return false;
}

// Registers the settings page of a printer and links it from PAPPL's own pages, once per printer
// id.
void AddPrinterPages(pappl_printer_t* printer, ServerContext& context) {
  // Pages live as long as the process; a printer set up again keeps its page.
  static std::map<int, std::unique_ptr<PageData>> pages;
  const int id = papplPrinterGetID(printer);
  // Without this, a second set-up would replace the PageData that the registered callback still
  // points to, and add the link twice.
  if (pages.count(id) != 0) return;
  char path[256];
  papplPrinterGetPath(printer, "stamp", path, sizeof path);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  auto& page = pages[id];
  // The path is copied from the local buffer into the record. The record is on the heap, so the
  // pointer given to PAPPL stays valid as the map grows.
  page = std::make_unique<PageData>(PageData{system, id, &context, path});
  PageData* data = page.get();
  papplSystemAddResourceCallback(system, path, "text/html", SettingsPage, data);
  papplPrinterAddLink(printer, "Engraver Settings", path,
                      PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_CONFIGURATION | PAPPL_LOPTIONS_STATUS);
}

}  // namespace stamp::printer_app
