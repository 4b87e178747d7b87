// File jobs and their temporaries: SIGTERM, SIGINT or SIGHUP during a job removes its temporary and ends
// the program as the signal would; a job killed outright leaves its temporary, which the next job
// on the same target removes once the killed process is gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/gdi/spool/write_thread.h"
#include "spool/spool_files.h"
#include "support/signals.h"
#include "support/temp_profile.h"

namespace {

using stamp::spool_test::Exists;

// Forks a child that starts a file job on target, writes bytes (by default more than the
// buffer), then gets sig sent to the whole process (any of its threads may take it) and waits to
// be ended by it. Returns the child's PID; status receives how it ended.
pid_t JobStoppedBy(const std::string& target, int sig, int& status,
                   size_t bytes = host::kSpoolBufferBytes * 2) {
  const pid_t child = ::fork();
  if (child == 0) {
    host::SetFileOutput(target);
    const int16_t job = host::OpenJob("FILE:", "t", 0);
    const std::string data(bytes, 'j');
    host::WriteSpool(job, data.data(), uint32_t(data.size()));
    ::kill(::getpid(), sig);
    for (int i = 0; i < 100; ++i) ::usleep(100000);
    ::_exit(0);
  }
  ::waitpid(child, &status, 0);
  return child;
}

TEST(Temporaries, SigtermOrSigintRemovesThePartialJob) {
  // Small jobs and jobs that keep their write thread busy with every buffer when the signal comes.
  const size_t busy = host::spool::kWriteThreadBuffers * host::spool::kWriteThreadBufferBytes + 1;
  struct Case {
    int sig;
    size_t bytes;
  };
  for (const Case c : {Case{SIGTERM, host::kSpoolBufferBytes * 2}, Case{SIGINT, host::kSpoolBufferBytes * 2},
                       Case{SIGHUP, host::kSpoolBufferBytes * 2}, Case{SIGTERM, busy}, Case{SIGINT, busy},
                       Case{SIGHUP, busy}}) {
    const int sig = c.sig;
    SCOPED_TRACE(std::to_string(sig) + ", " + std::to_string(c.bytes) + " bytes");
    if (stamp::test::SignalIgnoredByThisRun(sig)) continue;
    TempProfile folder;
    const std::string target = folder.dir() + "/out.prn";
    int status = 0;
    const pid_t child = JobStoppedBy(target, sig, status, c.bytes);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(folder.dir() + "/.out.prn.partial-" + std::to_string(child)));
  }
}

TEST(Temporaries, TheNextJobOnTheTargetRemovesAKilledJobsTemporary) {
  TempProfile folder;
  const std::string target = folder.dir() + "/out.prn";
  int status = 0;
  const pid_t killed = JobStoppedBy(target, SIGKILL, status);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string stale = folder.dir() + "/.out.prn.partial-" + std::to_string(killed);
  ASSERT_TRUE(Exists(stale)) << "SIGKILL cannot be caught: its temporary stays for now";
  // A temporary of another target is not this job's business.
  const std::string otherStale = folder.dir() + "/.else.prn.partial-" + std::to_string(killed);
  std::ofstream(otherStale) << "x";

  host::SetFileOutput(target);
  const int16_t job = host::OpenJob("FILE:", "t", 0);
  ASSERT_GT(job, 0);
  EXPECT_FALSE(Exists(stale));
  EXPECT_EQ(host::WriteSpool(job, "new", 3), 3);
  EXPECT_EQ(host::CloseJob(job), 1);
  host::SetFileOutput("");
  EXPECT_TRUE(Exists(otherStale));
  std::ifstream in(target);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "new");
}

}  // namespace
