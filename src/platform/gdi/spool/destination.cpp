// Opening, writing and ending a job's destination. Writes go out whole and in order: a short
// write is continued, an interrupted one retried; any other failure ends the job.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/gdi/spool/destination.h"
#include "host/kernel.h"
#include "platform/gdi/spool/writeback.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/temp_file.h"

namespace host::spool {

namespace {

std::string Describe(const Target& target) {
  switch (target.kind) {
    case Target::Kind::kSocket: return target.host + ":" + target.port;
    case Target::Kind::kStandardOutput: return "standard output";
    default: return "'" + target.path + "'";
  }
}

int SendTimeoutSeconds() {
  constexpr int kMost = 24 * 3600;
  const int seconds = ProfileReadInt(kSpoolerSection, kSendTimeoutKey, kDefaultSendTimeoutSeconds);
  if (seconds < 1) return kDefaultSendTimeoutSeconds;
  return seconds > kMost ? kMost : seconds;
}

// A file job, and standard output or a FIFO that is a file or a pipe, get a thread that writes
// them (measured: the job no longer waits for the disk or for the reader of the pipe). A character
// device stays on the caller's thread: the null device takes the bytes at once, and a copy into
// the thread's buffers would only add to the job. A socket has its own send timeout, so it stays
// too. Without a thread (none could be started, or no memory for its first buffer) the job is
// written on the caller's thread.
void StartWriteThread(Destination& dest) {
  struct stat info;
  if (dest.stream || ::fstat(dest.fd, &info) != 0) return;
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return;
  // A file job: writeback by windows (the file is written from its start and synced at the end),
  // and the file it is to replace, if there is one, leaves the cache while the job is made.
  const bool fileJob = !dest.tempPath.empty();
  const int replaced =
      fileJob ? ::open(dest.finalPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC) : -1;
  try {
    dest.writer = std::make_unique<WriteThread>(dest.fd, "cannot write the job to " + Describe(dest.target),
                                                fileJob, replaced);
  } catch (const std::exception&) {   // std::system_error, std::bad_alloc
    dest.writer.reset();
  }
}

void CloseFd(Destination& dest) {
  if (dest.fd >= 0 && dest.ownsFd) ::close(dest.fd);
  dest.fd = -1;
}

}  // namespace

bool OpenDestination(const Target& target, Destination& dest, std::string& error) {
  dest = Destination{};
  dest.target = target;
  switch (target.kind) {
    case Target::Kind::kStandardOutput:
      dest.fd = STDOUT_FILENO;
      dest.ownsFd = false;
      StartWriteThread(dest);
      return true;
    case Target::Kind::kSocket: {
      dest.stream = true;
      dest.sendTimeoutSeconds = SendTimeoutSeconds();
      if (!ConnectSocket(target.host, target.port, kConnectTimeoutSeconds, dest.fd, error))
        return false;
      // Each send waits at most this long for room; a send that took some bytes starts it again.
      timeval limit{dest.sendTimeoutSeconds, 0};
      ::setsockopt(dest.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      return true;
    }
    case Target::Kind::kDevice:   // a mapped device path: written in place unless a regular file
    case Target::Kind::kFile:
      if (!OpenFileJob(target.path, dest, error)) return false;
      StartWriteThread(dest);
      return true;
  }
  return false;
}

bool WriteDestination(Destination& dest, const uint8_t* bytes, size_t length, std::string& error) {
  const bool socket = dest.stream;
  while (length > 0) {
    // MSG_NOSIGNAL: a peer that went away fails the job instead of killing the program.
    ssize_t n = socket ? ::send(dest.fd, bytes, length, MSG_NOSIGNAL) : ::write(dest.fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (socket && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        error = "cannot send the job to " + Describe(dest.target) + ": it took no byte for " +
                std::to_string(dest.sendTimeoutSeconds) + " s";
      } else if (socket && (errno == EPIPE || errno == ECONNRESET)) {
        error = "cannot send the job to " + Describe(dest.target) +
                ": the connection was closed before the whole job was taken";
      } else {
        error = "cannot write the job to " + Describe(dest.target) + ": " + std::strerror(errno);
      }
      return false;
    }
    bytes += n;
    length -= size_t(n);
    // A file job's bytes start for the disk as they come (writeback.h).
    if (!dest.tempPath.empty()) WriteBehind(dest.fd, size_t(n));
  }
  return true;
}

bool FinishDestination(Destination& dest, std::string& error) {
  if (dest.writer != nullptr) {
    const bool written = dest.writer->Drain(error);
    dest.writer.reset();
    if (!written) {
      DiscardDestination(dest);
      return false;
    }
  }
  switch (dest.target.kind) {
    case Target::Kind::kStandardOutput:
      dest.fd = -1;
      return true;
    case Target::Kind::kSocket: {
      const bool ok = FinishSocket(dest, error);
      CloseFd(dest);
      return ok;
    }
    default:
      return FinishFileJob(dest, error);
  }
}

void DiscardDestination(Destination& dest) {
  dest.writer.reset();   // before its file is closed
  CloseFd(dest);
  if (!dest.tempPath.empty()) {
    ::unlink(dest.tempPath.c_str());
    dest.tempPath.clear();
  }
  tempfile::ReleaseOnSignal(dest.signalSlot);
  dest.signalSlot = -1;
}

}  // namespace host::spool
