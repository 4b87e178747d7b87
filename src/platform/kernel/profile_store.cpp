// Profile file I/O.
//
// Writers take flock(LOCK_EX) on a lock file beside the profile, not on the profile itself: the
// rename that publishes a new profile replaces its inode, so a lock held on the old inode would
// not keep the next writer out. The read-modify-write happens entirely under that lock. Readers
// take no lock: rename is atomic, so a reader sees a whole old or a whole new file.
//
// The tool runs as root in some setups (containers, CI), where access() says every file is
// writable; a file or folder whose mode bits grant no write permission at all is therefore taken
// as read-only too, so that a profile a person write-protected is not quietly replaced by rename.
#include "platform/kernel/profile_store.h"

#include "platform/kernel/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace host::profile {
namespace {

std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string Reason(int err) { return std::strerror(err); }

int64_t Ns(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int Close() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file at path into text. st receives its status when it was read.
ReadResult ReadWhole(const std::string& path, std::string& text, struct stat& st, std::string& error) {
  text.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    error = "cannot read profile " + Quote(path) + ": " + Reason(errno);
    return ReadResult::kFailed;
  }
  if (::fstat(fd.get(), &st) != 0) {
    error = "cannot read profile " + Quote(path) + ": " + Reason(errno);
    return ReadResult::kFailed;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "cannot read profile " + Quote(path) + ": " + Reason(EISDIR);
    return ReadResult::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read profile " + Quote(path) + ": not a regular file";
    return ReadResult::kFailed;
  }
  if (uint64_t(st.st_size) > kMaxProfileBytes) {
    error = "cannot read profile " + Quote(path) + ": larger than " +
            std::to_string(kMaxProfileBytes) + " bytes";
    return ReadResult::kFailed;
  }
  text.resize(size_t(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(text.size() + 4096);   // the file grew while read
    ssize_t n = ::read(fd.get(), &text[got], text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read profile " + Quote(path) + ": " + Reason(errno);
      text.clear();
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    got += size_t(n);
    if (got > kMaxProfileBytes) {
      error = "cannot read profile " + Quote(path) + ": larger than " +
              std::to_string(kMaxProfileBytes) + " bytes";
      text.clear();
      return ReadResult::kFailed;
    }
  }
  text.resize(got);
  return ReadResult::kRead;
}

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The file a write replaces: the target of a symbolic link, so that a linked profile stays a link.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Writes text to a temporary file beside target and renames it over target. Temporaries that
// writers killed before their rename left behind are removed first (the lock is held, so no live
// writer of this profile is at work; a live process's temporary is kept all the same).
bool Publish(const std::string& target, const std::string& text, mode_t mode, std::string& error) {
  constexpr int kAttempts = 100;
  constexpr char kTag[] = "tmp";
  std::string folder = FolderOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  tempfile::RemoveStaleTemporaries(folder, base, kTag);
  std::string temp;
  int slot = -1;
  Fd fd;
  for (int attempt = 0; attempt < kAttempts && fd.get() < 0; ++attempt) {
    temp = tempfile::TemporaryPath(folder, base, kTag, attempt);
    slot = tempfile::RemoveOnSignal(temp);
    fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() >= 0) break;
    const int err = errno;
    tempfile::ReleaseOnSignal(slot);
    if (err != EEXIST) {
      error = "cannot write profile " + Quote(target) + ": " + Reason(err);
      return false;
    }
  }
  if (fd.get() < 0) {
    error = "cannot write profile " + Quote(target) + ": " + Reason(EEXIST);
    return false;
  }
  auto fail = [&](int err) {
    fd.Close();
    ::unlink(temp.c_str());
    tempfile::ReleaseOnSignal(slot);
    error = "cannot write profile " + Quote(target) + ": " + Reason(err);
    return false;
  };
  if (!WriteAll(fd.get(), text)) return fail(errno ? errno : EIO);
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.Close() != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  tempfile::ReleaseOnSignal(slot);
  // The rename itself is made durable by flushing the folder; a failure here loses nothing that
  // a reader could see, so it is not reported.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}

}  // namespace

bool LoadProfile(const std::string& path, ReadCache& cache, const Document*& doc, std::string& error) {
  struct stat st;
  if (cache.valid && cache.path == path && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      uint64_t(st.st_dev) == cache.device && uint64_t(st.st_ino) == cache.inode &&
      uint64_t(st.st_size) == cache.size && Ns(st.st_mtim) == cache.mtimeNs &&
      Ns(st.st_ctim) == cache.ctimeNs) {
    doc = &cache.doc;
    return true;
  }
  cache.valid = false;
  cache.path = path;
  cache.doc = Document{};
  doc = &cache.doc;
  std::string text;
  switch (ReadWhole(path, text, st, error)) {
    case ReadResult::kMissing:
      return true;
    case ReadResult::kFailed:
      return false;
    case ReadResult::kRead:
      break;
  }
  cache.doc = Parse(text);
  cache.valid = true;
  cache.device = uint64_t(st.st_dev);
  cache.inode = uint64_t(st.st_ino);
  cache.size = uint64_t(st.st_size);
  cache.mtimeNs = Ns(st.st_mtim);
  cache.ctimeNs = Ns(st.st_ctim);
  return true;
}

bool BeginEdit(const std::string& path, EditSession& session, std::string& error) {
  EndEdit(session);
  session = EditSession{};
  if (path.empty()) {
    error = "no profile file chosen";
    return false;
  }
  std::string target = WriteTarget(path);
  std::string folder = FolderOf(target);

  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0) {
    error = "cannot write profile " + Quote(path) + ": folder " + Quote(folder) + ": " + Reason(errno);
    return false;
  }
  if (!S_ISDIR(folderStat.st_mode)) {
    error = "cannot write profile " + Quote(path) + ": " + Quote(folder) + " is not a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0 || HasNoWriteBit(folderStat)) {
    error = "cannot write profile " + Quote(path) + ": folder " + Quote(folder) + " is read-only";
    return false;
  }

  const size_t slash = target.rfind('/');
  std::string lockPath = tempfile::SiblingPath(
      folder, slash == std::string::npos ? target : target.substr(slash + 1), ".lock");
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0) {
    error = "cannot lock profile " + Quote(path) + ": " + Quote(lockPath) + ": " + Reason(errno);
    return false;
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = "cannot lock profile " + Quote(path) + ": " + Reason(errno);
    return false;
  }

  std::string text;
  struct stat st;
  mode_t mode = 0644;
  switch (ReadWhole(target, text, st, error)) {
    case ReadResult::kFailed:
      return false;   // never replace what could not be read
    case ReadResult::kMissing:
      break;
    case ReadResult::kRead:
      if (::access(target.c_str(), W_OK) != 0 || HasNoWriteBit(st)) {
        error = "cannot write profile " + Quote(path) + ": the file is read-only";
        return false;
      }
      mode = st.st_mode & 07777;
      break;
  }
  session.path = path;
  session.target = std::move(target);
  session.mode = mode;
  session.doc = Parse(text);
  session.lockFd = lock.Release();   // released by EndEdit
  return true;
}

bool CommitEdit(EditSession& session, std::string& error) {
  if (session.lockFd < 0) {
    error = "cannot write profile " + Quote(session.path) + ": it is not locked for writing";
    return false;
  }
  std::string out = Serialize(session.doc);
  if (out.size() > kMaxProfileBytes) {
    error = "cannot write profile " + Quote(session.path) + ": it would grow beyond " +
            std::to_string(kMaxProfileBytes) + " bytes";
    return false;
  }
  return Publish(session.target, out, mode_t(session.mode), error);
}

void EndEdit(EditSession& session) {
  if (session.lockFd >= 0) ::close(session.lockFd);   // closing releases the flock
  session.lockFd = -1;
}

bool EditProfile(const std::string& path, const std::function<bool(Document&)>& edit,
                 std::string& error) {
  EditSession session;
  if (!BeginEdit(path, session, error)) return false;
  bool ok = true;
  if (edit(session.doc)) ok = CommitEdit(session, error);   // else nothing to change
  EndEdit(session);
  return ok;
}

}  // namespace host::profile
