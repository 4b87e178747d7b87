// The host side of the print spooler: what the host program (and tests) set up around the job
// calls of host/spool.h. The driver never includes this header.
//
// Ports: "FILE:" writes to the file chosen with SetFileOutput ("-" is standard output). A port
// listed in the profile's [ports] section maps to a device path or to socket://HOST:PORT (raw
// TCP). Any other port name holding a '/', a trailing ':' dropped, is a file path; the rest are
// refused. File jobs are written under
// ".NAME.partial-PID" in the target's folder and renamed onto the target at CloseJob, so a deleted,
// failed or killed job never leaves a partial file under the target name; a target that is a
// device, FIFO or socket is written in place, and a symbolic link is followed. A file job, and
// standard output or a FIFO when that is a file or a pipe, is written by a thread of its own, fed
// with buffers of 2 MiB, at most 4 a job (8 MiB); an error of that thread (no space left, an I/O
// error, a pipe's reader gone with SIGPIPE ignored) fails the job at its next call, or at CloseJob.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

namespace spool {
struct Destination;
}

// A file the program writes as a whole, as a file job is written: the bytes go to fd() and reach
// the path named at Open only at Commit. A regular file (or a new name) is written beside the
// target and renamed onto it; a device, FIFO or socket is written in place; a symbolic link is
// followed. Discard, the destructor or SIGINT/SIGTERM leave the target as it was.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Each false with the reason in reason ("folder '/x' does not exist", "Permission denied").
  bool Open(const std::string& path, std::string& reason);
  int fd() const;   // -1 when none is open
  bool Commit(std::string& reason);
  void Discard();

 private:
  std::unique_ptr<spool::Destination> dest_;
};

// The file port "FILE:" writes to; "-" is standard output. Empty: FILE: cannot be opened.
void SetFileOutput(const std::string& path);

// The first error since the last call (a destination that could not be opened or written), as a
// clear sentence naming the path or host and the reason; empty when there was none. Clears it.
std::string TakeSpoolError();

// Marks the jobs printed on device context hdc as cancelled by the user: QueryAbort(hdc, 0) then
// answers 0 until ClearCancel(hdc).
void CancelJob(int16_t hdc);
void ClearCancel(int16_t hdc);

// Seconds a connection to a socket:// port may take before the job fails.
constexpr int kConnectTimeoutSeconds = 10;
// Seconds a socket:// peer may go without taking a byte (or, at the end of the job, without
// acknowledging it and closing) before the job fails: profile section [spooler], key SendTimeout.
// The default leaves room for an engraver that stops reading while it works.
constexpr const char* kSpoolerSection = "spooler";
constexpr const char* kSendTimeoutKey = "SendTimeout";
constexpr int kDefaultSendTimeoutSeconds = 60;
// Bytes a job without a write thread (a character device, a socket) gathers before they go to
// the destination.
constexpr uint32_t kSpoolBufferBytes = 256 * 1024;

// "FILE:" and the ports of the profile's [ports] section, ", " between them.
std::string KnownPorts();
// Whether a job could be opened on the port (FILE: with fileOutput): false with the sentence that
// OpenJob would leave, before any drawing is done.
bool CheckPort(const std::string& port, const std::string& fileOutput, std::string& error);

// ---- Test hooks ----
// While recording is on, the bytes of every WriteSpool call to an open job are kept, one entry a
// call, so that tests can check write boundaries as well as bytes.
void RecordSpoolWrites(bool on);
// The writes recorded since recording was switched on or last taken; clears them.
std::vector<std::string> TakeSpoolWrites();
// Jobs open now (to check that every job was closed or deleted).
int OpenJobCount();
// The next job to start a write thread fails as a full or broken disk would: once bytes of it
// are written, the thread's next write fails with error (ENOSPC, EIO).
void FailNextFileJobAfter(uint64_t bytes, int error);

}  // namespace host
