// The setup dialog as a local web page. The driver's modal dialog runs against the host's dialog
// model (platform/user/dialog_model.h); this server shows that model to a browser on the loopback
// address and turns what the page sends into the dialog's messages.
//
// Who may talk to it: only requests that name the server's own host ("127.0.0.1:PORT", which
// shuts out DNS rebinding), that come from its own origin when they say where they come from, and
// that carry the one-time token of this run (the page's query parameter ?token=, the API's header
// X-Stamp-Token; compared in constant time). The API takes nothing but dialog messages:
//
//   GET  /?token=T                    the page (style.css and dialog.js with the same query)
//   GET  /api/state                   template, control states, open message boxes
//   POST /api/message                 {kind: hscroll|command|text|check|select, id, code, pos, text, index}
//   POST /api/messagebox-closed       {id, button}
//   POST /api/heartbeat               the page is still open
//   POST /api/close                   the page goes away (pagehide); the token may be in the query
//
// Any other path is 404, a known path with another method 405, a request without the token 403,
// a foreign Host or Origin 403. The dialog is cancelled when the page goes away and does not come
// back within a few seconds, when an opened page has not been heard from for a while, and when
// nobody has acted on the dialog for a long time.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/user/dialog_model.h"
#include "platform/user/dialog_runner.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace stamp::app {

// The page's three files, read once when the dialog starts.
struct WebFiles {
  std::string index;
  std::string style;
  std::string script;
};

// The folder of the page: $STAMP_WEB_DIR when it is set (and then only it); else the first of
// <exe dir>/../share/stamp/web (installed), the web/ folder of the source tree the program was
// built from, /usr/share/stamp/web that holds index.html. Empty when there is none.
std::string FindWebDir();
bool LoadWebFiles(const std::string& dir, WebFiles* files, std::string* error);

// 128 random bits from /dev/urandom as 32 lower-case hex digits; empty when none could be read.
std::string MakeToken();
// Equal texts, in time that depends only on their lengths.
bool TokenEquals(const std::string& a, const std::string& b);

struct SetupServerOptions {
  int port = 0;                                         // 0: a free port
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(30)};   // no user action
  std::chrono::milliseconds pageTimeout{std::chrono::seconds(150)};  // an opened page fell silent
  std::chrono::milliseconds closeGrace{std::chrono::seconds(3)};     // pagehide, then nothing
};

class SetupServer {
 public:
  SetupServer(host::DialogSession& session, WebFiles files, SetupServerOptions options = {});
  ~SetupServer();
  SetupServer(const SetupServer&) = delete;
  SetupServer& operator=(const SetupServer&) = delete;

  // Binds 127.0.0.1 and serves on threads of its own; false with a reason when it cannot.
  bool Start(std::string* error);
  void Stop();
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string Url() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Handle(const httplib::Request& request, httplib::Response& response, const std::string& method);
  bool HostAndOriginAllowed(const httplib::Request& request) const;
  void SendState(httplib::Response& response);
  void Watch();
  void Heard();

  host::DialogSession& session_;
  WebFiles files_;
  SetupServerOptions options_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
  bool pageSeen_ = false;
  bool closing_ = false;
  Clock::time_point lastRequest_;
  Clock::time_point lastAction_;
  Clock::time_point closeAt_;
  std::string pieceUnit_;   // "in" or "cm", as the dialog shows piece sizes (profile [intl] iMeasure)
};

struct SetupFrontEndOptions {
  bool openBrowser = true;      // when a display is there
  SetupServerOptions server;
  std::FILE* urlOut = stdout;   // the URL is its first line
};

// A dialog runner (SetDialogRunner) that shows each dialog of the driver's resources as the web
// page. It returns what the dialog ends with, -1 when the dialog cannot be shown (no such
// template, no page files, no port, no token).
host::DialogRunner MakeWebDialogRunner(SetupFrontEndOptions options);

// Opens url in the user's browser ($BROWSER, else xdg-open) when a display is set; never fails.
void OpenBrowser(const std::string& url);

}  // namespace stamp::app
