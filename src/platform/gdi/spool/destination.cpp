// Opening, writing and ending a job's destination. Writes go out whole and in order: a short
// write is continued, an interrupted one retried; any other failure ends the job.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gdi/spool/destination.h"
#include "platform/gdi/spool/writeback.h"
#include "platform/gdi/spool/spooler.h"

namespace host::spool {

namespace {

std::string Describe(const Target& target) {
  switch (target.kind) {
    case Target::Kind::kSocket: return target.host + ":" + target.port;
    case Target::Kind::kStandardOutput: return "standard output";
    default: return "'" + target.path + "'";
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
      return true;
    case Target::Kind::kSocket:
      return ConnectSocket(target.host, target.port, kConnectTimeoutSeconds, dest.fd, error);
    case Target::Kind::kDevice: {
      // A mapped path that is a device (or a pipe) is written in place; one that is a plain file,
      // or none yet, is a file job like any other.
      struct stat info;
      if (::stat(target.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
          !S_ISDIR(info.st_mode)) {
        dest.fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (dest.fd < 0) {
          error = "cannot open device '" + target.path + "': " + std::strerror(errno);
          return false;
        }
        return true;
      }
      return OpenFileJob(target.path, dest, error);
    }
    case Target::Kind::kFile:
      return OpenFileJob(target.path, dest, error);
  }
  return false;
}

bool WriteDestination(Destination& dest, const uint8_t* bytes, size_t length, std::string& error) {
  const bool socket = dest.target.kind == Target::Kind::kSocket;
  while (length > 0) {
    // MSG_NOSIGNAL: a peer that went away fails the job instead of killing the program.
    ssize_t n = socket ? ::send(dest.fd, bytes, length, MSG_NOSIGNAL) : ::write(dest.fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot write the job to " + Describe(dest.target) + ": " + std::strerror(errno);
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
  switch (dest.target.kind) {
    case Target::Kind::kStandardOutput:
      dest.fd = -1;
      return true;
    case Target::Kind::kSocket:
      ::shutdown(dest.fd, SHUT_WR);
      CloseFd(dest);
      return true;
    default:
      break;
  }
  if (dest.tempPath.empty()) {   // a device written in place
    bool ok = ::close(dest.fd) == 0;
    if (!ok) error = "cannot write the job to " + Describe(dest.target) + ": " + std::strerror(errno);
    dest.fd = -1;
    return ok;
  }
  // The bytes reach the disk before the name does, so the target is the old file or the whole job.
  if (::fsync(dest.fd) != 0 || ::close(dest.fd) != 0) {
    error = "cannot write the job to " + Describe(dest.target) + ": " + std::strerror(errno);
    dest.fd = -1;
    DiscardDestination(dest);
    return false;
  }
  dest.fd = -1;
  if (::rename(dest.tempPath.c_str(), dest.target.path.c_str()) != 0) {
    error = "cannot write the job to " + Describe(dest.target) + ": " + std::strerror(errno);
    DiscardDestination(dest);
    return false;
  }
  dest.tempPath.clear();
  // Make the rename itself durable; a folder that cannot be synced is no error of the job.
  const std::string& path = dest.target.path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void DiscardDestination(Destination& dest) {
  CloseFd(dest);
  if (!dest.tempPath.empty()) {
    ::unlink(dest.tempPath.c_str());
    dest.tempPath.clear();
  }
}

}  // namespace host::spool
