// File jobs are written beside their target under a name of their own and renamed onto the
// target when the job closes:
//
//   /out/job.prn  <-  /out/.job.prn.partial-PID   (created O_EXCL, 0644; renamed at CloseJob)
//
// A deleted or failed job removes its temporary file; a killed process leaves it behind under a
// name that says what it is, never a partial file under the target name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gdi/spool/destination.h"

namespace host::spool {

namespace {

constexpr int kNameAttempts = 100;   // jobs of this process open on the same target at once

}  // namespace

bool OpenFileJob(const std::string& path, Destination& dest, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    error = "cannot write the job to '" + path + "': the name is a folder";
    return false;
  }
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) {
    error = "cannot write the job to '" + path + "': folder '" + folder + "' " +
            (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = "cannot write the job to '" + path + "': '" + folder + "' is not a folder";
    return false;
  }
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot write the job to '" + path + "': it is a folder";
    return false;
  }

  const std::string stem = folder + "/." + base + ".partial-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temp = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dest.fd = fd;
      dest.tempPath = std::move(temp);
      return true;
    }
    if (errno != EEXIST) {
      error = "cannot write the job to '" + path + "': " + std::strerror(errno);
      return false;
    }
  }
  error = "cannot write the job to '" + path + "': too many jobs on it at once";
  return false;
}

}  // namespace host::spool
