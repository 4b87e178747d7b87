// A local web page's server: the loopback HTTP front that the setup dialog and the proof page
// share. It decides who may talk to the page before any page logic runs, and it bounds what a
// client can make it hold.
//
// Who may talk to it:
//   - every request names the server's own host ("127.0.0.1:PORT", which shuts out DNS
//     rebinding) and, when it says where it comes from, the server's own origin;
//   - the browser is given a URL with a one-time code (/?code=C). The page posts the code to
//     POST /api/session at once and gets the session credential in return; the code is dead from
//     then on. Every API request carries the credential in the header X-Stamp-Session (compared in
//     constant time). A header, not a cookie: cookies of 127.0.0.1 are sent to every port of it,
//     so to any other local server, while a header stays with the page's own origin.
//   - the page's files (routes with `api` false) hold no secret and are served to any request
//     that passes the Host and Origin checks.
//
// What a client can make it hold:
//   - a request's head is at most maxHead bytes and must be complete within headDeadline; the
//     body, chunked or not, is at most maxBody bytes and must be complete within bodyDeadline;
//     an answer must be taken within writeDeadline. Host, Origin, route, method and credential are
//     checked once the head is in, before a byte of the body is read;
//   - every connection is one request (the answer closes it);
//   - a peer address has at most perClient connections whose request is still being read, the
//     server at most maxConnections: past either, the oldest such connection is dropped, so a
//     crowd of slow clients never keeps a new request (the page's) waiting;
//   - reading and writing run on one thread that never blocks; the page logic runs on a few
//     workers of its own and only for requests that passed every check.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stamp::app {

// 128 random bits from /dev/urandom as 32 lower-case hex digits; empty when none could be read.
std::string MakeToken();
// Equal texts, in time that depends only on their lengths.
bool TokenEquals(const std::string& a, const std::string& b);

// The header that carries the session credential, and the path that trades a code for it.
inline constexpr const char* kSessionHeader = "X-Stamp-Session";
inline constexpr const char* kSessionPath = "/api/session";

struct PageRoute {
  std::string path;     // exact; the query is not part of it
  std::string method;   // GET (HEAD too) or POST
  bool api = true;      // needs the credential
};

struct PageRequest {
  std::string method;   // as routed: HEAD comes as GET
  std::string path;
  std::string query;    // after '?', undecoded
  std::string body;
};

struct PageResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

PageResponse JsonError(int status, const std::string& message);

using PageHandler = std::function<PageResponse(const PageRequest&)>;

struct PageServerLimits {
  size_t maxHead = 8 * 1024;
  size_t maxBody = 16 * 1024;
  std::chrono::milliseconds headDeadline{std::chrono::seconds(5)};
  std::chrono::milliseconds bodyDeadline{std::chrono::seconds(5)};
  std::chrono::milliseconds writeDeadline{std::chrono::seconds(10)};
  size_t perClient = 16;        // connections of one peer address whose request is being read
  size_t maxConnections = 128;  // all connections
  int workers = 4;              // threads of the page logic
};

// Counts for tests and for the report of a run.
struct PageServerCounts {
  size_t open = 0;          // connections open now
  size_t reading = 0;       // of which the request is still being read
  uint64_t dropped = 0;     // connections dropped for the caps
  uint64_t timedOut = 0;    // connections closed at a deadline
  uint64_t refused = 0;     // requests refused at the head (403, 404, 405, 413, 431)
};

class PageServer {
 public:
  // `routes` must not name kSessionPath: the server answers it.
  PageServer(std::vector<PageRoute> routes, PageHandler handler, PageServerLimits limits = {});
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Makes the credential and binds 127.0.0.1:port (0: a free port); serves on threads of its own.
  // False with a reason when it cannot.
  bool Start(int port, std::string* error);
  void Stop();
  int port() const;
  // A fresh one-time code, live until it is traded; empty when no random bytes could be read.
  std::string NewCode();
  // http://127.0.0.1:PORT/?code=C with a fresh code.
  std::string NewUrl();
  std::string credential() const;
  PageServerCounts Counts() const;

  // One request given as bytes, run through the same parser, limits and checks as a
  // connection's, and through the page logic when it passes; the bytes of the answer. Needs no
  // socket (the fuzz target's way in); before Start the own host is "127.0.0.1:0" and there is no
  // credential. A request not complete in `bytes` is answered as one whose client went away.
  std::string ServeBytes(std::string_view bytes);

  struct Impl;   // page_server.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace stamp::app
