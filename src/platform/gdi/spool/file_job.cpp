// File jobs are written beside their target under a name of their own and renamed onto the
// target when the job closes:
//
//   /out/job.prn  <-  /out/.job.prn.partial-PID   (created O_EXCL, 0644; renamed at CloseJob)
//
// A deleted or failed job removes its temporary file, and so does SIGINT or SIGTERM; a killed
// process leaves it behind under a name that says what it is and whose it was, never a partial
// file under the target name, and the next job on the same target removes it once that process
// is gone.
//
// What the target is decides how it is written: a symbolic link is followed (its target is
// replaced and the link stays; a dangling link's target is created); a device, FIFO or socket is
// opened and written in place, never replaced by a regular file; only a regular file, or a name
// not yet taken, is written by temporary name and rename.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdlib.h>

#include "platform/gdi/spool/destination.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/temp_file.h"

namespace host::spool {

namespace {

constexpr int kNameAttempts = 100;   // jobs of this process open on the same target at once
constexpr int kLinkHops = 40;        // as the kernel allows when it resolves a path
constexpr char kTag[] = "partial";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a job on a path that does not exist writes: path with its symbolic links followed as
// far as they lead (a dangling link gives the path it points at). False on a loop of links.
bool FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char text[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), text, sizeof text - 1);
    if (n < 0) return true;
    text[n] = '\0';
    target = text[0] == '/' ? std::string(text) : FolderOf(target) + "/" + text;
  }
  errno = ELOOP;
  return false;
}

bool ConnectLocalSocket(const std::string& path, int& fd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int saved = errno;
    ::close(fd);
    fd = -1;
    errno = saved;
    return false;
  }
  return true;
}

// A device, FIFO or socket: opened as it is, written in place.
bool OpenInPlace(const std::string& target, const struct stat& info, Destination& dest,
                 std::string& reason) {
  bool ok;
  if (S_ISSOCK(info.st_mode)) {
    ok = ConnectLocalSocket(target, dest.fd);
    dest.stream = ok;
  } else {
    dest.fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ok = dest.fd >= 0;
  }
  if (!ok) {
    reason = std::strerror(errno);
    dest.fd = -1;
    return false;
  }
  return true;
}

bool OpenFileTarget(const std::string& path, Destination& dest, std::string& reason) {
  struct stat info;
  std::string target = path;
  if (::stat(path.c_str(), &info) == 0) {
    // It exists: the kernel follows the links, /proc/self/fd/N and /dev/stdout included.
    if (S_ISDIR(info.st_mode)) {
      reason = "it is a folder";
      return false;
    }
    if (!S_ISREG(info.st_mode)) return OpenInPlace(path, info, dest, reason);
    struct stat own;
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      char resolved[PATH_MAX];
      if (::realpath(path.c_str(), resolved) == nullptr) {
        reason = std::strerror(errno);
        return false;
      }
      target = resolved;
    }
  } else if (errno == ELOOP || !FollowLinks(path, target)) {
    reason = std::strerror(ELOOP);
    return false;
  }
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) {
    reason = "the name is a folder";
    return false;
  }
  if (::stat(folder.c_str(), &info) != 0) {
    reason = "folder '" + folder + "' " +
            (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    reason = "'" + folder + "' is not a folder";
    return false;
  }

  tempfile::RemoveStaleTemporaries(folder, base, kTag);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temp = tempfile::TemporaryPath(folder, base, kTag, attempt);
    // Registered before it exists, so that no moment leaves it behind a signal.
    const int slot = tempfile::RemoveOnSignal(temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dest.fd = fd;
      dest.tempPath = std::move(temp);
      dest.finalPath = target;
      dest.signalSlot = slot;
      return true;
    }
    const int saved = errno;
    tempfile::ReleaseOnSignal(slot);
    if (saved != EEXIST) {
      reason = std::strerror(saved);
      return false;
    }
  }
  reason = "too many files are being written to it at once";
  return false;
}

bool CommitFileTarget(Destination& dest, std::string& reason) {
  auto fail = [&](int err) {
    reason = std::strerror(err);
    if (dest.fd >= 0) ::close(dest.fd);
    dest.fd = -1;
    DiscardDestination(dest);
    return false;
  };
  if (dest.tempPath.empty()) {   // a device, FIFO or socket written in place
    const int fd = dest.fd;
    dest.fd = -1;
    if (::close(fd) != 0) return fail(errno);
    return true;
  }
  // The bytes reach the disk before the name does, so the target is the old file or the whole job.
  if (::fsync(dest.fd) != 0) return fail(errno);
  const int fd = dest.fd;
  dest.fd = -1;
  if (::close(fd) != 0) return fail(errno);
  if (::rename(dest.tempPath.c_str(), dest.finalPath.c_str()) != 0) return fail(errno);
  tempfile::ReleaseOnSignal(dest.signalSlot);
  dest.signalSlot = -1;
  dest.tempPath.clear();
  // Make the rename itself durable; a folder that cannot be synced is no error of the job.
  int dirFd = ::open(FolderOf(dest.finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace

bool OpenFileJob(const std::string& path, Destination& dest, std::string& error) {
  std::string reason;
  if (OpenFileTarget(path, dest, reason)) return true;
  error = "cannot write the job to '" + path + "': " + reason;
  return false;
}

bool FinishFileJob(Destination& dest, std::string& error) {
  std::string reason;
  if (CommitFileTarget(dest, reason)) return true;
  error = "cannot write the job to '" + dest.target.path + "': " + reason;
  return false;
}

}  // namespace host::spool

namespace host {

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string& reason) {
  Discard();
  auto dest = std::make_unique<spool::Destination>();
  dest->target.kind = spool::Target::Kind::kFile;
  dest->target.path = path;
  if (!spool::OpenFileTarget(path, *dest, reason)) return false;
  dest_ = std::move(dest);
  return true;
}

int OutputFile::fd() const { return dest_ ? dest_->fd : -1; }

bool OutputFile::Commit(std::string& reason) {
  if (!dest_) {
    reason = "no file is open";
    return false;
  }
  const bool ok = spool::CommitFileTarget(*dest_, reason);
  dest_.reset();
  return ok;
}

void OutputFile::Discard() {
  if (!dest_) return;
  spool::DiscardDestination(*dest_);
  dest_.reset();
}

}  // namespace host
