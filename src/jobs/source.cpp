// Job files as byte sources: plain read() calls into the reader's chunk buffer, so a job of
// hundreds of megabytes never sits in memory whole.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jobs/jobs.h"

namespace stamp::jobs {

FileSource::FileSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) error_ = std::string("cannot open: ") + std::strerror(errno);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::ptrdiff_t FileSource::Read(uint8_t* buffer, size_t capacity) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error_ = std::string("cannot read: ") + std::strerror(errno);
    return -1;
  }
}

std::string ReadError::Text() const {
  if (!offset) return message;
  return "offset " + std::to_string(*offset) + ": " + message;
}

}  // namespace stamp::jobs
