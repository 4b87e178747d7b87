// The printer application under test: started on a free loopback port with a temporary state
// folder and profile, its engravers' devices socket listeners of the test on loopback; jobs
// submitted and followed with ipptool, as any IPP client would.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/temp_dir.h"

namespace stamp::printer_app::test {

using jobs::test::TempDir;

// True when the program is on $PATH (or is an absolute path that can be run).
bool HaveProgram(const std::string& name);
// A loopback TCP port nothing listens on right now.
int FreeLoopbackPort();

struct CommandRun {
  int status = -1;
  std::string out, err;
};
// Runs a shell command, capturing standard output and standard error.
CommandRun RunCommand(const std::string& command);
std::string ReadFile(const std::string& path);

// Small real documents: a PDF of one 60 x 30 mm page (a hairline frame and a filled bar) and a
// 16 x 16 grey JPEG.
std::string SmallPdf();
std::string SmallJpeg();

// An engraver's raw socket on loopback: takes connections one after another and keeps the bytes
// of each one that has closed.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  // The bytes of the next connection to close; none when none closed within the timeout.
  std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void Serve();
  int fd_ = -1;
  int port_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable closed_;
  std::deque<std::string> received_;
  std::thread thread_;
};

// The stamp-printer-app program of this build, with engravers NAME -> socket port.
class PrinterApp {
 public:
  PrinterApp(const TempDir& dir, const std::map<std::string, int>& engravers,
             const std::vector<std::string>& extraArguments = {});
  ~PrinterApp();
  PrinterApp(const PrinterApp&) = delete;
  PrinterApp& operator=(const PrinterApp&) = delete;
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string Uri(const std::string& printer) const;
  const std::string& profile() const { return profile_; }
  std::string Log() const { return ReadFile(log_); }
  // Ends it with SIGTERM as a service manager would; its exit status.
  int Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::string profile_, log_;
};

// The stamp command of this build on the same profile: "stamp --profile P ARGS".
CommandRun Stamp(const std::string& profile, const std::string& arguments);

// What stamp print makes of a page with the settings of port `port` of the profile: printed
// through a copy of the profile whose [ports] section sends that port to a file.
std::optional<std::string> StampPrintWithPortSettings(const TempDir& dir, const std::string& profile,
                                                      const std::string& port, const std::string& page,
                                                      const std::string& options, std::string& error);

// ipptool's side.
struct Submitted {
  int jobId = 0;
  std::string output;   // ipptool's output, for failure messages
};
// Print-Job of `file` with the given job attribute lines ("integer stamp-fence-margin 200").
Submitted PrintJob(const TempDir& dir, const std::string& uri, const std::string& file,
                   const std::string& format, const std::string& jobName,
                   const std::vector<std::string>& attributes = {});
struct JobState {
  std::string state;     // pending, processing, completed, aborted, canceled; empty: unknown
  std::string message;   // job-state-message
  std::string reasons;
};
// Follows the job until it ends (or the timeout).
JobState WaitForJob(const TempDir& dir, const std::string& uri, int jobId,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Get-Printer-Attributes answered successful-ok.
bool Answers(const TempDir& dir, const std::string& uri);

}  // namespace stamp::printer_app::test
