// The setup dialog as a local web page. The driver's modal dialog runs against the host's dialog
// model (platform/user/dialog_model.h); this server shows that model to a browser on the loopback
// address and turns what the page sends into the dialog's messages.
//
// Who may talk to it, and how much a client can make it hold, is the page server's
// (app/page_server.h): the browser gets a one-time code, the page trades it for the session
// credential, and every API request carries that in the header X-Stamp-Session. The routes:
//
//   GET  /?code=C, /style.css, /dialog.js   the page and its files (no secret in them)
//   POST /api/session                       {code} -> {session}; the code is dead afterwards
//   GET  /api/state                         template, control states, open message boxes
//   POST /api/message                       {kind: hscroll|command|text|check|select, id, code, pos, text, index}
//   POST /api/messagebox-closed             {id, button}
//   POST /api/heartbeat                     the page is still open
//   POST /api/close                         the page goes away (pagehide)
//
// Any other path is 404, a known path with another method 405, an API request without the
// credential 403, a foreign Host or Origin 403. The dialog is cancelled when the page goes away
// and does not come back within a few seconds, when an opened page has not been heard from for a
// while, and when nobody has acted on the dialog for a long time. Only requests that carry the
// credential count as the page being heard: other clients, however many or slow, neither keep
// the dialog alive nor keep the page's own requests from being answered.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/page_server.h"
#include "platform/user/dialog_model.h"
#include "platform/user/dialog_runner.h"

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

struct SetupServerOptions {
  int port = 0;                                         // 0: a free port
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(30)};   // no user action
  std::chrono::milliseconds pageTimeout{std::chrono::seconds(150)};  // an opened page fell silent
  std::chrono::milliseconds closeGrace{std::chrono::seconds(3)};     // pagehide, then nothing
  PageServerLimits limits;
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
  int port() const { return pages_.port(); }
  // The URL of the page with a fresh one-time code.
  std::string NewUrl() { return pages_.NewUrl(); }
  PageServer& pages() { return pages_; }

 private:
  using Clock = std::chrono::steady_clock;
  PageResponse Handle(const PageRequest& request);
  PageResponse State();
  void Watch();
  void Heard();

  host::DialogSession& session_;
  WebFiles files_;
  SetupServerOptions options_;
  std::string pieceUnit_;   // "in" or "cm", as the dialog shows piece sizes (profile [intl] iMeasure)
  PageServer pages_;
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
  bool pageSeen_ = false;
  bool closing_ = false;
  Clock::time_point lastRequest_;
  Clock::time_point lastAction_;
  Clock::time_point closeAt_;
};

struct SetupFrontEndOptions {
  bool openBrowser = true;      // when a display is there
  SetupServerOptions server;
  std::FILE* urlOut = stdout;   // the URL is its first line
};

// A dialog runner (SetDialogRunner) that shows each dialog of the driver's resources as the web
// page. It returns what the dialog ends with, -1 when the dialog cannot be shown (no such
// template, no page files, no port, no random bytes). The URL it prints and the one it opens each
// hold a one-time code of their own.
host::DialogRunner MakeWebDialogRunner(SetupFrontEndOptions options);

// Opens url in the user's browser ($BROWSER, else xdg-open) when a display is set; never fails.
void OpenBrowser(const std::string& url);

}  // namespace stamp::app
