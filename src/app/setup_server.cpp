// The local web server of the setup dialog: page files, the JSON
// view of the dialog model, and the watchdog that cancels the dialog when the page is gone.
//
//   browser ──HTTP──► page server (limits, Host, Origin, route, credential) ──► DialogSession::Post
//                                                                    DialogSession::Snapshot
//   watchdog: page gone (pagehide + grace), page silent, nobody acting ──► DialogSession::Abort
//
// Every answer is built from a snapshot of the model taken under the session's lock, so the page
// never sees a control half changed.
#include "app/setup_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "dialog/dialog.h"
#include "host/kernel.h"

// POSIX leaves this declaration to the program. OpenBrowser passes it on so that the browser
// inherits the display variables.
extern char** environ;

namespace stamp::app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;


bool ReadFile(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // An empty file is a success with empty text: inserting no characters sets failbit on text, not
  // on in.
  text << in.rdbuf();
  *out = text.str();
  return bool(in) || in.eof();
}

// Follows Linux's link to the running program, so the result does not depend on the current
// directory. On failure it is empty and FindWebDir leaves that candidate out.
std::string ExeDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// The names are part of what the page receives. The switch has no default, so compilers can warn
// about a new kind; the final return covers a value outside the enum.
const char* KindName(host::ControlKind kind) {
  switch (kind) {
    case host::ControlKind::GroupBox: return "groupbox";
    case host::ControlKind::Label: return "label";
    case host::ControlKind::Edit: return "edit";
    case host::ControlKind::CheckBox: return "checkbox";
    case host::ControlKind::PushButton: return "button";
    case host::ControlKind::ScrollBar: return "scrollbar";
    case host::ControlKind::DropDownList: return "dropdownlist";
    case host::ControlKind::DropDownCombo: return "dropdowncombo";
  }
  return "label";
}

// Works on the snapshot alone, so it needs no lock. Fields such as check, entries or pos are
// present just for the kinds that use them. When both alignment bits are set, CS_CENTER wins over
// CS_RIGHT.
json StateJson(const host::DialogTemplate& tmpl, const host::DialogSnapshot& snap) {
  json controls = json::array();
  for (const host::ControlState& c : snap.controls) {
    json item = {
        {"id", c.id}, {"kind", KindName(c.kind)}, {"text", c.text},
        {"x", c.x}, {"y", c.y}, {"cx", c.cx}, {"cy", c.cy},
        {"enabled", c.enabled}, {"visible", c.visible},
        {"tabstop", (c.style & host::CS_TABSTOP) != 0},
        {"default", (c.style & host::CS_DEFAULT) != 0},
        {"align", (c.style & host::CS_CENTER) ? "center" : (c.style & host::CS_RIGHT) ? "right" : "left"},
        {"border", (c.style & host::CS_BORDER) != 0},
    };
    if (c.kind == host::ControlKind::CheckBox) item["check"] = c.check;
    if (host::IsList(c)) {
      item["entries"] = c.entries;
      item["selection"] = c.selection;
      item["sorted"] = (c.style & host::CS_SORTED) != 0;
    }
    if (c.kind == host::ControlKind::ScrollBar) {
      item["rangeMin"] = c.rangeMin;
      item["rangeMax"] = c.rangeMax;
      item["pos"] = c.pos;
    }
    controls.push_back(std::move(item));
  }
  json boxes = json::array();
  for (const host::PendingMessageBox& b : snap.messageBoxes)
    boxes.push_back({{"id", b.id}, {"title", b.title}, {"text", b.text}, {"flags", b.flags}});
  return {
      {"template",
       {{"name", tmpl.name}, {"caption", tmpl.caption}, {"font", tmpl.fontName},
        {"points", tmpl.fontPoints}, {"x", tmpl.x}, {"y", tmpl.y}, {"cx", tmpl.cx}, {"cy", tmpl.cy}}},
      {"controls", std::move(controls)},
      {"messageBoxes", std::move(boxes)},
      {"ended", snap.ended},
      {"result", snap.result},
      {"version", snap.version},
  };
}

// Strings that are not UTF-8 (a profile may hold Windows-1252 names) are sent with U+FFFD.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

PageResponse Json(const json& j) {
  PageResponse r;
  r.body = Dump(j);
  return r;
}

PageResponse File(const std::string& text, const char* type) {
  PageResponse r;
  r.contentType = type;
  r.body = text;
  return r;
}

// What the page may load and talk to: its own files and its own server, nothing else.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Reads one field into *out. An absent optional field returns true and leaves *out alone, so the
// caller's initial value acts as the default. A field that is present with the wrong type fails
// even when it is optional.
template <typename T>
bool Field(const json& body, const char* name, T* out, bool required) {
  const auto it = body.find(name);
  if (it == body.end()) return !required;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  } else {
    if (!it->is_number_integer()) return false;
    const auto v = it->get<int64_t>();
    // The range is tested before the narrowing cast: for an int16_t, 32768 is refused instead of
    // becoming -32768.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    *out = T(v);
    return true;
  }
}

// The action a page's message stands for; false when it is not one.
bool ParseAction(const std::string& text, host::DialogAction* action, std::string* error) {
  // The false turns exceptions off: malformed text yields a discarded value, which the next test
  // turns into an error message.
  const json body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    *error = "body is not a JSON object";
    return false;
  }
  std::string kind;
  if (!Field(body, "kind", &kind, true)) {
    *error = "kind is missing";
    return false;
  }
  using K = host::DialogAction::Kind;
  if (kind == "hscroll") action->kind = K::HScroll;
  else if (kind == "command") action->kind = K::Command;
  else if (kind == "text") action->kind = K::Text;
  else if (kind == "check") action->kind = K::Check;
  else if (kind == "select") action->kind = K::Select;
  else {
    *error = "unknown kind";
    return false;
  }
  // Which fields are required depends on the kind: hscroll needs code, select needs index, text
  // needs text. Optional fields are still type-checked when sent, so a check message with a
  // numeric text is refused.
  const bool ok = Field(body, "id", &action->id, true) &&
                  Field(body, "code", &action->code, action->kind == K::HScroll) &&
                  Field(body, "pos", &action->pos, false) &&
                  Field(body, "index", &action->index, action->kind == K::Select) &&
                  Field(body, "text", &action->text, action->kind == K::Text);
  if (!ok) *error = "bad or missing field";
  // size() counts bytes and a UTF-8 character takes at most 4, so a text of kMaxTypedText
  // characters passes whatever its script.
  if (ok && action->text.size() > 4 * host::kMaxTypedText) {
    *error = "text too long";
    return false;
  }
  return ok;
}

}  // namespace

std::string FindWebDir() {
  std::vector<fs::path> candidates;
  // A folder named on purpose is the only one looked at.
  if (const char* dir = std::getenv("STAMP_WEB_DIR"); dir != nullptr && *dir != '\0') {
    // With no index.html in this folder the result is empty; the other places are not tried as a
    // fallback.
    candidates.emplace_back(dir);
  } else {
    if (const std::string exe = ExeDir(); !exe.empty())
      candidates.push_back(fs::path(exe) / ".." / "share" / "stamp" / "web");
    // This file's own folder is src/app of the source tree the program was built from.
    candidates.push_back(fs::path(__FILE__).parent_path() / ".." / ".." / "web");
    candidates.emplace_back("/usr/share/stamp/web");
  }
  for (const fs::path& dir : candidates) {
    std::error_code ec;
    // The ec overloads keep an unreadable folder from throwing. The path is tidied as well:
    // /opt/bin/../share/stamp/web becomes /opt/share/stamp/web.
    if (fs::is_regular_file(dir / "index.html", ec)) return fs::weakly_canonical(dir, ec).string();
  }
  return "";
}

// Stops at the first unreadable file, leaving *files partly filled. On success *error is
// untouched, which MakeWebDialogRunner relies on when it tests error for being empty.
bool LoadWebFiles(const std::string& dir, WebFiles* files, std::string* error) {
  const fs::path base(dir);
  const struct {
    const char* name;
    std::string* text;
  } wanted[] = {{"index.html", &files->index}, {"style.css", &files->style}, {"dialog.js", &files->script}};
  for (const auto& w : wanted) {
    if (!ReadFile(base / w.name, w.text)) {
      *error = "cannot read the setup page file " + (base / w.name).string();
      return false;
    }
  }
  return true;
}

// The last value says whether the route needs the credential. The page and its files cannot,
// because a browser fetches them without the X-Stamp-Session header. A new route also needs a
// branch in Handle, whose tail treats whatever is left as /api/messagebox-closed.
std::vector<PageRoute> SetupRoutes() {
  return {
      {"/", "GET", false},
      {"/style.css", "GET", false},
      {"/dialog.js", "GET", false},
      {"/api/state", "GET", true},
      {"/api/message", "POST", true},
      {"/api/messagebox-closed", "POST", true},
      {"/api/heartbeat", "POST", true},
      {"/api/close", "POST", true},
  };
}

// Keeps a reference to session, which must outlive the server. A profile without iMeasure counts
// as 1, inches. No thread runs until Start.
SetupServer::SetupServer(host::DialogSession& session, WebFiles files, SetupServerOptions options)
    : session_(session),
      files_(std::move(files)),
      options_(options),
      pieceUnit_(host::ProfileReadInt("intl", "iMeasure", 1) == 1 ? "in" : "cm"),
      pages_(SetupRoutes(), [this](const PageRequest& r) { return Handle(r); }, options.limits) {}

// Threads must be finished before the members go: mutex_ and stopWatch_ are declared after pages_
// and so are destroyed before it.
SetupServer::~SetupServer() { Stop(); }

bool SetupServer::Start(std::string* error) {
  if (!pages_.Start(options_.port, error)) return false;
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    // Default time points are the clock's epoch. Without these starting values Watch could find
    // the idle limit already passed on its first round and cancel the dialog.
    lastRequest_ = lastAction_ = now;
  }
  watchdog_ = std::thread([this] { Watch(); });
  return true;
}

// Can be called twice, as the runner and then the destructor do; the second call returns at once.
// The lock is released before the waiting starts, because Watch and a handler still at work need
// mutex_ to finish. stopping_ is never reset, so a stopped server cannot be started again.
void SetupServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopWatch_.notify_all();
  pages_.Stop();
  if (watchdog_.joinable()) watchdog_.join();
}

// Called for credentialed requests except /api/close, whose closing_ mark it would erase.
void SetupServer::Heard() {
  std::lock_guard lock(mutex_);
  lastRequest_ = Clock::now();
  pageSeen_ = true;
  closing_ = false;   // a page (reloaded, or another tab) is there again
}

void SetupServer::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Releases mutex_ while waiting. An early wake-up does no harm, since the conditions are
    // simply computed again.
    stopWatch_.wait_for(lock, std::chrono::milliseconds(250));
    if (stopping_) break;
    const auto now = Clock::now();
    // With a grace of 3 s, a close at 10 s cancels at the first check from 13 s on. A reload also
    // sends a close, but the new page's first credentialed request clears closing_ in time.
    const bool gone = closing_ && now - closeAt_ >= options_.closeGrace;
    // Before a page has been heard, just the idle limit applies, so a slow start of the browser
    // does not count as silence.
    const bool silent = pageSeen_ && now - lastRequest_ >= options_.pageTimeout;
    const bool idle = now - lastAction_ >= options_.idleTimeout;
    if (gone || silent || idle) {
      // Abort runs without mutex_, so handlers are not held up by it. A Stop that arrives
      // meanwhile is noticed by the loop condition after relocking.
      lock.unlock();
      session_.Abort();
      lock.lock();
      // Clears all three causes, otherwise Abort would be called again on each round until Stop.
      closing_ = false;
      pageSeen_ = false;
      lastAction_ = now;
    }
  }
}

PageResponse SetupServer::State() {
  json state = StateJson(session_.dialogTemplate(), session_.Snapshot());
  state["pieceUnit"] = pieceUnit_;
  return Json(state);
}

// Runs on the page server's threads, at the same time as Watch, so the shared times and flags are
// touched under mutex_ alone. The lock is never held across a call into the session.
PageResponse SetupServer::Handle(const PageRequest& request) {
  if (request.path == "/") {
    PageResponse page = File(files_.index, "text/html; charset=utf-8");
    // Sent with the document alone, because a browser applies the document's policy to the scripts
    // and styles it loads.
    page.headers.emplace_back("Content-Security-Policy", kPagePolicy);
    return page;
  }
  if (request.path == "/style.css") return File(files_.style, "text/css; charset=utf-8");
  if (request.path == "/dialog.js") return File(files_.script, "text/javascript; charset=utf-8");

  // From here on every request carries the credential: it is the page.
  if (request.path == "/api/close") {
    // Records the moment and leaves cancelling to Watch, since this may be a mere reload. It must
    // stay ahead of Heard.
    std::lock_guard lock(mutex_);
    closing_ = true;
    closeAt_ = Clock::now();
    PageResponse gone;
    gone.status = 204;
    return gone;
  }
  Heard();
  // Returns before lastAction_ is set: heartbeats show that the page is open, not that somebody is
  // using it, so an untouched page still reaches the idle limit.
  if (request.path == "/api/state" || request.path == "/api/heartbeat") return State();

  {
    std::lock_guard lock(mutex_);
    lastAction_ = Clock::now();
  }
  std::string error;
  if (request.path == "/api/message") {
    host::DialogAction action;
    // 400 means the message itself is malformed, 409 that the session did not accept a well-formed
    // one.
    if (!ParseAction(request.body, &action, &error)) return JsonError(400, error);
    if (!session_.Post(action, &error)) return JsonError(409, error);
    return State();
  }
  // /api/messagebox-closed
  const json body = json::parse(request.body, nullptr, false);
  uint32_t id = 0;
  // Stays IDOK when the page sends no button, because Field leaves it alone.
  int16_t button = host::IDOK;
  if (body.is_discarded() || !body.is_object() || !Field(body, "id", &id, true) ||
      !Field(body, "button", &button, false))
    return JsonError(400, "bad or missing field");
  if (!session_.CloseMessageBox(id, button)) return JsonError(409, "no such message box");
  return State();
}

// Does its best and reports nothing: without a display, or when the program cannot be started, the
// user still has the printed URL.
void OpenBrowser(const std::string& url) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasDisplay = (display && *display) || (wayland && *wayland);
  if (!hasDisplay) return;
  std::string program = "xdg-open";
  if (const char* browser = std::getenv("BROWSER"); browser != nullptr && *browser != '\0') {
    program = browser;
    // "firefox:chromium" gives "firefox"; without a colon find returns npos and the whole string
    // is kept.
    program = program.substr(0, program.find(':'));   // the first of a list
  }
  // Run without a shell: the URL is one argument, whatever it holds. The browser's own output
  // must not mix with ours (the URL is our first line), so it goes to /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv wants writable char pointers, hence the copies of program and the const url.
  std::string arg0 = program;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // Searches PATH and returns an error number, not -1, so 0 is the one success value.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    // A browser run directly keeps running: it is reaped whenever it ends, never waited for.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
  }
  posix_spawn_file_actions_destroy(&actions);
}

// The runner checks everything that can fail before the dialog procedure gets to run, and returns
// -1 for each failure. options is copied into the lambda, which may be called long after this
// function returns.
host::DialogRunner MakeWebDialogRunner(SetupFrontEndOptions options) {
  return [options](const char* templateName, host::HWND, host::DLGPROC proc, intptr_t param) -> int16_t {
    const host::DialogTemplate* tmpl = FindDialogResource(templateName);
    if (tmpl == nullptr || proc == nullptr) return -1;
    const std::string dir = FindWebDir();
    WebFiles files;
    std::string error;
    if (dir.empty())
      error = std::getenv("STAMP_WEB_DIR") && *std::getenv("STAMP_WEB_DIR")
                  ? "STAMP_WEB_DIR holds no setup page (index.html)"
                  : "the setup page files were not found (set STAMP_WEB_DIR)";
    if (!dir.empty()) LoadWebFiles(dir, &files, &error);
    if (!error.empty()) {
      std::fprintf(stderr, "stamp: %s\n", error.c_str());
      return -1;
    }
    // Declared before server so that it is destroyed after it; the server's threads use it by
    // reference.
    host::DialogSession session(*tmpl, proc, param);
    SetupServer server(session, std::move(files), options.server);
    // Must come before NewUrl: with port 0 the port is not known until the server is bound.
    if (!server.Start(&error)) {
      std::fprintf(stderr, "stamp: %s\n", error.c_str());
      return -1;
    }
    // The printed URL and the browser's each get a code of their own: both work once.
    if (options.urlOut != nullptr) {
      std::fprintf(options.urlOut, "%s\n", server.NewUrl().c_str());
      // A piped stdout is buffered, so without the flush a program waiting for the URL would not
      // see it while Run blocks.
      std::fflush(options.urlOut);
    }
    if (options.openBrowser) OpenBrowser(server.NewUrl());
    // Blocks this thread until the dialog ends, by the page's actions or by Watch calling Abort,
    // while the server answers on its own threads.
    const int16_t result = session.Run();
    server.Stop();
    return result;
  };
}

}  // namespace stamp::app
