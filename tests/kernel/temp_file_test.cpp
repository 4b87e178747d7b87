// Temporaries beside a target: names that fit the folder's file-name limit, stale ones of dead
// processes removed when the same target is written next, others left alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/kernel.h"
#include "platform/kernel/profile_file.h"
#include "platform/kernel/temp_file.h"
#include "support/signals.h"
#include "support/temp_profile.h"

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void Touch(const std::string& path) { std::ofstream(path) << "left behind"; }

// A PID that no process has now: a child that has already ended and been reaped.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(TempFile, NamesFitTheFileNameLimitAndStayApart) {
  TempProfile folder;
  struct Case {
    const char* name;
    std::string base;
  };
  const Case cases[] = {
      {"Short", "job.prn"},
      {"AtTheLimit", std::string(255, 'a')},
      {"JustBelow", std::string(230, 'b')},
      {"Utf8AtTheCut", std::string(200, 'c') + std::string(18, '\xC3') + "\xA9" + std::string(30, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int attempt : {0, 99}) {
      const std::string temp = host::tempfile::TemporaryPath(folder.dir(), c.base, "partial", attempt);
      EXPECT_LE(NameOf(temp).size(), size_t(NAME_MAX));
      EXPECT_EQ(temp.rfind(folder.dir() + "/.", 0), 0u);
      EXPECT_NE(temp.find(".partial-" + std::to_string(::getpid())), std::string::npos);
      // The name can be created.
      Touch(temp);
      EXPECT_TRUE(Exists(temp)) << temp;
      ::unlink(temp.c_str());
    }
    const std::string lock = host::tempfile::SiblingPath(folder.dir(), c.base, ".lock");
    EXPECT_LE(NameOf(lock).size(), size_t(NAME_MAX));
  }
  // Two long names that share their head still get temporaries of their own.
  const std::string a = std::string(250, 'x') + "1", b = std::string(250, 'x') + "2";
  EXPECT_NE(host::tempfile::TemporaryPath(folder.dir(), a, "tmp", 0),
            host::tempfile::TemporaryPath(folder.dir(), b, "tmp", 0));
}

TEST(TempFile, OnlyTheTemporariesOfDeadProcessesAreRemoved) {
  TempProfile folder;
  const std::string dir = folder.dir();
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(::getppid());   // the test runner's parent runs
  struct Entry {
    std::string name;
    bool removed;
  };
  const Entry entries[] = {
      {".out.prn.partial-" + dead, true},
      {".out.prn.partial-" + dead + ".7", true},
      {".out.prn.partial-" + live, false},                       // its process still runs
      {".out.prn.partial-" + std::to_string(::getpid()), false},  // ours
      {".other.prn.partial-" + dead, false},                     // another target's
      {".out.prn.partial-" + dead + ".x", false},                // not a name we make
      {".out.prn.partial-", false},
      {"out.prn", false},
  };
  for (const Entry& e : entries) Touch(dir + "/" + e.name);
  EXPECT_EQ(host::tempfile::RemoveStaleTemporaries(dir, "out.prn", "partial"), 2);
  for (const Entry& e : entries) EXPECT_EQ(Exists(dir + "/" + e.name), !e.removed) << e.name;
}

TEST(TempFile, AProfileWriteRemovesStaleTemporariesOfKilledWriters) {
  TempProfile profile;
  const std::string dead = std::to_string(DeadPid());
  const std::string stale = profile.dir() + "/.win.ini.tmp-" + dead;
  const std::string alive = profile.dir() + "/.win.ini.tmp-" + std::to_string(::getppid());
  Touch(stale);
  Touch(alive);
  ASSERT_TRUE(host::ProfileWriteString("S", "K", "1"));
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(alive));
  EXPECT_EQ(profile.Read(), "[S]\nK=1\n");
}

TEST(TempFile, AProfileWithANameAtTheLimitCanBeWritten) {
  TempProfile folder;
  const std::string path = folder.dir() + "/" + std::string(255, 'p');
  host::UseProfileFile(path);
  EXPECT_TRUE(host::ProfileWriteString("S", "K", "1"));
  EXPECT_EQ(host::TakeProfileError(), "");
  EXPECT_EQ(host::ProfileReadInt("S", "K", 0), 1);
  host::UseProfileFile(folder.path());
}

// A signal that stops the program removes the registered temporaries, and the program still ends
// by that signal.
TEST(TempFile, SignalsRemoveRegisteredTemporaries) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    if (stamp::test::SignalIgnoredByThisRun(sig)) continue;
    TempProfile folder;
    const std::string kept = folder.dir() + "/.x.partial-1";
    const std::string gone = folder.dir() + "/.y.partial-2";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Touch(kept);
      Touch(gone);
      const int a = host::tempfile::RemoveOnSignal(kept);
      host::tempfile::RemoveOnSignal(gone);
      host::tempfile::ReleaseOnSignal(a);   // renamed into place: no longer ours to remove
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(Exists(gone));
  }
}

}  // namespace
