#include "printer_app/printer_app_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace stamp::printer_app::test {

namespace {

std::string PrinterAppPath() { return std::string(STAMP_BINARY_DIR) + "/src/printer_app/stamp-printer-app"; }

std::string StampPath() {
  const char* bin = std::getenv("STAMP_BIN");
  return bin != nullptr ? bin : std::string(STAMP_BINARY_DIR) + "/src/app/stamp";
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool CanConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

int counter = 0;

}  // namespace

bool HaveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  for (const char* dir : {"/usr/sbin", "/sbin"})
    if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CommandRun RunCommand(const std::string& command) {
  char outName[] = "/tmp/stamp-test-out-XXXXXX";
  char errName[] = "/tmp/stamp-test-err-XXXXXX";
  ::close(::mkstemp(outName));
  ::close(::mkstemp(errName));
  const int status = std::system((command + " >" + outName + " 2>" + errName).c_str());
  CommandRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outName), ReadFile(errName)};
  ::unlink(outName);
  ::unlink(errName);
  return run;
}

// ---- Listener ----

Listener::Listener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd_, 8);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

Listener::~Listener() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  thread_.join();
  ::close(fd_);
}

void Listener::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (stop_) return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 50) <= 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stop_) break;
        continue;
      }
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, size_t(n));
    }
    ::close(client);
    std::lock_guard<std::mutex> hold(mutex_);
    received_.push_back(std::move(bytes));
    closed_.notify_all();
  }
}

std::optional<std::string> Listener::Next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!closed_.wait_for(hold, timeout, [this] { return !received_.empty(); })) return std::nullopt;
  std::string bytes = std::move(received_.front());
  received_.pop_front();
  return bytes;
}

// ---- PrinterApp ----

PrinterApp::PrinterApp(const TempDir& dir, const std::map<std::string, int>& engravers,
                       const std::vector<std::string>& extraArguments) {
  const std::string n = std::to_string(++counter);
  port_ = FreeLoopbackPort();
  profile_ = dir.Path("win.ini");
  log_ = dir.Path("printer-app-" + n + ".log");
  std::vector<std::string> args = {PrinterAppPath(), "--state", dir.Path("state-" + n), "--port",
                                   std::to_string(port_), "--profile", profile_, "--log", log_};
  for (const auto& [name, port] : engravers) {
    args.push_back("--add");
    args.push_back(name + "=socket://127.0.0.1:" + std::to_string(port));
  }
  args.insert(args.end(), extraArguments.begin(), extraArguments.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !ready_; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    ready_ = CanConnect(port_);
    if (!ready_) ::usleep(25000);
  }
}

PrinterApp::~PrinterApp() { Stop(); }

int PrinterApp::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 400; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::usleep(25000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

std::string PrinterApp::Uri(const std::string& printer) const {
  return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
}

CommandRun Stamp(const std::string& profile, const std::string& arguments) {
  return RunCommand(StampPath() + " --profile " + Quote(profile) + " " + arguments);
}

std::optional<std::string> StampPrintWithPortSettings(const TempDir& dir, const std::string& profile,
                                                      const std::string& port, const std::string& page,
                                                      const std::string& options, std::string& error) {
  const std::string n = std::to_string(++counter);
  const std::string copy = dir.Path("expected-" + n + ".ini");
  const std::string job = dir.Path("expected-" + n + ".job");
  std::error_code ignored;
  std::filesystem::copy_file(profile, copy, std::filesystem::copy_options::overwrite_existing, ignored);
  std::ofstream(copy, std::ios::app) << "\n[ports]\n" << port << "=" << job << "\n";
  const CommandRun run = Stamp(copy, "--port " + port + " print " + Quote(page) + " " + options);
  if (run.status != 0) {
    error = run.err;
    return std::nullopt;
  }
  return ReadFile(job);
}

// ---- ipptool ----

Submitted PrintJob(const TempDir& dir, const std::string& uri, const std::string& file,
                   const std::string& format, const std::string& jobName,
                   const std::vector<std::string>& attributes) {
  const std::string test = dir.Path("print-job-" + std::to_string(++counter) + ".test");
  std::ofstream out(test);
  out << "{\nOPERATION Print-Job\nGROUP operation-attributes-tag\n"
         "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
         "ATTR uri printer-uri $uri\nATTR name requesting-user-name stamp-test\n"
      << "ATTR name job-name \"" << jobName << "\"\nATTR mimeMediaType document-format " << format << "\n";
  if (!attributes.empty()) out << "GROUP job-attributes-tag\n";
  for (const std::string& a : attributes) out << "ATTR " << a << "\n";
  out << "FILE $filename\nSTATUS successful-ok\nDISPLAY job-id\n}\n";
  out.close();
  const CommandRun run = RunCommand("ipptool -t -f " + Quote(file) + " " + Quote(uri) + " " + Quote(test));
  Submitted s;
  s.output = run.out + run.err;
  std::smatch m;
  // An attribute ignored or substituted is a failure too: ipptool then answers non-zero.
  if (run.status == 0 && std::regex_search(s.output, m, std::regex("job-id \\(integer\\) = ([0-9]+)")))
    s.jobId = std::stoi(m[1]);
  return s;
}

JobState WaitForJob(const TempDir& dir, const std::string& uri, int jobId,
                    std::chrono::milliseconds timeout) {
  const std::string test = dir.Path("get-job-" + std::to_string(jobId) + ".test");
  std::ofstream(test) << "{\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n"
                         "ATTR charset attributes-charset utf-8\n"
                         "ATTR naturalLanguage attributes-natural-language en\n"
                         "ATTR uri printer-uri $uri\nATTR integer job-id "
                      << jobId
                      << "\nATTR name requesting-user-name stamp-test\nSTATUS successful-ok\n"
                         "DISPLAY job-state\nDISPLAY job-state-message\nDISPLAY job-state-reasons\n}\n";
  const auto end = std::chrono::steady_clock::now() + timeout;
  JobState state;
  while (std::chrono::steady_clock::now() < end) {
    const CommandRun run = RunCommand("ipptool -t " + Quote(uri) + " " + Quote(test));
    std::smatch m;
    state = {};
    if (std::regex_search(run.out, m, std::regex("job-state \\(enum\\) = ([a-z-]+)"))) state.state = m[1];
    if (std::regex_search(run.out, m, std::regex("job-state-message \\(textWithoutLanguage\\) = ([^\n]*)")))
      state.message = m[1];
    if (std::regex_search(run.out, m, std::regex("job-state-reasons \\([^)]*\\) = ([^\n]*)"))) state.reasons = m[1];
    if (state.state == "completed" || state.state == "aborted" || state.state == "canceled") return state;
    ::usleep(50000);
  }
  return state;
}

bool Answers(const TempDir& dir, const std::string& uri) {
  const std::string test = dir.Path("get-printer.test");
  std::ofstream(test) << "{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\n"
                         "ATTR charset attributes-charset utf-8\n"
                         "ATTR naturalLanguage attributes-natural-language en\n"
                         "ATTR uri printer-uri $uri\nSTATUS successful-ok\n}\n";
  return RunCommand("ipptool -t " + Quote(uri) + " " + Quote(test)).status == 0;
}

}  // namespace stamp::printer_app::test
