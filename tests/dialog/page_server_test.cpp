// The local page server under hostile clients, on real loopback sockets: huge and endless bodies,
// slow heads and bodies, crowds of connections; the one-time codes; and the same parser and
// checks run on bytes without a socket.
#include "app/page_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"

namespace stamp::test {
namespace {

using namespace std::chrono_literals;

// Resident memory of this process in bytes.
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// Sends the bytes one at a time, 300 ms apart, while waiting for the server to close the
// connection; true when it closed it.
bool ClosedWhileTrickling(int fd, const std::string& bytes) {
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (size_t i = 0; i < bytes.size() && !stop; ++i) {
      if (::send(fd, &bytes[i], 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(300ms);
    }
  });
  const bool closed = ClosedByServer(fd);
  stop = true;
  trickle.join();
  return closed;
}

class PageServerTest : public ::testing::Test {
 protected:
  void Start(app::PageServerLimits limits = {}) {
    server = std::make_unique<app::PageServer>(
        std::vector<app::PageRoute>{{"/", "GET", false}, {"/api/echo", "POST", true}, {"/api/ping", "GET", true}},
        [this](const app::PageRequest& r) {
          ++handled;
          app::PageResponse answer;
          answer.contentType = "text/plain";
          answer.body = r.method + " " + r.path + " " + std::to_string(r.body.size());
          return answer;
        },
        limits);
    std::string error;
    ASSERT_TRUE(server->Start(0, &error)) << error;
    self = "127.0.0.1:" + std::to_string(server->port());
  }
  std::string Host() const { return "Host: " + self + "\r\n"; }
  std::string Session() const { return std::string(app::kSessionHeader) + ": " + server->credential() + "\r\n"; }
  Reply Ping() { return Exchange(server->port(), "GET /api/ping HTTP/1.1\r\n" + Host() + Session() + "\r\n"); }
  Reply Trade(const std::string& code) {
    const std::string body = "{\"code\":\"" + code + "\"}";
    return Exchange(server->port(), "POST /api/session HTTP/1.1\r\n" + Host() +
                                        "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  std::unique_ptr<app::PageServer> server;
  std::atomic<int> handled{0};
  std::string self;
};

// ---- Bodies that must not be read ----

struct PushCase {
  const char* name;
  bool credential;
  bool chunked;
  char fill;
};

class PageServerHugeBody : public PageServerTest, public ::testing::WithParamInterface<PushCase> {};

// The client announces 1000 MB (or streams chunks without end) and pushes as fast as the server
// takes it. The server must close the connection after a few megabytes (what the kernel's socket
// buffers hold) without handing anything to the page logic and without growing.
TEST_P(PageServerHugeBody, IsCutOffEarly) {
  const PushCase& c = GetParam();
  Start();
  constexpr uint64_t kAnnounced = uint64_t{1000} << 20;
  const int fd = Connect(server->port());
  ASSERT_GE(fd, 0);
  std::string head = "POST /api/echo HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\n";
  if (c.credential) head += Session();
  head += c.chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(kAnnounced) + "\r\n\r\n";
  ASSERT_TRUE(SendAll(fd, head));
  const uint64_t before = ResidentBytes();
  const std::string piece(64 * 1024, c.fill);
  const std::string chunk = "10000\r\n" + piece + "\r\n";
  uint64_t pushed = 0;
  int error = 0;
  while (pushed < kAnnounced) {
    if (!SendAll(fd, c.chunked ? chunk : piece)) {
      error = errno;
      break;
    }
    pushed += piece.size();
  }
  const uint64_t grown = ResidentBytes() > before ? ResidentBytes() - before : 0;
  ::close(fd);
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << "send ended with errno " << error << " after " << pushed;
  EXPECT_LT(pushed, uint64_t{64} << 20);
  EXPECT_LT(grown, uint64_t{32} << 20);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(Ping().status, 200);   // and the server goes on
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageServerHugeBody,
    ::testing::Values(PushCase{"ChunkedWithoutCredential", false, true, 'x'},
                      PushCase{"LengthWithoutCredential", false, false, 'x'},
                      PushCase{"ChunkedJsonWithCredential", true, true, '['},
                      PushCase{"LengthJsonWithCredential", true, false, '['}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused client that sends a small body still reads its answer.
TEST_F(PageServerTest, SmallRefusedBodyGetsItsAnswer) {
  Start();
  const std::string body(3000, 'x');
  const Reply reply = Exchange(server->port(), "POST /api/echo HTTP/1.1\r\n" + Host() + "Content-Length: 3000\r\n\r\n" + body);
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(handled, 0);
}

// ---- Requests as bytes: the parser, the limits and the checks without a socket ----

struct BytesCase {
  const char* name;
  std::string request;   // {H}: the own host, {S}: the credential
  int status;            // 0: no answer (the request never became whole)
  bool handled;
};

class PageServerBytes : public PageServerTest, public ::testing::WithParamInterface<BytesCase> {};

std::string Fill(std::string text, const std::string& self, const std::string& session) {
  for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, self);
  for (size_t at; (at = text.find("{S}")) != std::string::npos;) text.replace(at, 3, session);
  return text;
}

TEST_P(PageServerBytes, AreAnsweredAsOnASocket) {
  Start();
  const BytesCase& c = GetParam();
  const std::string request = Fill(c.request, self, server->credential());
  const Reply fromBytes = ParseReply(server->ServeBytes(request));
  EXPECT_EQ(fromBytes.status, c.status) << fromBytes.head;
  EXPECT_EQ(handled > 0, c.handled);
  if (c.status != 0) {
    EXPECT_NE(fromBytes.head.find("Connection: close"), std::string::npos);
    EXPECT_NE(fromBytes.head.find("Cache-Control: no-store"), std::string::npos);
    // The same bytes on a socket get the same status.
    EXPECT_EQ(Exchange(server->port(), request).status, c.status);
  }
}

const std::string kBig(20000, 'y');

INSTANTIATE_TEST_SUITE_P(
    Cases, PageServerBytes,
    ::testing::Values(
        BytesCase{"Page", "GET / HTTP/1.1\r\nHost: {H}\r\n\r\n", 200, true},
        BytesCase{"HeadOfPage", "HEAD / HTTP/1.1\r\nHost: {H}\r\n\r\n", 200, true},
        BytesCase{"ApiWithCredential", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nContent-Length: 2\r\n\r\n{}", 200, true},
        BytesCase{"ChunkedWithCredential", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 200, true},
        BytesCase{"ApiWithoutCredential", "GET /api/ping HTTP/1.1\r\nHost: {H}\r\n\r\n", 403, false},
        BytesCase{"TwoCredentials", "GET /api/ping HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nX-Stamp-Session: {S}\r\n\r\n", 403, false},
        BytesCase{"ForeignHost", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403, false},
        BytesCase{"TwoHosts", "GET / HTTP/1.1\r\nHost: {H}\r\nHost: {H}\r\n\r\n", 403, false},
        BytesCase{"NoHost", "GET / HTTP/1.1\r\n\r\n", 403, false},
        BytesCase{"ForeignOrigin", "GET /api/ping HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nOrigin: http://evil.example\r\n\r\n", 403, false},
        BytesCase{"UnknownPath", "GET /etc/passwd HTTP/1.1\r\nHost: {H}\r\n\r\n", 404, false},
        BytesCase{"WrongMethod", "DELETE /api/ping HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\n\r\n", 405, false},
        BytesCase{"AnnouncedTooLong", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nContent-Length: 16385\r\n\r\n", 413, false},
        BytesCase{"ChunkedTooLong", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nTransfer-Encoding: chunked\r\n\r\n4e20\r\n" + kBig + "\r\n0\r\n\r\n", 413, false},
        BytesCase{"HeadTooLong", "GET / HTTP/1.1\r\nHost: {H}\r\nX-Pad: " + kBig + "\r\n\r\n", 431, false},
        BytesCase{"LengthAndChunked", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, false},
        BytesCase{"BadChunkSize", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, false},
        BytesCase{"NotHttp", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400, false},
        BytesCase{"BodyCutShort", "POST /api/echo HTTP/1.1\r\nHost: {H}\r\nX-Stamp-Session: {S}\r\nContent-Length: 10\r\n\r\n{}", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One-time codes ----

TEST_F(PageServerTest, CodeWorksOnceAndOnlyAsCode) {
  Start();
  const std::string url = server->NewUrl();
  ASSERT_EQ(url.rfind("http://" + self + "/?code=", 0), 0u) << url;
  const std::string code = url.substr(url.find("code=") + 5);
  const std::string other = server->NewCode();
  ASSERT_NE(code, other);
  EXPECT_NE(code, server->credential());
  // The code itself is no credential.
  EXPECT_EQ(Exchange(server->port(), "GET /api/ping HTTP/1.1\r\n" + Host() + "X-Stamp-Session: " + code + "\r\n\r\n").status, 403);
  const Reply first = Trade(code);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "{\"session\":\"" + server->credential() + "\"}");
  EXPECT_EQ(Trade(code).status, 403);                  // dead after its first use
  EXPECT_EQ(Trade(std::string(32, '0')).status, 403);
  EXPECT_EQ(Trade("").status, 403);
  EXPECT_EQ(Trade(other).status, 200);                 // each code once
  EXPECT_EQ(Trade(other).status, 403);
  EXPECT_EQ(Ping().status, 200);
  EXPECT_EQ(Exchange(server->port(), "POST /api/session HTTP/1.1\r\n" + Host() + "Content-Length: 2\r\n\r\n[]").status, 400);
}

// ---- Slow clients ----

// One byte of a request head every 300 ms: past the head deadline the connection is closed.
TEST_F(PageServerTest, SlowHeadIsClosedAtItsDeadline) {
  app::PageServerLimits limits;
  limits.headDeadline = 1s;
  Start(limits);
  const int fd = Connect(server->port());
  ASSERT_GE(fd, 0);
  const std::string head = "GET / HTTP/1.1\r\n" + Host() + "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
  EXPECT_TRUE(ClosedWhileTrickling(fd, head));
  ::close(fd);
  EXPECT_EQ(server->Counts().timedOut, 1u);
  EXPECT_EQ(handled, 0);
}

TEST_F(PageServerTest, SlowBodyIsClosedAtItsDeadline) {
  app::PageServerLimits limits;
  limits.bodyDeadline = 1s;
  Start(limits);
  const int fd = Connect(server->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendAll(fd, "POST /api/echo HTTP/1.1\r\n" + Host() + Session() + "Content-Length: 100\r\n\r\n"));
  EXPECT_TRUE(ClosedWhileTrickling(fd, std::string(100, 'x')));
  ::close(fd);
  EXPECT_EQ(server->Counts().timedOut, 1u);
  EXPECT_EQ(handled, 0);
}

struct CrowdCase {
  const char* name;
  bool manyAddresses;   // each slow client from its own loopback address
  size_t mostReading;   // slow connections the server may keep
};

class PageServerCrowd : public PageServerTest, public ::testing::WithParamInterface<CrowdCase> {};

// 50 connections that each sent one byte of a head and wait: the page's requests are answered
// all the same, and one peer address keeps no more than its share (the oldest go first).
TEST_P(PageServerCrowd, DoesNotStarveThePage) {
  const CrowdCase& c = GetParam();
  app::PageServerLimits limits;
  limits.headDeadline = 20s;   // the crowd stays for the whole test
  Start(limits);
  std::vector<int> crowd;
  for (int i = 0; i < 50; ++i) {
    const std::string from = c.manyAddresses ? "127.0.0." + std::to_string(10 + i) : "127.0.0.1";
    const int fd = Connect(server->port(), from.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "G"));
    crowd.push_back(fd);
  }
  for (int i = 0; i < 200; ++i) {
    const app::PageServerCounts counts = server->Counts();
    if (counts.open + counts.dropped == 50) break;
    std::this_thread::sleep_for(10ms);
  }
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Ping().status, 200) << "request " << i;
  const app::PageServerCounts counts = server->Counts();
  EXPECT_LE(counts.reading, c.mostReading);
  EXPECT_EQ(counts.reading + counts.dropped, 50u);
  if (c.manyAddresses) {
    EXPECT_EQ(counts.dropped, 0u);
  }
  // The dropped ones are closed, the others still open.
  size_t closed = 0;
  for (int fd : crowd) {
    timeval tv{0, 20000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char b;
    if (::recv(fd, &b, 1, 0) == 0) ++closed;
    ::close(fd);
  }
  EXPECT_EQ(closed, counts.dropped);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageServerCrowd,
                         ::testing::Values(CrowdCase{"OneAddress", false, 16},
                                           CrowdCase{"ManyAddresses", true, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stamp::test
