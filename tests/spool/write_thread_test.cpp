// Jobs written by their write thread (file jobs; standard output and FIFOs that are files or
// pipes): the bytes are the job's whatever the sizes of the writes and however many buffers the
// job fills, and a write that fails on that thread (a full disk, an I/O error, a pipe with no
// reader) fails the job: seen at the next call or at CloseJob, named in the error with the file
// and the reason, the target left as it was and no temporary left beside it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/gdi/spool/write_thread.h"
#include "spool/spool_files.h"
#include "support/temp_profile.h"
#include "support/test_device.h"

namespace {

using stamp::spool_test::Exists;
using stamp::spool_test::FolderEntries;
using stamp::spool_test::Pattern;

using host::spool::kWriteThreadBufferBytes;
using host::spool::kWriteThreadBuffers;
using stamp::test::ReadFileBytes;

constexpr size_t kB = kWriteThreadBufferBytes;

int OpenDescriptors() { return int(FolderEntries("/proc/self/fd").size()); }

// Writes data in pieces of the sizes given, in turn. Returns the index of the first write that was
// refused, or -1 when all were taken.
long WriteInPieces(int16_t job, const std::string& data, const std::vector<size_t>& sizes) {
  size_t at = 0;
  for (long i = 0; at < data.size(); ++i) {
    const size_t n = std::min(sizes[size_t(i) % sizes.size()], data.size() - at);
    if (host::WriteSpool(job, data.data() + at, uint32_t(n)) != int32_t(n)) return i;
    at += n;
  }
  return -1;
}

class WriteThreadJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    host::TakeSpoolError();
    target_ = profile_.dir() + "/out.prn";
    host::SetFileOutput(target_);
  }
  void TearDown() override {
    host::SetFileOutput("");
    host::FailNextFileJobAfter(UINT64_MAX, 0);
  }
  // Folder entries other than the profile's own file.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const std::string& n : FolderEntries(profile_.dir()))
      if (profile_.dir() + "/" + n != profile_.path()) names.push_back(n);
    return names;
  }
  stamp::test::TempProfile profile_;
  std::string target_;
};

struct BytesCase {
  const char* name;
  size_t bytes;
  std::vector<size_t> pieces;
};

// Job sizes on and around the buffers' edges and past all buffers at once (so buffers come back
// and are filled again), in writes of one byte to writes larger than a buffer.
TEST_F(WriteThreadJobs, TheFileHoldsEveryByteInOrder) {
  const size_t all = size_t(kWriteThreadBuffers) * kB;
  const BytesCase cases[] = {
      {"Empty", 0, {1}},
      {"OneByte", 1, {1}},
      {"OneBufferLessOne", kB - 1, {4093, 7}},
      {"OneBuffer", kB, {65536}},
      {"OneBufferAndOne", kB + 1, {65536}},
      {"RowsPastAllBuffers", 2 * all + 12345, {29016, 29016, 3, 29016, 1}},
      {"WritesLargerThanABuffer", 3 * kB + 99, {kB + 17, 5, 2 * kB - 1}},
      {"ManySmallWrites", kB + kB / 2, {1, 2, 3, 5, 8, 13, 2, 1}},
  };
  // Each job after the first replaces the one before it.
  unsigned seed = 1;
  const int descriptors = OpenDescriptors();
  std::string before;
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Pattern(c.bytes, seed++);
    const int16_t job = host::OpenJob("FILE:", "t", 0);
    ASSERT_GT(job, 0);
    EXPECT_EQ(WriteInPieces(job, data, c.pieces), -1);
    if (seed == 2) {
      EXPECT_FALSE(Exists(target_)) << "nothing under the target's name before CloseJob";
    } else {
      EXPECT_TRUE(ReadFileBytes(target_) == before) << "the job before stays whole until CloseJob";
    }
    ASSERT_EQ(host::CloseJob(job), 1);
    EXPECT_TRUE(ReadFileBytes(target_) == data);
    EXPECT_EQ(Others(), std::vector<std::string>{"out.prn"}) << "no temporary is left";
    EXPECT_EQ(host::TakeSpoolError(), "");
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the job left a file open";
    before = data;
  }
}

// When the failure shows: a job that fits its first buffer hands nothing on before CloseJob; a
// job past the failure by more than all buffers must be refused at a write (the caller waits for a
// buffer that comes back only after the failed write).
enum class SeenAt { kClose, kWrite, kEither };

struct FailureCase {
  const char* name;
  uint64_t failAfter;
  int error;
  size_t bytes;
  SeenAt seen;
};

TEST_F(WriteThreadJobs, AFailedWriteFailsTheJobAndLeavesTheTargetAsItWas) {
  const size_t all = size_t(kWriteThreadBuffers) * kB;
  const FailureCase cases[] = {
      {"FullAtOnceSmallJob", 0, ENOSPC, 5000, SeenAt::kClose},
      {"FullInTheFirstBufferSmallJob", 1000, ENOSPC, kB - 1, SeenAt::kClose},
      {"BrokenAfterTwoBuffers", 2 * kB, EIO, 3 * kB, SeenAt::kEither},
      {"FullPartWayLargeJob", kB + 4096, ENOSPC, kB + 4096 + all + 2 * kB, SeenAt::kWrite},
      {"BrokenAtOnceLargeJob", 0, EIO, all + 2 * kB, SeenAt::kWrite},
  };
  const std::vector<size_t> rows = {29016, 100, 29016, 7};
  unsigned seed = 20;
  for (const FailureCase& c : cases) {
    for (bool previous : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (previous ? ", over a previous job" : ", new name"));
      if (previous) std::ofstream(target_) << "previous job";
      else ::unlink(target_.c_str());
      host::FailNextFileJobAfter(c.failAfter, c.error);
      const int16_t job = host::OpenJob("FILE:", "t", 0);
      ASSERT_GT(job, 0);
      const long refused = WriteInPieces(job, Pattern(c.bytes, seed++), rows);
      if (c.seen == SeenAt::kClose) {
        EXPECT_EQ(refused, -1) << "every write fits the first buffer";
      } else if (c.seen == SeenAt::kWrite) {
        EXPECT_GE(refused, 0) << "a write is refused before the end";
      }
      if (refused >= 0) {
        EXPECT_LT(host::WriteSpool(job, "x", 1), 0) << "a failed job takes no more bytes";
        EXPECT_LT(host::StartSpoolPage(job), 0);
      }
      EXPECT_LT(host::CloseJob(job), 0);
      const std::string error = host::TakeSpoolError();
      EXPECT_NE(error.find("'" + target_ + "'"), std::string::npos) << error;
      EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << error;
      EXPECT_EQ(host::TakeSpoolError(), "") << "the failure is reported once";
      if (previous) {
        EXPECT_EQ(ReadFileBytes(target_), "previous job");
      } else {
        EXPECT_FALSE(Exists(target_));
      }
      EXPECT_EQ(Others(), previous ? std::vector<std::string>{"out.prn"} : std::vector<std::string>{})
          << "the temporary is removed";
      EXPECT_EQ(host::OpenJobCount(), 0);
    }
  }
}

// A job deleted while its thread still has every buffer to write leaves the target as it was and
// no temporary.
TEST_F(WriteThreadJobs, ADeletedJobLeavesNothing) {
  std::ofstream(target_) << "previous job";
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(job, 0);
  EXPECT_EQ(WriteInPieces(job, Pattern(size_t(kWriteThreadBuffers) * kB + 1, 40), {kB}), -1);
  EXPECT_EQ(host::DeleteJob(job, 0), 1);
  EXPECT_EQ(host::TakeSpoolError(), "");
  EXPECT_EQ(ReadFileBytes(target_), "previous job");
  EXPECT_EQ(Others(), std::vector<std::string>{"out.prn"});
  EXPECT_LT(host::WriteSpool(job, "x", 1), 0);
}

// The thread's failure shows at the next call of each kind on the job, however small (a write
// of one byte that hands nothing on): the call is taken until the thread has failed, then refused
// for good, and deleting the job then answers the failure.
TEST_F(WriteThreadJobs, AFailureShowsAtTheNextCall) {
  struct CallCase {
    const char* name;
    int32_t (*call)(int16_t job);
  };
  const CallCase calls[] = {
      {"WriteSpool", [](int16_t job) { return host::WriteSpool(job, "x", 1); }},
      {"StartSpoolPage", [](int16_t job) { return int32_t(host::StartSpoolPage(job)); }},
      {"EndSpoolPage", [](int16_t job) { return int32_t(host::EndSpoolPage(job)); }},
  };
  std::ofstream(target_) << "previous job";
  for (const CallCase& c : calls) {
    SCOPED_TRACE(c.name);
    host::FailNextFileJobAfter(kB / 2, EIO);
    const int16_t job = host::OpenJob("FILE:", "t", 0);
    ASSERT_GT(job, 0);
    EXPECT_EQ(WriteInPieces(job, Pattern(kB + 1, 41), {kB}), -1) << "one buffer handed on";
    bool refused = false;
    for (int i = 0; i < 5000 && !refused; ++i) {
      refused = c.call(job) < 0;
      if (!refused) ::usleep(1000);
    }
    EXPECT_TRUE(refused) << "the failure never showed";
    EXPECT_LT(c.call(job), 0);
    EXPECT_LT(host::WriteSpool(job, "x", 1), 0);
    EXPECT_LT(host::DeleteJob(job, 0), 0);
    const std::string error = host::TakeSpoolError();
    EXPECT_NE(error.find("'" + target_ + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(target_), "previous job");
    EXPECT_EQ(Others(), std::vector<std::string>{"out.prn"});
  }
}

// A real full disk: a small memory file system mounted for the test (root only).
TEST_F(WriteThreadJobs, AFullFileSystemFailsTheJob) {
  const std::string mount = profile_.dir() + "/small";
  ASSERT_EQ(::mkdir(mount.c_str(), 0755), 0);
  if (::geteuid() != 0 || ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  const std::string target = mount + "/job.prn";
  host::SetFileOutput(target);
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  EXPECT_GT(job, 0);
  if (job > 0) {
    const long refused = WriteInPieces(job, Pattern(2 * size_t(kWriteThreadBuffers) * kB, 50), {29016});
    EXPECT_GE(refused, 0) << "a job eight times the file system's size is refused part way";
    EXPECT_LT(host::CloseJob(job), 0);
  }
  const std::string error = host::TakeSpoolError();
  const std::vector<std::string> left = FolderEntries(mount);
  ::umount2(mount.c_str(), MNT_DETACH);
  EXPECT_NE(error.find("'" + target + "'"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_TRUE(left.empty()) << "neither the job nor its temporary is left";
}

// Reads a pipe or FIFO to its end on a thread of its own.
class Drainer {
 public:
  explicit Drainer(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Drainer() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::string Take() {
    thread_.join();
    return got_;
  }

 private:
  void Run() {
    char buf[65536];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) got_.append(buf, size_t(n));
  }
  int fd_;
  std::string got_;
  std::thread thread_;
};

// Standard output pointed at fd for the scope's life.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(int fd) : saved_(::dup(STDOUT_FILENO)) { ::dup2(fd, STDOUT_FILENO); }
  ~StandardOutputTo() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Standard output that is a pipe, and a target that is a FIFO, with a job past all buffers: every
// byte reaches the reader, the pipe stays open (standard output) and the FIFO stays a FIFO.
TEST_F(WriteThreadJobs, PipesAndFifosGetEveryByte) {
  const std::string data = Pattern(2 * size_t(kWriteThreadBuffers) * kB + 777, 60);
  const std::vector<size_t> pieces = {29016, 1, 5, kB + 3, 300};
  {
    SCOPED_TRACE("standard output");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Drainer reader(ends[0]);
    {
      StandardOutputTo out(ends[1]);
      ::close(ends[1]);
      host::SetFileOutput("-");
      const int16_t job = host::OpenJob("FILE:", "t", 0);
      ASSERT_GT(job, 0);
      EXPECT_EQ(WriteInPieces(job, data, pieces), -1);
      EXPECT_EQ(host::CloseJob(job), 1);
      EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output stays open";
    }   // the pipe's last write end closes here
    EXPECT_TRUE(reader.Take() == data);
  }
  {
    SCOPED_TRACE("FIFO");
    const std::string fifo = profile_.dir() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] {
      const int fd = ::open(fifo.c_str(), O_RDONLY);
      char buf[65536];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
      if (fd >= 0) ::close(fd);
    });
    host::SetFileOutput(fifo);
    const int16_t job = host::OpenJob("FILE:", "t", 0);
    EXPECT_GT(job, 0);
    if (job > 0) {
      EXPECT_EQ(WriteInPieces(job, data, pieces), -1);
      EXPECT_EQ(host::CloseJob(job), 1);
    } else {
      ::close(::open(fifo.c_str(), O_WRONLY));   // lets the reader go
    }
    reader.join();
    EXPECT_TRUE(got == data);
    struct stat info;
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_EQ(host::TakeSpoolError(), "");
  EXPECT_EQ(Others(), std::vector<std::string>{"fifo"});
}

// Standard output whose reader went away, in a child: with SIGPIPE ignored the job fails with an
// error naming standard output and the reason; with SIGPIPE as it comes, the write ends the
// program, as a write on the caller's own thread would.
TEST_F(WriteThreadJobs, APipeWithoutReaderActsAsOnTheCallersThread) {
  for (bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(10);
      ::close(ends[0]);
      ::dup2(ends[1], STDOUT_FILENO);
      host::SetFileOutput("-");
      const int16_t job = host::OpenJob("FILE:", "t", 0);
      if (job <= 0) ::_exit(11);
      const std::string data = Pattern(3 * kB, 61);
      WriteInPieces(job, data, {4096});
      const bool closed = host::CloseJob(job) == 1;
      const std::string error = host::TakeSpoolError();
      const bool named = error.find("standard output") != std::string::npos &&
                         error.find(std::strerror(EPIPE)) != std::string::npos;
      ::_exit(closed ? 12 : named ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "12: the job was taken, 13: the error did not name standard output and the reason; status "
          << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    }
  }
}

}  // namespace
