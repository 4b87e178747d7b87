// The setup page's server, in-process on a free port, spoken to with raw HTTP: who may talk to
// it, what it answers, and when it cancels the dialog by itself, slow clients or not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/setup_server.h"
#include "dialog/dialog.h"
#include "driver/entry.h"
#include "settings/settings.h"
#include "raw_client.h"
#include "support/temp_profile.h"

namespace stamp::test {
namespace {

// The dialog runs on its own thread while the test thread plays the browser over HTTP, and the
// session is the meeting point of both. The tests look at the dialog through session.Snapshot and
// read result and record once the runner is joined.
class SetupServerTest : public ::testing::Test {
 protected:
  SetupServerTest() {
    InitDefaultSettings(&record, "Tessan Stamp");
    std::strcpy(record.PortName, "LPT1:");
    // 302 is the code listed as 300 DPI.
    record.dmPrintQuality = 302;
  }
  ~SetupServerTest() override {
    // The order matters. Abort makes Run return, so the join cannot hang on a dialog that is still
    // open, and the server stops while the session it refers to still exists. A thread that is
    // still joinable when destroyed would terminate the program.
    session.Abort();
    // Tests that wait for the result have joined already, and joining a second time would be an
    // error.
    if (runner.joinable()) runner.join();
    if (server) server->Stop();
  }

  void Start(app::SetupServerOptions options = {}) {
    server = std::make_unique<app::SetupServer>(
        session, app::WebFiles{"<html>page</html>", "css", "js"}, options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    // The port is known only once the server has started, and both the Host and Origin headers
    // need it.
    self = "127.0.0.1:" + std::to_string(server->port());
    // Run blocks until the dialog ends, so it needs a thread of its own. The result is written
    // there and may be read only after a join.
    runner = std::thread([this] { result = session.Run(); });
  }

  std::string Request(const std::string& method, const std::string& target, const std::string& headers,
                      const std::string& body = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
    // A POST states its length even when the body is empty, so the server does not have to guess
    // where the request ends.
    if (!body.empty() || method == "POST")
      r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
  }
  std::string Host() const { return "Host: " + self + "\r\n"; }
  // The credential is read from the running server, so this works only after Start.
  std::string Token() const { return "X-Stamp-Session: " + server->pages().credential() + "\r\n"; }
  Reply Send(const std::string& request) { return Exchange(server->port(), request); }
  // Sends what the real page would send: the own host and the credential. Tests of refusals build
  // their requests by hand instead.
  Reply Post(const std::string& path, const std::string& body) {
    return Send(Request("POST", path, Host() + Token(), body));
  }
  // Polls the session every 10 ms for about the given time, so 3000 means up to 300 looks. It
  // returns as soon as the dialog has ended and reports false when the time is up.
  bool WaitForEnd(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      if (session.Snapshot().ended) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The order of the members counts: profile, record and params come before session, because
  // session holds a pointer to params and params one to record. Destruction runs backwards, so
  // they outlive both the session and the server.
  TempProfile profile;
  DeviceSettings record{};
  SetupDialogParams params{&record, 0};
  host::DialogSession session{kSetupTemplate, DIALOGFN, reinterpret_cast<intptr_t>(&params)};
  std::unique_ptr<app::SetupServer> server;
  std::thread runner;
  int16_t result = 0;
  std::string self;
};

TEST(SetupToken, IsRandomHexAndComparedWhole) {
  const std::string a = app::MakeToken();
  const std::string b = app::MakeToken();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(app::TokenEquals(a, a));
  EXPECT_FALSE(app::TokenEquals(a, b));
  // A prefix of the right token must not pass, so the lengths have to match as well as the
  // characters.
  EXPECT_FALSE(app::TokenEquals(a, a.substr(0, 31)));
  EXPECT_FALSE(app::TokenEquals("", a));
}

// The code in the address is only a ticket: loading the page does not use it up, trading it for
// the credential does, and from then on the credential goes with each request as a header.
TEST_F(SetupServerTest, ServesThePageAndTradesItsCode) {
  Start();
  const std::string url = server->NewUrl();
  // rfind with position 0 tests only the start of the string, so this reads as "begins with".
  ASSERT_EQ(url.rfind("http://" + self + "/?code=", 0), 0u);
  const std::string code = url.substr(url.find("code=") + 5);
  const Reply page = Send(Request("GET", "/?code=" + code, Host()));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>page</html>");
  EXPECT_NE(page.head.find("Content-Security-Policy:"), std::string::npos);
  EXPECT_NE(page.head.find("Cache-Control: no-store"), std::string::npos);
  // The page must not carry the code in its text.
  EXPECT_EQ(page.body.find(code), std::string::npos);
  EXPECT_EQ(Send(Request("GET", "/dialog.js", Host())).body, "js");
  // The page trades the code for the credential, once.
  const Reply traded = Send(Request("POST", "/api/session", Host(), "{\"code\":\"" + code + "\"}"));
  ASSERT_EQ(traded.status, 200);
  EXPECT_NE(traded.body.find(server->pages().credential()), std::string::npos);
  // The same code a second time is refused, so an address left in a history opens nothing.
  EXPECT_EQ(Send(Request("POST", "/api/session", Host(), "{\"code\":\"" + code + "\"}")).status, 403);
  EXPECT_EQ(Send(Request("GET", "/api/state", Host() + Token())).status, 200);
}

struct RefusalCase {
  // Also used as the name of the test, so it must be unique and made of letters and digits.
  const char* name;
  const char* method;
  const char* target;    // {T} stands for the credential, {C} for a live one-time code
  const char* headers;   // {H} the own host, {T} the credential, {C} a live code
  int status;
};

class SetupServerRefuses : public SetupServerTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each loop searches from the start again until no placeholder is left. That ends only because the
// inserted values do not contain the placeholder themselves.
std::string Fill(std::string text, const std::string& self, const std::string& token, const std::string& code) {
  for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, self);
  for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, token);
  for (size_t at; (at = text.find("{C}")) != std::string::npos;) text.replace(at, 3, code);
  return text;
}

TEST_P(SetupServerRefuses, Request) {
  Start();
  const RefusalCase& c = GetParam();
  const std::string credential = server->pages().credential();
  // A fresh, unused code, so the rows with {C} are refused because a code is no credential and not
  // because it has expired.
  const std::string code = server->pages().NewCode();
  const Reply reply = Send(Request(c.method, Fill(c.target, self, credential, code),
                                   Fill(c.headers, self, credential, code)));
  EXPECT_EQ(reply.status, c.status) << reply.head;
  // A refusal must not give away the credential in its body, and it must not end the dialog.
  EXPECT_EQ(reply.body.find(credential), std::string::npos);
  EXPECT_FALSE(session.Snapshot().ended);
}

// 403 stands for a wrong host, a foreign origin or a credential that is missing, wrong or sent in
// the wrong place, such as the query or a cookie. 404 is an unknown path, and 405 a known path
// with the wrong method. The last two also come without a credential, as PathOutside and
// PostToPage show.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupServerRefuses,
    ::testing::Values(
        RefusalCase{"ForeignHost", "GET", "/", "Host: attacker.example:80\r\n", 403},
        RefusalCase{"LocalhostByName", "GET", "/", "Host: localhost\r\n", 403},
        RefusalCase{"NoHost", "GET", "/", "", 403},
        RefusalCase{"ForeignOrigin", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Session: {T}\r\nOrigin: http://attacker.example\r\n", 403},
        RefusalCase{"NullOrigin", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Session: {T}\r\nOrigin: null\r\n", 403},
        RefusalCase{"OriginOfAnotherPort", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Session: {T}\r\nOrigin: http://127.0.0.1:1\r\n", 403},
        RefusalCase{"TradeFromForeignOrigin", "POST", "/api/session", "Host: {H}\r\nOrigin: http://attacker.example\r\n", 403},
        RefusalCase{"StateWithoutCredential", "GET", "/api/state", "Host: {H}\r\n", 403},
        RefusalCase{"StateWithWrongCredential", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Session: 00000000000000000000000000000000\r\n", 403},
        RefusalCase{"StateWithCredentialInQuery", "GET", "/api/state?session={T}", "Host: {H}\r\n", 403},
        RefusalCase{"StateWithCodeAsCredential", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Session: {C}\r\n", 403},
        RefusalCase{"StateWithCodeInQuery", "GET", "/api/state?code={C}", "Host: {H}\r\n", 403},
        RefusalCase{"StateAsCookie", "GET", "/api/state", "Host: {H}\r\nCookie: X-Stamp-Session={T}\r\n", 403},
        RefusalCase{"MessageWithoutCredential", "POST", "/api/message", "Host: {H}\r\n", 403},
        RefusalCase{"CloseWithoutCredential", "POST", "/api/close", "Host: {H}\r\n", 403},
        RefusalCase{"OtherPath", "GET", "/index.html", "Host: {H}\r\nX-Stamp-Session: {T}\r\n", 404},
        RefusalCase{"PathOutside", "GET", "/../../etc/passwd", "Host: {H}\r\n", 404},
        RefusalCase{"ApiPrefix", "GET", "/api/state/x", "Host: {H}\r\nX-Stamp-Session: {T}\r\n", 404},
        RefusalCase{"PostToPage", "POST", "/", "Host: {H}\r\n", 405},
        RefusalCase{"GetOfSession", "GET", "/api/session?code={C}", "Host: {H}\r\n", 405},
        RefusalCase{"GetOfMessage", "GET", "/api/message", "Host: {H}\r\nX-Stamp-Session: {T}\r\n", 405},
        RefusalCase{"DeleteOfState", "DELETE", "/api/state", "Host: {H}\r\nX-Stamp-Session: {T}\r\n", 405}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupServerTest, OwnOriginIsWelcome) {
  Start();
  // The other tests send no Origin at all and are accepted too, so the header is checked only when
  // it is present.
  const Reply reply = Send(Request("GET", "/api/state", Host() + Token() + "Origin: http://" + self + "\r\n"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("\"caption\":\"Orvane Stamp Tessan Laser Setup\""), std::string::npos);
}

TEST_F(SetupServerTest, MessagesBecomeDialogMessages) {
  // Set before Start, because the dialog copies the record when it opens and the other thread uses
  // it from then on.
  record.RasterPower = 40;
  Start();
  // Id 26 is the raster power bar and code 1 is one line to the right, so 40 becomes 41 and the
  // reply already shows the new label.
  Reply reply = Post("/api/message", R"({"kind":"hscroll","id":26,"code":1})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("\"text\":\"41%\""), std::string::npos);
  reply = Post("/api/message", R"({"kind":"text","id":11,"text":"2"})");
  EXPECT_EQ(reply.status, 200);
  reply = Post("/api/message", R"({"kind":"command","id":53})");
  ASSERT_EQ(reply.status, 200);
  ASSERT_EQ(session.Snapshot().messageBoxes.size(), 1u);
  // The page has to name the box it closes, so the test fetches the id that the session gave it.
  const uint32_t box = session.Snapshot().messageBoxes[0].id;
  EXPECT_NE(reply.body.find("About Orvane"), std::string::npos);
  EXPECT_EQ(Post("/api/message", R"({"kind":"command","id":1})").status, 409);   // box is open
  // An id that is not the open box is refused, so a late or repeated answer cannot close a
  // different box.
  EXPECT_EQ(Post("/api/messagebox-closed", R"({"id":)" + std::to_string(box + 7) + "}").status, 409);
  EXPECT_EQ(Post("/api/messagebox-closed", R"({"id":)" + std::to_string(box) + "}").status, 200);
  EXPECT_EQ(Post("/api/message", R"({"kind":"command","id":1})").status, 200);
  // OK ends the dialog. The join waits until Run has returned and makes result and record readable
  // from this thread.
  runner.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record.RasterPower, 41);
  // The typed 2 is read as inches: 2 * 254 = 508 tenths of a millimetre.
  EXPECT_EQ(record.dmPaperLength, 508);
}

// The two codes divide the work: 400 means that the body is not a usable message, 409 that the
// message is well formed but the dialog, as it stands, does not allow this action.
TEST_F(SetupServerTest, BadMessagesAreRefused) {
  Start();
  const struct {
    const char* body;
    int status;
  } cases[] = {
      {"not json", 400},
      {"[1,2]", 400},
      {R"({"id":1})", 400},
      {R"({"kind":"paint","id":1})", 400},
      {R"({"kind":"hscroll","id":26})", 400},              // no code
      {R"({"kind":"hscroll","id":"26","code":1})", 400},   // id not a number
      {R"({"kind":"hscroll","id":70000,"code":1})", 400},  // not a 16-bit id
      {R"({"kind":"text","id":11,"text":5})", 400},
      {R"({"kind":"command","id":999})", 409},             // no such control
      {R"({"kind":"command","id":44})", 409},              // a label is no button
      {R"({"kind":"hscroll","id":26,"code":12})", 409},
      {R"({"kind":"select","id":52,"index":40})", 409},
      {R"({"kind":"text","id":1010,"text":"x"})", 409},     // hidden
  };
  // All cases go to the same dialog, one after the other, so none of them may leave it ended or
  // blocked for the next.
  for (const auto& c : cases) EXPECT_EQ(Post("/api/message", c.body).status, c.status) << c.body;
  EXPECT_EQ(Post("/api/messagebox-closed", "{}").status, 400);
  // Deep nesting within the body limit, and bodies past it.
  const std::string deep = std::string(8000, '[') + std::string(8000, ']');
  EXPECT_EQ(Post("/api/message", deep).status, 400);
  EXPECT_EQ(Post("/api/messagebox-closed", deep).status, 400);
  EXPECT_EQ(Post("/api/message", std::string(20000, '[')).status, 413);
  EXPECT_FALSE(session.Snapshot().ended);
}

TEST_F(SetupServerTest, PageGoneCancelsAfterGrace) {
  app::SetupServerOptions options;
  options.closeGrace = std::chrono::milliseconds(100);
  Start(options);
  const DeviceSettings before = record;
  // Code 7 moves the bar to its right end. The working record therefore differs from the caller's,
  // and the comparison at the end shows that cancelling discards the change.
  ASSERT_EQ(Post("/api/message", R"({"kind":"hscroll","id":26,"code":7})").status, 200);
  EXPECT_EQ(Send(Request("POST", "/api/close", Host() + Token())).status, 204);
  // The wait is far longer than the grace of 100 ms, so a slow machine does not fail the test.
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(std::memcmp(&before, &record, sizeof before), 0);
}

// A browser sends the same close message for a reload as for a closed tab, so the server can tell
// them apart only by what arrives within the grace time.
TEST_F(SetupServerTest, ReloadWithinGraceKeepsTheDialog) {
  app::SetupServerOptions options;
  options.closeGrace = std::chrono::milliseconds(1500);
  Start(options);
  EXPECT_EQ(Send(Request("POST", "/api/close", Host() + Token())).status, 204);
  // A reload: the page, then its first request with the credential it kept.
  EXPECT_EQ(Send(Request("GET", "/", Host())).status, 200);
  EXPECT_EQ(Send(Request("GET", "/api/state", Host() + Token())).status, 200);
  // The wait of 2500 ms goes well past the grace of 1500 ms: had the close not been called off,
  // the dialog would have ended by now.
  EXPECT_FALSE(WaitForEnd(2500));
}

TEST_F(SetupServerTest, SilentPageCancels) {
  app::SetupServerOptions options;
  options.pageTimeout = std::chrono::milliseconds(300);
  Start(options);
  // One request proves that the page was there; after it comes only silence, and the timeout of
  // 300 ms runs out.
  EXPECT_EQ(Send(Request("GET", "/api/state", Host() + Token())).status, 200);
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
}

// No request is sent at all here, so the idle timeout alone has to end the dialog that nobody
// uses.
TEST_F(SetupServerTest, NobodyActingCancels) {
  app::SetupServerOptions options;
  options.idleTimeout = std::chrono::milliseconds(300);
  Start(options);
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
}

// 50 slow clients (one byte of a head every 3 s, from several loopback addresses) stay while the
// page beats: every beat is answered, and the silence watchdog, short here, does not cancel the
// dialog. When the page stops, the watchdog cancels though the slow clients are still there.
TEST_F(SetupServerTest, SlowClientsNeitherStarveThePageNorKeepTheDialog) {
  app::SetupServerOptions options;
  options.pageTimeout = std::chrono::milliseconds(1500);
  // Longer than the test runs, so the server does not drop the slow heads for their age and they
  // keep occupying it.
  options.limits.headDeadline = std::chrono::seconds(30);
  Start(options);
  std::vector<int> crowd;
  for (int i = 0; i < 50; ++i) {
    const std::string from = "127.0.0." + std::to_string(1 + i % 5);
    const int fd = Connect(server->port(), from.c_str());
    ASSERT_GE(fd, 0);
    crowd.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // The text lacks the blank line that ends a head and is sent round and round, so no request of
    // the crowd is ever complete.
    const std::string head = "GET /api/state HTTP/1.1\r\n";
    for (size_t i = 0; !stop; ++i) {
      // The server may close one of these connections at any time. Without MSG_NOSIGNAL, sending
      // on it would raise SIGPIPE and end the test program.
      for (int fd : crowd) ::send(fd, &head[i % head.size()], 1, MSG_NOSIGNAL);
      // The 3 s pause is cut into 30 slices of 100 ms so that the thread soon notices stop.
      for (int t = 0; t < 30 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Twelve beats 300 ms apart last 3.6 s, more than twice the page timeout of 1.5 s, so the dialog
  // survives only if the beats are counted.
  for (int beat = 0; beat < 12; ++beat) {
    EXPECT_EQ(Post("/api/heartbeat", "").status, 200) << "beat " << beat;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_FALSE(session.Snapshot().ended);
  // Proves that slow clients are still being read; otherwise the test would say nothing about
  // them.
  EXPECT_GT(server->pages().Counts().reading, 0u);
  // The beats have stopped but the trickle goes on: bytes of unfinished requests must not count as
  // a sign of life from the page.
  ASSERT_TRUE(WaitForEnd(5000));
  stop = true;
  // The sending thread has to finish before the descriptors are closed, or it could write to a
  // number that has been reused.
  trickle.join();
  for (int fd : crowd) ::close(fd);
  runner.join();
  EXPECT_EQ(result, 2);
}

TEST(SetupWebFiles, AreFoundAndRead) {
  const std::string dir = app::FindWebDir();
  ASSERT_FALSE(dir.empty());
  app::WebFiles files;
  std::string error;
  ASSERT_TRUE(app::LoadWebFiles(dir, &files, &error)) << error;
  // The page has to refer to the script by the name under which the server delivers it.
  EXPECT_NE(files.index.find("dialog.js"), std::string::npos);
  EXPECT_FALSE(files.script.empty());
  // A missing directory gives false and a message for the user, not an empty page.
  EXPECT_FALSE(app::LoadWebFiles("/nonexistent", &files, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace stamp::test
