/*
 * Runs the programs under test as child processes and plays the device they print to. PrinterApp
 * forks the server and waits until its port accepts; PrintJob and WaitForJob then write ipptool
 * scripts into the test's folder and read job id and state out of the tool's text output. Listener
 * collects on its own thread what arrives at the loopback socket, one string per connection, and
 * Next hands the strings out in order of closing. A Listener has to exist before the PrinterApp,
 * whose arguments carry its port. StampPrintWithPortSettings gets the bytes to compare with from
 * the command-line program.
 */
#include "printer_app/printer_app_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/loopback_peer.h"

namespace stamp::printer_app::test {

namespace {

std::string PrinterAppPath() { return std::string(STAMP_BINARY_DIR) + "/src/printer_app/stamp-printer-app"; }

// STAMP_BIN, when set, replaces the stamp program of the build tree; PrinterAppPath has no such
// override.
std::string StampPath() {
  const char* bin = std::getenv("STAMP_BIN");
  return bin != nullptr ? bin : std::string(STAMP_BINARY_DIR) + "/src/app/stamp";
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A completed connect shows that something listens on the port. The connection is closed again
// without sending a byte.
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

// Names of the files a test makes; the tests print from several threads at once.
std::atomic<int> counter{0};

}  // namespace

bool HaveProgram(const std::string& name) {
  // A name with a slash is a path and is tested as it stands, without a search, as a shell would
  // do.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  // Empty entries of the path, as in "/bin::/usr/bin", are skipped rather than read as the current
  // folder.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  for (const char* dir : {"/usr/sbin", "/sbin"})
    if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
  // reads back which. The socket never listens or connects, so closing it leaves no connection
  // state behind on the port.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CommandRun RunCommand(const std::string& command) {
  // mkstemp writes the chosen name over the X's, so these have to be writable arrays. Only the
  // names are needed afterwards, since the shell opens the files itself.
  char outName[] = "/tmp/stamp-test-out-XXXXXX";
  char errName[] = "/tmp/stamp-test-err-XXXXXX";
  ::close(::mkstemp(outName));
  ::close(::mkstemp(errName));
  // The redirections follow the command text, so in a command joined with ";" or "|" standard
  // output and error are taken from the last part only.
  const int status = std::system((command + " >" + outName + " 2>" + errName).c_str());
  // The status is the shell's exit code, 127 for a program not found, or -1 when it did not exit
  // normally. Both files are read here, before they are unlinked.
  CommandRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outName), ReadFile(errName)};
  ::unlink(outName);
  ::unlink(errName);
  return run;
}

// A PDF of one 60 x 30 mm page: a hairline frame and a filled bar, written out with its
// cross-reference table so that any reader takes it.
std::string SmallPdf() {
  const std::string content = "0 w 3 3 164 79 re S 20 30 130 20 re f\n";
  // Object numbers are the position plus one, so the references 2 0 R, 3 0 R and 4 0 R hold only
  // in this order. The MediaBox is in points: 60 mm / 25.4 * 72 = 170.079. Length counts the
  // content with its final newline, 38 bytes.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 170.079 85.039] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number; the first is 9,
    // the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // One more than the objects, because entry 0 is the head of the free list: five entries for four
  // objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, which is why a space stands before the
    // newline: 10 + 1 + 5 + 1 + 1 + 2.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A 16 x 16 grey baseline JPEG (a black triangle), as a camera or scanner would write one.
std::string SmallJpeg() {
  static const char kJpeg[] =
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00\xFF\xDB\x00\x43"
    "\x00\x10\x0B\x0C\x0E\x0C\x0A\x10\x0E\x0D\x0E\x12\x11\x10\x13\x18\x28\x1A\x18\x16\x16\x18\x31\x23"
    "\x25\x1D\x28\x3A\x33\x3D\x3C\x39\x33\x38\x37\x40\x48\x5C\x4E\x40\x44\x57\x45\x37\x38\x50\x6D\x51"
    "\x57\x5F\x62\x67\x68\x67\x3E\x4D\x71\x79\x70\x64\x78\x5C\x65\x67\x63\xFF\xC0\x00\x0B\x08\x00\x10"
    "\x00\x10\x01\x01\x11\x00\xFF\xC4\x00\x1F\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\xFF\xC4\x00\xB5\x10\x00\x02\x01\x03"
    "\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D\x01\x02\x03\x00\x04\x11\x05\x12\x21\x31\x41\x06"
    "\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xA1\x08\x23\x42\xB1\xC1\x15\x52\xD1\xF0\x24\x33\x62\x72"
    "\x82\x09\x0A\x16\x17\x18\x19\x1A\x25\x26\x27\x28\x29\x2A\x34\x35\x36\x37\x38\x39\x3A\x43\x44\x45"
    "\x46\x47\x48\x49\x4A\x53\x54\x55\x56\x57\x58\x59\x5A\x63\x64\x65\x66\x67\x68\x69\x6A\x73\x74\x75"
    "\x76\x77\x78\x79\x7A\x83\x84\x85\x86\x87\x88\x89\x8A\x92\x93\x94\x95\x96\x97\x98\x99\x9A\xA2\xA3"
    "\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9"
    "\xCA\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xF1\xF2\xF3\xF4"
    "\xF5\xF6\xF7\xF8\xF9\xFA\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xF4\x0A\xCB\xD2\xB5\xDB\x5D\x5E"
    "\xFA\xF6\xDE\xCC\xF9\x91\xDA\x6C\x06\x60\x7E\x57\x27\x76\x71\xEC\x36\xF5\xEF\xF4\xE4\x9E\x20\xD3"
    "\x2E\xB5\x7B\x13\x69\x6F\x7F\xF6\x38\xDF\x22\x52\x22\xDC\xCE\x3F\xBB\x9C\x8C\x0F\x5F\x5F\xA6\x73"
    "\x4F\xC2\xBE\x18\xFF\x00\x84\x73\xED\x5F\xE9\x9F\x69\xFB\x46\xCF\xF9\x65\xB3\x6E\xDD\xDE\xE7\x3F"
    "\x7A\xBF\xFF\xD9";
  // The data holds zero bytes, so the length is given explicitly; the 1 taken off is the literal's
  // own terminator.
  return std::string(kJpeg, sizeof kJpeg - 1);
}

// ---- Listener ----

Listener::Listener() {
  const stamp::test::LoopbackSocket s = stamp::test::ListenOnLoopback(8, 0, true);
  fd_ = s.fd;
  port_ = s.port;
  // Started last, because Serve uses fd_ at once.
  thread_ = std::thread([this] { Serve(); });
}

Listener::~Listener() {
  {
    // The lock is released before the join: Serve needs it to see stop_, and holding it would
    // deadlock. The socket is closed only after the thread that polls it has ended.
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
    // The 50 ms limit brings the loop back to the stop_ check even when nobody connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      pollfd c{client, POLLIN, 0};
      // A client that is silent but still connected is waited for without limit; only stop_ ends
      // the wait.
      if (::poll(&c, 1, 50) <= 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stop_) break;
        continue;
      }
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      // End of stream and a read error both end the connection, and the bytes received so far are
      // kept.
      if (n <= 0) break;
      bytes.append(buffer, size_t(n));
    }
    ::close(client);
    std::lock_guard<std::mutex> hold(mutex_);
    // A connection that closed without sending is queued too, as an empty string. The tests of
    // failed jobs depend on telling that from no connection at all.
    received_.push_back(std::move(bytes));
    closed_.notify_all();
  }
}

std::optional<std::string> Listener::Next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The condition is tested before waiting, so a connection that closed before the call is
  // returned at once.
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
  // Only the path is formed here; the test writes the profile itself before constructing this
  // object.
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
  // The child's argument pointers refer to the strings in args, which stay alive until execv
  // replaces the process. If execv fails, _exit leaves without running the test program's exit
  // handlers or flushing its copied buffers.
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Up to 200 tries 25 ms apart, about 5 seconds. A child that exits early is reaped and pid_ set
  // to -1, so that Stop signals no process that later gets the same id; ready_ then stays false.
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
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // About 10 seconds for an orderly end, then SIGKILL. A killed process gives -1, as does one
  // ended by a signal.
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
  // The arguments reach the shell unquoted so that they can hold several options; the caller
  // quotes any path in them.
  return RunCommand(StampPath() + " --profile " + Quote(profile) + " " + arguments);
}

std::optional<std::string> StampPrintWithPortSettings(const TempDir& dir, const std::string& profile,
                                                      const std::string& port, const std::string& page,
                                                      const std::string& options, std::string& error) {
  const std::string n = std::to_string(++counter);
  // The port is redirected in a copy because the running server uses the original profile.
  const std::string copy = dir.Path("expected-" + n + ".ini");
  const std::string job = dir.Path("expected-" + n + ".job");
  std::error_code ignored;
  std::filesystem::copy_file(profile, copy, std::filesystem::copy_options::overwrite_existing, ignored);
  // The temporary stream is closed at the end of this statement, so the section is on disk before
  // the command reads it.
  std::ofstream(copy, std::ios::app) << "\n[ports]\n" << port << "=" << job << "\n";
  const CommandRun run = Stamp(copy, "--port " + port + " print " + Quote(page) + " " + options);
  if (run.status != 0) {
    // Set only on failure; on success the caller's string is left alone.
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
  // The group line is written only when attributes follow. "integer stamp-fence-margin 200"
  // becomes "ATTR integer stamp-fence-margin 200"; ipptool fills in $uri and $filename from its
  // command line.
  if (!attributes.empty()) out << "GROUP job-attributes-tag\n";
  for (const std::string& a : attributes) out << "ATTR " << a << "\n";
  out << "FILE $filename\nSTATUS successful-ok\nDISPLAY job-id\n}\n";
  // Flushes the script before ipptool opens it.
  out.close();
  const CommandRun run = RunCommand("ipptool -t -f " + Quote(file) + " " + Quote(uri) + " " + Quote(test));
  Submitted s;
  s.output = run.out + run.err;
  // The match refers into s.output, so that string must stay unchanged until the id is read.
  // Without a match jobId remains 0, which callers take as refused.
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
  // The steady clock keeps the limit independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + timeout;
  JobState state;
  while (std::chrono::steady_clock::now() < end) {
    const CommandRun run = RunCommand("ipptool -t " + Quote(uri) + " " + Quote(test));
    std::smatch m;
    // Cleared on each round, so a message from an earlier answer cannot be paired with a newer
    // state.
    state = {};
    if (std::regex_search(run.out, m, std::regex("job-state \\(enum\\) = ([a-z-]+)"))) state.state = m[1];
    if (std::regex_search(run.out, m, std::regex("job-state-message \\(textWithoutLanguage\\) = ([^\n]*)")))
      state.message = m[1];
    if (std::regex_search(run.out, m, std::regex("job-state-reasons \\([^)]*\\) = ([^\n]*)"))) state.reasons = m[1];
    // Other states, such as processing, are polled again. When time runs out the last answer is
    // returned, so the caller has to check the state.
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
  // ipptool exits with 0 only when the answer met the script's STATUS line, so a refused
  // connection counts as no answer.
  return RunCommand("ipptool -t " + Quote(uri) + " " + Quote(test)).status == 0;
}

}  // namespace stamp::printer_app::test
