// The setup page's server, in-process on a free port, spoken to with raw HTTP: who may talk to
// it, what it answers, and when it cancels the dialog by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/setup_server.h"
#include "dialog/dialog.h"
#include "driver/entry.h"
#include "settings/settings.h"
#include "support/temp_profile.h"

namespace stamp::test {
namespace {

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on its own connection; the connection is closed by the server after the answer.
Reply Exchange(int port, const std::string& request) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return reply;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, size_t(n));
  ::close(fd);
  const size_t split = all.find("\r\n\r\n");
  reply.head = all.substr(0, split);
  if (split != std::string::npos) reply.body = all.substr(split + 4);
  if (all.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(all.c_str() + 9);
  return reply;
}

class SetupServerTest : public ::testing::Test {
 protected:
  SetupServerTest() {
    InitDefaultSettings(&record, "Tessan Stamp");
    std::strcpy(record.PortName, "LPT1:");
    record.dmPrintQuality = 302;
  }
  ~SetupServerTest() override {
    session.Abort();
    if (runner.joinable()) runner.join();
    if (server) server->Stop();
  }

  void Start(app::SetupServerOptions options = {}) {
    server = std::make_unique<app::SetupServer>(
        session, app::WebFiles{"<html>T=__TOKEN__ T=__TOKEN__</html>", "css", "js"}, options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    self = "127.0.0.1:" + std::to_string(server->port());
    runner = std::thread([this] { result = session.Run(); });
  }

  std::string Request(const std::string& method, const std::string& target, const std::string& headers,
                      const std::string& body = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
    if (!body.empty() || method == "POST")
      r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
  }
  std::string Host() const { return "Host: " + self + "\r\n"; }
  std::string Token() const { return "X-Stamp-Token: " + server->token() + "\r\n"; }
  Reply Send(const std::string& request) { return Exchange(server->port(), request); }
  Reply Post(const std::string& path, const std::string& body) {
    return Send(Request("POST", path, Host() + Token(), body));
  }
  bool WaitForEnd(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      if (session.Snapshot().ended) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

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
  EXPECT_FALSE(app::TokenEquals(a, a.substr(0, 31)));
  EXPECT_FALSE(app::TokenEquals("", a));
}

TEST_F(SetupServerTest, ServesThePageWithItsToken) {
  Start();
  const Reply page = Send(Request("GET", "/?token=" + server->token(), Host()));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>T=" + server->token() + " T=" + server->token() + "</html>");
  EXPECT_NE(page.head.find("Content-Security-Policy:"), std::string::npos);
  EXPECT_NE(page.head.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_EQ(Send(Request("GET", "/dialog.js?token=" + server->token(), Host())).body, "js");
  EXPECT_EQ(server->Url(), "http://" + self + "/?token=" + server->token());
}

struct RefusalCase {
  const char* name;
  const char* method;
  const char* target;    // {T} stands for the token
  const char* headers;   // {H} the own host, {T} the token
  int status;
};

class SetupServerRefuses : public SetupServerTest, public ::testing::WithParamInterface<RefusalCase> {};

std::string Fill(std::string text, const std::string& self, const std::string& token) {
  for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, self);
  for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, token);
  return text;
}

TEST_P(SetupServerRefuses, Request) {
  Start();
  const RefusalCase& c = GetParam();
  const Reply reply = Send(Request(c.method, Fill(c.target, self, server->token()),
                                   Fill(c.headers, self, server->token())));
  EXPECT_EQ(reply.status, c.status) << reply.head;
  EXPECT_EQ(reply.body.find("__TOKEN__"), std::string::npos);
  EXPECT_FALSE(session.Snapshot().ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupServerRefuses,
    ::testing::Values(
        RefusalCase{"PageWithoutToken", "GET", "/", "Host: {H}\r\n", 403},
        RefusalCase{"PageWithWrongToken", "GET", "/?token=00000000000000000000000000000000", "Host: {H}\r\n", 403},
        RefusalCase{"PageWithTwoTokens", "GET", "/?token={T}&token=00000000000000000000000000000000", "Host: {H}\r\n", 403},
        RefusalCase{"PageWithTokenHeaderOnly", "GET", "/", "Host: {H}\r\nX-Stamp-Token: {T}\r\n", 403},
        RefusalCase{"ForeignHost", "GET", "/?token={T}", "Host: attacker.example:80\r\n", 403},
        RefusalCase{"LocalhostByName", "GET", "/?token={T}", "Host: localhost\r\n", 403},
        RefusalCase{"NoHost", "GET", "/?token={T}", "", 403},
        RefusalCase{"ForeignOrigin", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Token: {T}\r\nOrigin: http://attacker.example\r\n", 403},
        RefusalCase{"NullOrigin", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Token: {T}\r\nOrigin: null\r\n", 403},
        RefusalCase{"OriginOfAnotherPort", "GET", "/api/state", "Host: {H}\r\nX-Stamp-Token: {T}\r\nOrigin: http://127.0.0.1:1\r\n", 403},
        RefusalCase{"StateWithoutToken", "GET", "/api/state", "Host: {H}\r\n", 403},
        RefusalCase{"StateWithTokenInQuery", "GET", "/api/state?token={T}", "Host: {H}\r\n", 403},
        RefusalCase{"MessageWithoutToken", "POST", "/api/message", "Host: {H}\r\n", 403},
        RefusalCase{"OtherPath", "GET", "/index.html", "Host: {H}\r\nX-Stamp-Token: {T}\r\n", 404},
        RefusalCase{"PathOutside", "GET", "/../../etc/passwd?token={T}", "Host: {H}\r\n", 404},
        RefusalCase{"ApiPrefix", "GET", "/api/state/x", "Host: {H}\r\nX-Stamp-Token: {T}\r\n", 404},
        RefusalCase{"PostToPage", "POST", "/?token={T}", "Host: {H}\r\n", 405},
        RefusalCase{"GetOfMessage", "GET", "/api/message", "Host: {H}\r\nX-Stamp-Token: {T}\r\n", 405},
        RefusalCase{"DeleteOfState", "DELETE", "/api/state", "Host: {H}\r\nX-Stamp-Token: {T}\r\n", 405}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupServerTest, OwnOriginIsWelcome) {
  Start();
  const Reply reply = Send(Request("GET", "/api/state", Host() + Token() + "Origin: http://" + self + "\r\n"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("\"caption\":\"Orvane Stamp Tessan Laser Setup\""), std::string::npos);
}

TEST_F(SetupServerTest, MessagesBecomeDialogMessages) {
  record.RasterPower = 40;
  Start();
  Reply reply = Post("/api/message", R"({"kind":"hscroll","id":26,"code":1})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("\"text\":\"41%\""), std::string::npos);
  reply = Post("/api/message", R"({"kind":"text","id":11,"text":"2"})");
  EXPECT_EQ(reply.status, 200);
  reply = Post("/api/message", R"({"kind":"command","id":53})");
  ASSERT_EQ(reply.status, 200);
  ASSERT_EQ(session.Snapshot().messageBoxes.size(), 1u);
  const uint32_t box = session.Snapshot().messageBoxes[0].id;
  EXPECT_NE(reply.body.find("About Orvane"), std::string::npos);
  EXPECT_EQ(Post("/api/message", R"({"kind":"command","id":1})").status, 409);   // box is open
  EXPECT_EQ(Post("/api/messagebox-closed", R"({"id":)" + std::to_string(box + 7) + "}").status, 409);
  EXPECT_EQ(Post("/api/messagebox-closed", R"({"id":)" + std::to_string(box) + "}").status, 200);
  EXPECT_EQ(Post("/api/message", R"({"kind":"command","id":1})").status, 200);
  runner.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record.RasterPower, 41);
  EXPECT_EQ(record.dmPaperLength, 508);
}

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
  for (const auto& c : cases) EXPECT_EQ(Post("/api/message", c.body).status, c.status) << c.body;
  EXPECT_EQ(Post("/api/messagebox-closed", "{}").status, 400);
  EXPECT_FALSE(session.Snapshot().ended);
}

TEST_F(SetupServerTest, PageGoneCancelsAfterGrace) {
  app::SetupServerOptions options;
  options.closeGrace = std::chrono::milliseconds(100);
  Start(options);
  const DeviceSettings before = record;
  ASSERT_EQ(Post("/api/message", R"({"kind":"hscroll","id":26,"code":7})").status, 200);
  EXPECT_EQ(Send(Request("POST", "/api/close?token=" + server->token(), Host())).status, 204);
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(std::memcmp(&before, &record, sizeof before), 0);
}

TEST_F(SetupServerTest, ReloadWithinGraceKeepsTheDialog) {
  app::SetupServerOptions options;
  options.closeGrace = std::chrono::milliseconds(1500);
  Start(options);
  EXPECT_EQ(Send(Request("POST", "/api/close?token=" + server->token(), Host())).status, 204);
  EXPECT_EQ(Send(Request("GET", "/?token=" + server->token(), Host())).status, 200);
  EXPECT_FALSE(WaitForEnd(2500));
}

TEST_F(SetupServerTest, SilentPageCancels) {
  app::SetupServerOptions options;
  options.pageTimeout = std::chrono::milliseconds(300);
  Start(options);
  EXPECT_EQ(Send(Request("GET", "/?token=" + server->token(), Host())).status, 200);
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
}

TEST_F(SetupServerTest, NobodyActingCancels) {
  app::SetupServerOptions options;
  options.idleTimeout = std::chrono::milliseconds(300);
  Start(options);
  ASSERT_TRUE(WaitForEnd(3000));
  runner.join();
  EXPECT_EQ(result, 2);
}

TEST(SetupWebFiles, AreFoundAndRead) {
  const std::string dir = app::FindWebDir();
  ASSERT_FALSE(dir.empty());
  app::WebFiles files;
  std::string error;
  ASSERT_TRUE(app::LoadWebFiles(dir, &files, &error)) << error;
  EXPECT_NE(files.index.find("__TOKEN__"), std::string::npos);
  EXPECT_FALSE(files.script.empty());
  EXPECT_FALSE(app::LoadWebFiles("/nonexistent", &files, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace stamp::test
