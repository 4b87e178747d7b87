// The spooler: ports, buffered writes in order, file jobs that appear whole or not at all, raw
// TCP to a real listener, and errors that name what failed.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel.h"
#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "spool/spool_files.h"
#include "support/loopback_peer.h"
#include "support/temp_profile.h"
#include "support/test_device.h"

namespace {

using stamp::spool_test::Exists;
using stamp::spool_test::FolderEntries;
using stamp::spool_test::Pattern;

using stamp::test::ReadFileBytes;

// Writes data in pieces of varying size: many tiny ones, some large ones, one beyond the buffer.
void WriteInPieces(int16_t job, const std::string& data) {
  const size_t sizes[] = {1, 2, 9, 26, 5, 300, 1, 70000, 3, host::kSpoolBufferBytes + 17};
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    size_t n = std::min(sizes[i % std::size(sizes)], data.size() - at);
    ASSERT_EQ(host::WriteSpool(job, data.data() + at, uint32_t(n)), int32_t(n));
    at += n;
  }
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    host::TakeSpoolError();
    target_ = profile_.dir() + "/out.prn";
    host::SetFileOutput(target_);
  }
  void TearDown() override { host::SetFileOutput(""); }
  void MapPort(const std::string& port, const std::string& value) {
    ASSERT_TRUE(host::ProfileWriteString("ports", port.c_str(), value.c_str()));
  }
  stamp::test::TempProfile profile_;
  std::string target_;
};

TEST_F(Spooler, FileJobAppearsWholeAtClose) {
  const std::string data = Pattern(900000, 1);
  const mode_t mask = ::umask(022);
  const int16_t job = host::OpenJob("FILE:", "title", 0);
  ::umask(mask);
  ASSERT_GT(job, 0);
  EXPECT_EQ(host::StartSpoolPage(job), 1);
  WriteInPieces(job, data);
  EXPECT_EQ(host::EndSpoolPage(job), 1);
  // Until CloseJob the bytes are under a name of their own, never under the target's.
  EXPECT_FALSE(Exists(target_));
  const std::string partial = profile_.dir() + "/.out.prn.partial-" + std::to_string(::getpid());
  EXPECT_TRUE(Exists(partial));
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(target_), data);
  EXPECT_FALSE(Exists(partial));
  struct stat info;
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(host::TakeSpoolError(), "");
  // The handle is gone: later calls fail and touch nothing.
  EXPECT_LT(host::WriteSpool(job, "x", 1), 0);
  EXPECT_LT(host::CloseJob(job), 0);
  EXPECT_EQ(ReadFileBytes(target_), data);
}

TEST_F(Spooler, EmptyJobMakesEmptyFile) {
  const int16_t job = host::OpenJob("file:", "t", 0);   // port names ignore case
  ASSERT_GT(job, 0);
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_TRUE(Exists(target_));
  EXPECT_EQ(ReadFileBytes(target_), "");
}

TEST_F(Spooler, DeletedJobLeavesOldFileAndNoTrace) {
  {
    FILE* f = std::fopen(target_.c_str(), "wb");
    std::fputs("previous job", f);
    std::fclose(f);
  }
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(job, 0);
  WriteInPieces(job, Pattern(400000, 2));
  EXPECT_EQ(host::DeleteJob(job, 0), 1);
  EXPECT_EQ(ReadFileBytes(target_), "previous job");
  EXPECT_EQ(FolderEntries(profile_.dir()).size(), 1u + (Exists(profile_.path()) ? 1u : 0u));
  EXPECT_LT(host::WriteSpool(job, "x", 1), 0);
}

TEST_F(Spooler, MissingFolderIsAClearError) {
  const std::string missing = profile_.dir() + "/no/such/folder/job.prn";
  host::SetFileOutput(missing);
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  EXPECT_LT(job, 0);
  const std::string error = host::TakeSpoolError();
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_EQ(host::TakeSpoolError(), "");   // taken
  // Every later call on the failed job does nothing and answers negative.
  EXPECT_LT(host::StartSpoolPage(job), 0);
  EXPECT_LT(host::WriteSpool(job, "abc", 3), 0);
  EXPECT_LT(host::EndSpoolPage(job), 0);
  EXPECT_LT(host::CloseJob(job), 0);
  EXPECT_FALSE(Exists(missing));
}

TEST_F(Spooler, OpenErrors) {
  struct Case {
    const char* port;
    std::string fileOutput;
    std::string mentions;
  };
  const Case cases[] = {
      {"FILE:", "", "FILE:"},                           // no output file chosen
      {"", "x", "no port"},
      {nullptr, "x", "no port"},
      {"BAD:", "x", "socket://HOST:PORT"},              // mapped below to a malformed address
      {"NOPORT:", "x", "socket://HOST:PORT"},
      {"NOHOST:", "x", "no-such-host.invalid"},
      {"FOLDER:", "x", "is a folder"},
  };
  MapPort("BAD:", "socket://127.0.0.1:99999");
  MapPort("NOPORT:", "socket://127.0.0.1");
  MapPort("NOHOST:", "socket://no-such-host.invalid:9100");
  MapPort("FOLDER:", profile_.dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port ? c.port : "(null)");
    host::SetFileOutput(c.fileOutput);
    EXPECT_LT(host::OpenJob(c.port, "t", 0), 0);
    const std::string error = host::TakeSpoolError();
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST_F(Spooler, PortNameAsPathAndMappedPorts) {
  // An unmapped port is a file path, its trailing ':' dropped.
  const std::string path = profile_.dir() + "/direct.prn";
  int16_t job = host::OpenJob((path + ":").c_str(), "t", 0);
  ASSERT_GT(job, 0);
  host::WriteSpool(job, "direct", 6);
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(path), "direct");

  // A mapped port to a path that is no device: a file job like any other.
  const std::string mapped = profile_.dir() + "/mapped.prn";
  MapPort("ENGRAVER:", mapped);
  job = host::OpenJob("ENGRAVER:", "t", 0);
  ASSERT_GT(job, 0);
  host::WriteSpool(job, "mapped", 6);
  EXPECT_FALSE(Exists(mapped));
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(mapped), "mapped");

  // Also found under the name without its ':'.
  MapPort("LASER", mapped);
  job = host::OpenJob("LASER:", "t", 0);
  ASSERT_GT(job, 0);
  host::WriteSpool(job, "again", 5);
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(mapped), "again");

  // A device is written in place.
  MapPort("NULLDEV:", "/dev/null");
  job = host::OpenJob("NULLDEV:", "t", 0);
  ASSERT_GT(job, 0);
  EXPECT_EQ(host::WriteSpool(job, "gone", 4), 4);
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(host::TakeSpoolError(), "");
}

// A device that refuses the bytes: the job fails at the flush, with the device and the reason.
TEST_F(Spooler, WriteFailureIsReportedAndEndsTheJob) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  MapPort("FULL:", "/dev/full");
  const int16_t job = host::OpenJob("FULL:", "t", 0);
  ASSERT_GT(job, 0);
  EXPECT_EQ(host::WriteSpool(job, "abc", 3), 3);   // buffered
  EXPECT_LT(host::CloseJob(job), 0);
  const std::string error = host::TakeSpoolError();
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_NE(error.find("space"), std::string::npos) << error;
}

TEST_F(Spooler, StandardOutput) {
  const std::string captured = profile_.dir() + "/stdout.bin";
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  FILE* f = std::fopen(captured.c_str(), "wb");
  ::dup2(::fileno(f), STDOUT_FILENO);
  host::SetFileOutput("-");
  const std::string data = Pattern(300000, 3);
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  bool ok = job > 0;
  if (ok) {
    WriteInPieces(job, data);
    ok = host::CloseJob(job) == 1;
  }
  const bool stillOpen = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;   // written, never closed
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::fclose(f);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(ReadFileBytes(captured), data);
}

// ---- Raw TCP ----

struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    const stamp::test::LoopbackSocket s = stamp::test::ListenOnLoopback(4);
    fd = s.fd;
    port = s.port;
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  // Accepts one connection and reads it to its end.
  std::string ReceiveOne() {
    int c = ::accept(fd, nullptr, nullptr);
    std::string got;
    char buf[65536];
    for (ssize_t n; c >= 0 && (n = ::read(c, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    if (c >= 0) ::close(c);
    return got;
  }
};

TEST_F(Spooler, SocketJobArrivesByteForByte) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  MapPort("NET:", "socket://127.0.0.1:" + std::to_string(listener.port));
  std::string received;
  std::thread server([&] { received = listener.ReceiveOne(); });
  const std::string data = Pattern(1500000, 4);
  const int16_t job = host::OpenJob("NET:", "t", 0);
  EXPECT_GT(job, 0);
  if (job > 0) {
    host::StartSpoolPage(job);
    WriteInPieces(job, data);
    host::EndSpoolPage(job);
    EXPECT_EQ(host::CloseJob(job), 1);
  } else {
    ::shutdown(listener.fd, SHUT_RDWR);
  }
  server.join();
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
  EXPECT_EQ(host::TakeSpoolError(), "");
}

TEST_F(Spooler, SocketRefusedNamesTheAddress) {
  uint16_t port;
  {
    Listener closed;   // a port that was free a moment ago and has no listener now
    port = closed.port;
  }
  const std::string where = "127.0.0.1:" + std::to_string(port);
  MapPort("DEAD:", "socket://" + where);
  EXPECT_LT(host::OpenJob("DEAD:", "t", 0), 0);
  const std::string error = host::TakeSpoolError();
  EXPECT_NE(error.find(where), std::string::npos) << error;
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

// A peer that goes away mid-job: the job fails instead of killing the program (no SIGPIPE), later
// writes answer negative, and the error names the peer.
TEST_F(Spooler, SocketPeerGoneFailsTheJob) {
  Listener listener;
  MapPort("GONE:", "socket://127.0.0.1:" + std::to_string(listener.port));
  std::thread server([&] {
    int c = ::accept(listener.fd, nullptr, nullptr);
    if (c >= 0) ::close(c);
  });
  const int16_t job = host::OpenJob("GONE:", "t", 0);
  ASSERT_GT(job, 0);
  server.join();
  const std::string chunk = Pattern(1 << 20, 5);
  bool failed = false;
  for (int i = 0; i < 64 && !failed; ++i)
    failed = host::WriteSpool(job, chunk.data(), uint32_t(chunk.size())) < 0;
  if (!failed) failed = host::CloseJob(job) < 0;
  else EXPECT_LT(host::CloseJob(job), 0);
  EXPECT_TRUE(failed);
  const std::string error = host::TakeSpoolError();
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(listener.port)), std::string::npos) << error;
}

// ---- Crashes and cancels ----

TEST_F(Spooler, KilledProcessLeavesNoFileUnderTheTarget) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int16_t job = host::OpenJob("FILE:", "t", 0);
    const std::string data = Pattern(600000, 6);   // more than the buffer: some reach the disk
    host::WriteSpool(job, data.data(), uint32_t(data.size()));
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(Exists(target_));
  // What is left says what it is.
  const std::string partial = profile_.dir() + "/.out.prn.partial-" + std::to_string(child);
  EXPECT_TRUE(Exists(partial));
  ::unlink(partial.c_str());
}

TEST_F(Spooler, QueryAbortFollowsCancel) {
  EXPECT_EQ(host::QueryAbort(42, 0), 1);
  host::CancelJob(42);
  EXPECT_EQ(host::QueryAbort(42, 0), 0);
  EXPECT_EQ(host::QueryAbort(43, 0), 1);
  host::ClearCancel(42);
  EXPECT_EQ(host::QueryAbort(42, 0), 1);
}

// ---- The table ----

TEST_F(Spooler, HandlesAreNotReusedAtOnce) {
  const int16_t first = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(first, 0);
  ASSERT_EQ(host::CloseJob(first), 1);
  host::SetFileOutput(profile_.dir() + "/second.prn");
  const int16_t second = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_LT(host::WriteSpool(first, "stale", 5), 0);   // a stale handle finds no job
  EXPECT_EQ(host::CloseJob(second), 1);
  EXPECT_EQ(ReadFileBytes(profile_.dir() + "/second.prn"), "");
}

TEST_F(Spooler, ConcurrentJobsKeepTheirBytes) {
  constexpr int kJobs = 6;
  std::vector<int16_t> jobs;
  for (int i = 0; i < kJobs; ++i) {
    host::SetFileOutput(profile_.dir() + "/job" + std::to_string(i) + ".prn");
    jobs.push_back(host::OpenJob("FILE:", "t", 0));
    ASSERT_GT(jobs.back(), 0);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i)
    threads.emplace_back([&, i] {
      WriteInPieces(jobs[size_t(i)], Pattern(700000, 10 + unsigned(i)));
      EXPECT_EQ(host::CloseJob(jobs[size_t(i)]), 1);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kJobs; ++i)
    EXPECT_TRUE(ReadFileBytes(profile_.dir() + "/job" + std::to_string(i) + ".prn") ==
                Pattern(700000, 10 + unsigned(i)))
        << i;
}

TEST_F(Spooler, RecordedWritesKeepTheirBoundaries) {
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(job, 0);
  host::RecordSpoolWrites(true);
  host::WriteSpool(job, "ab", 2);
  host::WriteSpool(job, "", 0);
  host::WriteSpool(job, "cde", 3);
  EXPECT_EQ(host::TakeSpoolWrites(), (std::vector<std::string>{"ab", "", "cde"}));
  host::RecordSpoolWrites(false);
  host::WriteSpool(job, "f", 1);
  EXPECT_TRUE(host::TakeSpoolWrites().empty());
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(target_), "abcdef");
}

// Pieces in one call against the same pieces one WriteSpool call each: the file and, while
// recording, the writes are the same, whatever the sizes (tiny ones, ones past the direct-write
// size and past the buffer, empty ones).
TEST_F(Spooler, PiecesInOneCallAreTheirWritesInTurn) {
  const std::vector<std::vector<uint32_t>> batches = {
      {},
      {0},
      {1, 2, 9, 0, 26, 5},
      {7, 70000, 3},
      {uint32_t(host::kSpoolBufferBytes) + 17, 1},
      {300, 0, 0, 16384, 16383, 1},
  };
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    const std::string pieced = profile_.dir() + "/pieced.prn";
    const std::string single = profile_.dir() + "/single.prn";
    std::vector<std::string> recorded[2];
    std::string expected;
    for (int way = 0; way < 2; ++way) {
      host::SetFileOutput(way == 0 ? pieced : single);
      const int16_t job = host::OpenJob("FILE:", "t", 0);
      ASSERT_GT(job, 0);
      host::RecordSpoolWrites(recording);
      unsigned seed = 40;
      expected.clear();
      for (const auto& lengths : batches) {
        size_t total = 0;
        for (uint32_t n : lengths) total += n;
        const std::string bytes = Pattern(total, ++seed);
        expected += bytes;
        if (way == 0) {
          EXPECT_EQ(host::WriteSpoolPieces(job, bytes.data(), uint32_t(total), lengths.data(),
                                           uint32_t(lengths.size())),
                    int32_t(total));
        } else {
          size_t at = 0;
          for (uint32_t n : lengths) {
            EXPECT_EQ(host::WriteSpool(job, bytes.data() + at, n), int32_t(n));
            at += n;
          }
        }
      }
      recorded[way] = host::TakeSpoolWrites();
      host::RecordSpoolWrites(false);
      EXPECT_EQ(host::CloseJob(job), 1);
    }
    EXPECT_TRUE(ReadFileBytes(pieced) == expected);
    EXPECT_TRUE(ReadFileBytes(single) == expected);
    EXPECT_EQ(recorded[0], recorded[1]);
    EXPECT_EQ(recorded[0].size(), recording ? 18u : 0u);
  }
}

TEST_F(Spooler, PiecesOnAMissingOrFailedJobAnswerNegative) {
  const uint32_t lengths[] = {2, 1};
  EXPECT_LT(host::WriteSpoolPieces(int16_t(0x7FFE), "abc", 3, lengths, 2), 0);
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(job, 0);
  EXPECT_LT(host::WriteSpoolPieces(job, nullptr, 3, lengths, 2), 0) << "bytes missing";
  EXPECT_LT(host::WriteSpoolPieces(job, "abc", 3, nullptr, 2), 0) << "lengths missing";
  EXPECT_EQ(host::WriteSpoolPieces(job, nullptr, 0, nullptr, 0), 0);
  host::RecordSpoolWrites(true);
  EXPECT_LT(host::WriteSpoolPieces(job, "abcd", 4, lengths, 2), 0) << "a recording refuses pieces that do not add up";
  EXPECT_TRUE(host::TakeSpoolWrites().empty());
  host::RecordSpoolWrites(false);
  EXPECT_EQ(host::CloseJob(job), 1);
  EXPECT_EQ(ReadFileBytes(target_), "") << "the refused calls wrote nothing";
  EXPECT_LT(host::WriteSpoolPieces(job, "abc", 3, lengths, 2), 0) << "closed";
  if (Exists("/dev/full")) {
    MapPort("FULL:", "/dev/full");
    const int16_t full = host::OpenJob("FULL:", "t", 0);
    ASSERT_GT(full, 0);
    const std::string big = Pattern(host::kSpoolBufferBytes + 5, 3);
    const uint32_t one[] = {uint32_t(big.size())};
    EXPECT_LT(host::WriteSpoolPieces(full, big.data(), uint32_t(big.size()), one, 1), 0) << "the device is full";
    EXPECT_LT(host::WriteSpoolPieces(full, "abc", 3, lengths, 2), 0) << "the job has failed";
    EXPECT_LT(host::CloseJob(full), 0);
    EXPECT_NE(host::TakeSpoolError().find("/dev/full"), std::string::npos);
  }
}

}  // namespace
