// The local page server: Boost.Beast's HTTP parser and streams on one I/O thread, the checks of a
// request, the code exchange, and the page logic on a small pool of workers.
//
//   accept ──► caps (per peer, total) ──► read head (≤ maxHead, by headDeadline)
//          ──► CheckHead: Host, Origin, route, method, credential, announced length
//          ──► read body (≤ maxBody chunked or not, by bodyDeadline)
//          ──► worker: code exchange or page logic ──► write (by writeDeadline), close
//
// A refusal is written at once and the connection closed after a short, bounded drain (so that a
// client that is still sending a small body reads the answer, and one sending a huge one cannot
// keep us reading).
#include "app/page_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace stamp::app {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kDrainBytes = 64 * 1024;
// What a connection holds of bytes read but not yet parsed; the parser's limits bound the rest.
constexpr size_t kBufferBytes = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTime{300};

const char* const kSecurityHeaders[][2] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
};

std::string Dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The one value of a header field that must appear exactly once; nullopt otherwise.
std::optional<std::string> OneField(const http::request_header<>& head, std::string_view name) {
  const auto range = head.equal_range(beast::string_view(name.data(), name.size()));
  if (range.first == range.second || std::next(range.first) != range.second) return std::nullopt;
  return std::string(range.first->value());
}

http::response<http::string_body> ToBeast(const PageResponse& page, bool head) {
  http::response<http::string_body> res{static_cast<http::status>(page.status), 11};
  res.set(http::field::server, "stamp");
  res.set(http::field::content_type, page.contentType);
  for (const auto& h : kSecurityHeaders) res.set(h[0], h[1]);
  for (const auto& [name, value] : page.headers) res.set(name, value);
  res.keep_alive(false);
  res.body() = page.body;
  res.prepare_payload();
  if (head) res.body().clear();   // the length stays that of the body a GET would get
  return res;
}

int StatusOf(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::header_limit) return 431;
  return 400;
}

}  // namespace

std::string MakeToken() {
  unsigned char bytes[16];
  std::FILE* random = std::fopen("/dev/urandom", "rb");
  if (random == nullptr) return "";
  const size_t got = std::fread(bytes, 1, sizeof bytes, random);
  std::fclose(random);
  if (got != sizeof bytes) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool TokenEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

PageResponse JsonError(int status, const std::string& message) {
  PageResponse r;
  r.status = status;
  r.body = Dump({{"error", message}});
  return r;
}

class Connection;

struct PageServer::Impl {
  Impl(std::vector<PageRoute> r, PageHandler h, PageServerLimits l)
      : routes(std::move(r)), handler(std::move(h)), limits(l), credential(MakeToken()) {
    routes.push_back({kSessionPath, "POST", false});
  }

  // ---- The checks (any thread) ----

  std::string Self() const { return "127.0.0.1:" + std::to_string(port.load()); }

  // A refusal of the request whose head this is, or nullopt when its body may be read.
  std::optional<PageResponse> CheckHead(const http::request_header<>& head) const {
    const std::string self = Self();
    const auto host = OneField(head, "Host");
    if (!host || *host != self) return JsonError(403, "forbidden");
    if (head.count("Origin") > 0) {
      const auto origin = OneField(head, "Origin");
      if (!origin || *origin != "http://" + self) return JsonError(403, "forbidden");
    }
    const std::string target(head.target());
    const std::string path = target.substr(0, target.find('?'));
    const PageRoute* route = FindRoute(path);
    if (route == nullptr) return JsonError(404, "not found");
    const std::string method(head.method_string());
    if (method != route->method && !(method == "HEAD" && route->method == "GET")) {
      PageResponse r = JsonError(405, "method not allowed");
      r.headers.emplace_back("Allow", route->method);
      return r;
    }
    if (route->api) {
      const auto given = OneField(head, kSessionHeader);
      if (!given || credential.empty() || !TokenEquals(*given, credential))
        return JsonError(403, "forbidden");
    }
    return std::nullopt;
  }

  const PageRoute* FindRoute(const std::string& path) const {
    for (const PageRoute& r : routes)
      if (r.path == path) return &r;
    return nullptr;
  }

  // The answer to a request that passed CheckHead and whose body is in.
  PageResponse Answer(const http::request<http::string_body>& req) {
    const std::string target(req.target());
    const size_t q = target.find('?');
    PageRequest page;
    page.method = req.method() == http::verb::head ? "GET" : std::string(req.method_string());
    page.path = target.substr(0, q);
    if (q != std::string::npos) page.query = target.substr(q + 1);
    page.body = req.body();
    if (page.path == kSessionPath) return Exchange(page.body);
    return handler(page);
  }

  // POST /api/session {"code": C}: the credential, once per code.
  PageResponse Exchange(const std::string& body) {
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("code") || !j["code"].is_string())
      return JsonError(400, "the body must be {\"code\": ...}");
    const std::string code = j["code"].get<std::string>();
    std::lock_guard lock(mutex);
    bool found = false;
    for (auto it = codes.begin(); it != codes.end(); ++it) {
      // Every live code is compared, so the time does not tell which one nearly matched.
      if (TokenEquals(*it, code) && !found) {
        found = true;
        codes.erase(it);
        break;
      }
    }
    if (!found || credential.empty())
      return JsonError(403, "the code of this link was used already or is not valid");
    PageResponse r;
    r.body = Dump({{"session", credential}});
    return r;
  }

  std::string SerializeAnswer(const PageResponse& page, bool head) {
    std::ostringstream out;
    out << ToBeast(page, head);
    return out.str();
  }

  // ---- Connections (the I/O thread) ----

  void Accept();
  void Opened(const std::shared_ptr<Connection>& c);
  void DoneReading(Connection* c);
  void Closed(Connection* c);

  std::vector<PageRoute> routes;
  PageHandler handler;
  PageServerLimits limits;
  const std::string credential;
  std::atomic<int> port{0};

  mutable std::mutex mutex;   // codes and counts
  std::vector<std::string> codes;
  PageServerCounts counts;

  std::optional<net::io_context> io;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::steady_timer> acceptPause;
  std::optional<net::thread_pool> workers;
  std::thread ioThread;
  bool started = false;
  bool stopped = false;
  // Connections whose request is being read, oldest first (I/O thread only).
  std::list<std::weak_ptr<Connection>> reading;
  std::map<std::string, size_t> readingPerPeer;
  std::set<Connection*> open;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(PageServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)) {
    beast::error_code ec;
    const auto endpoint = stream_.socket().remote_endpoint(ec);
    peer_ = ec ? std::string("?") : endpoint.address().to_string();
  }

  const std::string& peer() const { return peer_; }
  std::list<std::weak_ptr<Connection>>::iterator readingAt;
  bool isReading = false;

  void Start() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHead));
    parser_->body_limit(server_.limits.maxBody);
    stream_.expires_after(server_.limits.headDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

  // Dropped for a cap, or the server stops.
  void Drop() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  ~Connection() { server_.Closed(this); }

 private:
  void OnHead(beast::error_code ec) {
    if (ec) return Failed(ec);
    const http::request_header<>& head = parser_->get();
    if (auto refusal = server_.CheckHead(head)) {
      Count(&PageServerCounts::refused);
      return Refuse(*refusal);
    }
    head_ = parser_->get().method() == http::verb::head;
    stream_.expires_after(server_.limits.bodyDeadline);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec) return Failed(ec);
    server_.DoneReading(this);
    stream_.expires_never();
    // The page logic may wait for the dialog: it runs on a worker, never on the I/O thread.
    auto request = std::make_shared<http::request<http::string_body>>(parser_->release());
    net::post(*server_.workers, [self = shared_from_this(), request] {
      PageResponse answer = self->server_.Answer(*request);
      net::post(self->stream_.get_executor(), [self, answer = std::move(answer)] { self->Write(answer, false); });
    });
  }

  void Failed(beast::error_code ec) {
    if (ec == beast::error::timeout) {
      Count(&PageServerCounts::timedOut);
      return;   // the stream is closed already
    }
    if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
        ec == net::error::eof || ec == net::error::connection_reset || ec == http::error::partial_message)
      return;
    Count(&PageServerCounts::refused);
    Refuse(JsonError(StatusOf(ec), ec == http::error::body_limit ? "request body too large" : "bad request"));
  }

  void Refuse(const PageResponse& refusal) {
    server_.DoneReading(this);
    Write(refusal, true);
  }

  void Write(const PageResponse& page, bool drain) {
    response_ = ToBeast(page, head_);
    stream_.expires_after(server_.limits.writeDeadline);
    http::async_write(stream_, response_, [self = shared_from_this(), drain](beast::error_code ec, size_t) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (ec || !drain) return self->Drop();
      self->drained_ = 0;
      self->stream_.expires_after(kDrainTime);
      self->Drain();
    });
  }

  // What a refused client still sends, read and dropped up to a small amount, so that its
  // socket is not reset before it reads the answer.
  void Drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ >= kDrainBytes) return self->Drop();
      self->Drain();
    });
  }

  void Count(uint64_t PageServerCounts::*field) {
    std::lock_guard lock(server_.mutex);
    ++(server_.counts.*field);
  }

  PageServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kBufferBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  std::string peer_;
  bool head_ = false;
  size_t drained_ = 0;
  char scratch_[4096];
};

void PageServer::Impl::Accept() {
  acceptor->async_accept(net::make_strand(*io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again a little later, not in a busy loop.
      acceptPause->expires_after(std::chrono::milliseconds(50));
      acceptPause->async_wait([this](beast::error_code waited) {
        if (!waited) Accept();
      });
      return;
    }
    auto c = std::make_shared<Connection>(*this, std::move(socket));
    Opened(c);
    c->Start();
    Accept();
  });
}

void PageServer::Impl::Opened(const std::shared_ptr<Connection>& c) {
  // Room for the newcomer: the oldest of its peer's connections still being read, then the
  // oldest of all such, go first.
  auto dropOldest = [this](const std::string* peer) {
    for (auto it = reading.begin(); it != reading.end(); ++it) {
      auto old = it->lock();
      if (!old || (peer != nullptr && old->peer() != *peer)) continue;
      DoneReading(old.get());
      open.erase(old.get());   // gone now, whenever its handlers end
      old->Drop();
      std::lock_guard lock(mutex);
      ++counts.dropped;
      return true;
    }
    return false;
  };
  while (readingPerPeer[c->peer()] >= limits.perClient && dropOldest(&c->peer())) {
  }
  while (open.size() >= limits.maxConnections && dropOldest(nullptr)) {
  }
  open.insert(c.get());
  reading.push_back(c);
  c->readingAt = std::prev(reading.end());
  c->isReading = true;
  ++readingPerPeer[c->peer()];
  std::lock_guard lock(mutex);
  counts.open = open.size();
  counts.reading = reading.size();
}

void PageServer::Impl::DoneReading(Connection* c) {
  if (!c->isReading) return;
  c->isReading = false;
  reading.erase(c->readingAt);
  if (--readingPerPeer[c->peer()] == 0) readingPerPeer.erase(c->peer());
  std::lock_guard lock(mutex);
  counts.reading = reading.size();
}

void PageServer::Impl::Closed(Connection* c) {
  DoneReading(c);
  open.erase(c);
  std::lock_guard lock(mutex);
  counts.open = open.size();
}

PageServer::PageServer(std::vector<PageRoute> routes, PageHandler handler, PageServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(routes), std::move(handler), limits)) {}

PageServer::~PageServer() { Stop(); }

bool PageServer::Start(int port, std::string* error) {
  if (impl_->credential.empty()) {
    *error = "no random credential could be made (/dev/urandom)";
    return false;
  }
  Impl& s = *impl_;
  s.io.emplace(1);
  beast::error_code ec;
  s.acceptor.emplace(*s.io);
  s.acceptPause.emplace(*s.io);
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  s.acceptor->open(endpoint.protocol(), ec);
  if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  if (!ec) s.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on 127.0.0.1" + (port != 0 ? ":" + std::to_string(port) : std::string()) + ": " +
             ec.message();
    s.acceptor.reset();
    s.acceptPause.reset();
    s.io.reset();
    return false;
  }
  s.port = s.acceptor->local_endpoint().port();
  s.workers.emplace(static_cast<size_t>(std::max(1, s.limits.workers)));
  s.Accept();
  s.started = true;
  s.ioThread = std::thread([&s] { s.io->run(); });
  return true;
}

void PageServer::Stop() {
  Impl& s = *impl_;
  if (!s.started || s.stopped) return;
  s.stopped = true;
  std::promise<void> closed;
  net::post(*s.io, [&s, &closed] {
    beast::error_code ignored;
    s.acceptor->close(ignored);
    s.acceptPause->cancel();
    for (Connection* c : std::vector<Connection*>(s.open.begin(), s.open.end())) c->Drop();
    closed.set_value();
  });
  closed.get_future().wait();
  // Page logic under way finishes; its answers find their connections closed.
  s.workers->join();
  s.io->stop();
  if (s.ioThread.joinable()) s.ioThread.join();
  s.acceptor.reset();
  s.acceptPause.reset();
  s.io.reset();   // destroys the connections still held by handlers, which leave the lists
  s.reading.clear();
  s.readingPerPeer.clear();
  s.open.clear();
}

int PageServer::port() const { return impl_->port; }

std::string PageServer::NewCode() {
  std::string code = MakeToken();
  if (code.empty()) return code;
  std::lock_guard lock(impl_->mutex);
  impl_->codes.push_back(code);
  return code;
}

std::string PageServer::NewUrl() { return "http://" + impl_->Self() + "/?code=" + NewCode(); }

std::string PageServer::credential() const { return impl_->credential; }

PageServerCounts PageServer::Counts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->counts;
}

std::string PageServer::ServeBytes(std::string_view bytes) {
  Impl& s = *impl_;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(s.limits.maxHead));
  parser.body_limit(s.limits.maxBody);
  parser.eager(false);
  beast::error_code ec;
  net::const_buffer rest(bytes.data(), bytes.size());
  auto feed = [&] {
    while (!ec && rest.size() > 0 && !parser.is_done()) {
      const size_t used = parser.put(rest, ec);
      rest += used;
      if (ec == http::error::need_more) {
        ec = {};
        if (used == 0) break;
      }
      if (!parser.is_done() && parser.is_header_done() && !parser.eager()) break;
    }
  };
  feed();
  if (!ec && !parser.is_header_done()) return "";   // the client went away before its head
  if (ec) return s.SerializeAnswer(JsonError(StatusOf(ec), "bad request"), false);
  if (auto refusal = s.CheckHead(parser.get())) return s.SerializeAnswer(*refusal, false);
  const bool head = parser.get().method() == http::verb::head;
  parser.eager(true);
  feed();
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec == http::error::partial_message) return "";
  if (ec) return s.SerializeAnswer(JsonError(StatusOf(ec), "bad request"), false);
  return s.SerializeAnswer(s.Answer(parser.get()), head);
}

}  // namespace stamp::app
