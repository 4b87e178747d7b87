// The write thread of a job (write_thread.h). One mutex guards the handed pieces, the free
// buffers and the error; the caller takes it once a buffer (every 2 MiB), the thread once a
// buffer too, and neither holds it across a system call.
#include "platform/gdi/spool/write_thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/gdi/spool/spooler.h"
#include "platform/gdi/spool/writeback.h"

namespace host {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// The failure the next write thread made is to simulate (FailNextFileJobAfter).
std::atomic<uint64_t> gFailAfter{kNever};
std::atomic<int> gFailError{0};

}  // namespace

void FailNextFileJobAfter(uint64_t bytes, int error) {
  gFailError.store(error, std::memory_order_relaxed);
  gFailAfter.store(bytes, std::memory_order_release);
}

}  // namespace host

namespace host::spool {

WriteThread::WriteThread(int fd, std::string what, bool writeBehind, int replaced)
    : fd_(fd),
      what_(std::move(what)),
      writeBehind_(writeBehind),
      replaced_(replaced),
      failAfter_(gFailAfter.exchange(kNever, std::memory_order_acq_rel)),
      failError_(gFailError.load(std::memory_order_relaxed)) {
  // The thread takes none of the signals sent to the program: SIGINT, SIGTERM and SIGHUP are
  // handled (the job's temporary removed) on the program's own threads, as without it. Those its
  // own writes raise act as they would on the caller's thread: SIGPIPE for a reader that went away,
  // SIGXFSZ for the file size limit.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGPIPE, SIGXFSZ})
    sigdelset(&blocked, sig);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    buffers_.reserve(size_t(kWriteThreadBuffers));
    free_.reserve(size_t(kWriteThreadBuffers));
    buffers_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[kWriteThreadBufferBytes]));
    current_ = buffers_.back().get();
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (replaced_ >= 0) ::close(replaced_);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WriteThread::~WriteThread() { Abandon(); }

bool WriteThread::Healthy(std::string& error) const {
  if (!failed_.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(mutex_);
  error = error_;
  return false;
}

bool WriteThread::Hand(size_t used, std::string& error) {
  std::unique_lock lock(mutex_);
  if (failed_.load(std::memory_order_relaxed)) {
    error = error_;
    return false;
  }
  if (used == 0) return true;
  pieces_[(firstPiece_ + pieceCount_++) % pieces_.size()] = {current_, used};
  current_ = nullptr;
  handed_.notify_one();
  if (free_.empty() && buffers_.size() < size_t(kWriteThreadBuffers)) {
    // Without the memory for another buffer the job goes on with those it has.
    std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[kWriteThreadBufferBytes]);
    if (made != nullptr) {
      current_ = made.get();
      buffers_.push_back(std::move(made));
      return true;
    }
  }
  freed_.wait(lock, [this] { return !free_.empty() || failed_.load(std::memory_order_relaxed); });
  if (failed_.load(std::memory_order_relaxed)) {
    error = error_;
    return false;
  }
  current_ = free_.back();
  free_.pop_back();
  return true;
}

bool WriteThread::Drain(std::string& error) {
  Stop(false);
  return Healthy(error);
}

void WriteThread::Abandon() { Stop(true); }

void WriteThread::Stop(bool abandon) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    abandoned_ = abandoned_ || abandon;
  }
  handed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WriteThread::Run() {
  if (replaced_ >= 0) {
    // Only a regular file's cached pages: the job's bytes are not yet written, so this overlaps
    // with the making of the first rows. Dirty pages are only started, never dropped.
    struct stat info;
    if (::fstat(replaced_, &info) == 0 && S_ISREG(info.st_mode))
      ::posix_fadvise(replaced_, 0, 0, POSIX_FADV_DONTNEED);
    ::close(replaced_);
    replaced_ = -1;
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return pieceCount_ > 0 || closing_; });
    if (pieceCount_ == 0 || abandoned_) return;
    const Piece piece = pieces_[firstPiece_];
    firstPiece_ = (firstPiece_ + 1) % pieces_.size();
    --pieceCount_;
    // After a failure the pieces still handed are dropped: their buffers only come back free.
    const bool write = !failed_.load(std::memory_order_relaxed);
    lock.unlock();
    std::string error;
    const bool ok = !write || WriteOut(piece.bytes, piece.length, error);
    lock.lock();
    if (!ok) {
      error_ = std::move(error);
      failed_.store(true, std::memory_order_release);
    }
    free_.push_back(piece.bytes);
    freed_.notify_one();
  }
}

bool WriteThread::WriteOut(const uint8_t* bytes, size_t length, std::string& error) {
  while (length > 0) {
    size_t n = length;
    ssize_t done;
    if (failAfter_ != kNever && written_ + n > failAfter_) n = size_t(failAfter_ - written_);
    if (n == 0) {
      errno = failError_;
      done = -1;
    } else {
      done = ::write(fd_, bytes, n);
    }
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = what_ + ": " + (done < 0 ? std::strerror(errno) : "the file took no byte");
      return false;
    }
    if (writeBehind_) WriteBehindSpan(fd_, written_, written_ + uint64_t(done));
    written_ += uint64_t(done);
    bytes += done;
    length -= size_t(done);
  }
  return true;
}

}  // namespace host::spool
