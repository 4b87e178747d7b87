// Profile transactions: a change of many keys is read once and written once under the profile's
// lock, so writers that each rewrite a whole record (as the driver writes its settings, key by
// key) keep each other's changes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel.h"
#include "host/profile_update.h"
#include "kernel/profile_helpers.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

using stamp::test::ReadString;

constexpr int kWriters = 10;
constexpr int kRounds = 20;
constexpr char kSection[] = "Tessan Stamp,LPT1";

std::string Key(int k) { return "Key" + std::to_string(k); }

// One writer's round: reads the whole record, changes its own key, writes the whole record back,
// each key with its own call.
void RewriteRecord(int self, int round) {
  std::vector<std::string> values;
  for (int k = 0; k < kWriters; ++k) values.push_back(ReadString(kSection, Key(k).c_str(), "0"));
  values[size_t(self)] = std::to_string(round);
  for (int k = 0; k < kWriters; ++k)
    host::ProfileWriteString(kSection, Key(k).c_str(), values[size_t(k)].c_str());
}

TEST(ProfileTransaction, WritersRewritingOneRecordKeepEveryChange) {
  TempProfile profile;
  std::vector<pid_t> children;
  for (int self = 0; self < kWriters; ++self) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int round = 1; round <= kRounds; ++round) {
        host::ProfileTransaction change;
        RewriteRecord(self, round);
        ok = change.Commit() && ok;
      }
      ::_exit(ok && host::TakeProfileError().empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int k = 0; k < kWriters; ++k)
    EXPECT_EQ(host::ProfileReadInt(kSection, Key(k).c_str(), -1), kRounds) << Key(k);
}

TEST(ProfileTransaction, WritesStayInMemoryUntilTheOutermostCommit) {
  TempProfile profile;
  profile.Write("; by hand\n[S]\nOld=1\n");
  const std::string before = profile.Read();
  {
    host::ProfileTransaction outer;
    EXPECT_TRUE(host::ProfileWriteString("S", "A", "1"));
    {
      host::ProfileTransaction inner;   // nested: its end writes nothing
      EXPECT_TRUE(host::ProfileWriteString("S", "B", "2"));
      EXPECT_TRUE(host::ProfileDeleteKey("S", "Old"));
    }
    EXPECT_TRUE(host::ProfileUpdateString("S", "List", [](std::string& v) {
      v += "x";
      return true;
    }));
    // The thread reads its own changes; the file is untouched.
    EXPECT_EQ(ReadString("S", "A"), "1");
    EXPECT_EQ(ReadString("S", "B"), "2");
    EXPECT_EQ(ReadString("S", "Old"), "<none>");
    EXPECT_EQ(ReadString("S", "List"), "x");
    EXPECT_EQ(profile.Read(), before);
    EXPECT_TRUE(outer.Commit());
  }
  EXPECT_EQ(profile.Read(), "; by hand\n[S]\nA=1\nB=2\nList=x\n");
  EXPECT_EQ(host::TakeProfileError(), "");
}

TEST(ProfileTransaction, AnotherThreadsWriteLandsAfterTheCommit) {
  TempProfile profile;
  std::thread other;
  {
    host::ProfileTransaction change;
    ASSERT_TRUE(host::ProfileWriteString("S", "Mine", "1"));
    other = std::thread([] { host::ProfileWriteString("S", "Theirs", "2"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // it is waiting for the commit
    EXPECT_EQ(ReadString("S", "Theirs"), "<none>");
  }
  other.join();
  EXPECT_EQ(profile.Read(), "[S]\nMine=1\nTheirs=2\n");
}

TEST(ProfileTransaction, APauseLetsOtherProcessesWriteAndResumesWithAFreshRead) {
  TempProfile profile;
  host::ProfileTransaction change;
  ASSERT_TRUE(host::ProfileWriteString("S", "Before", "1"));
  {
    host::ProfileTransactionPause pause;   // as a modal dialog does
    EXPECT_EQ(profile.Read(), "[S]\nBefore=1\n") << "what was changed is written at the pause";
    const pid_t child = ::fork();
    if (child == 0) ::_exit(host::ProfileWriteString("S", "Elsewhere", "2") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was let go";
  }
  EXPECT_EQ(ReadString("S", "Elsewhere"), "2");
  ASSERT_TRUE(host::ProfileWriteString("S", "After", "3"));
  EXPECT_TRUE(change.Commit());
  EXPECT_EQ(profile.Read(), "[S]\nBefore=1\nElsewhere=2\nAfter=3\n");
}

TEST(ProfileTransaction, ProblemsAreReportedAsWithoutATransaction) {
  {
    TempProfile profile;
    profile.Write("[S]\nK=1\n");
    ASSERT_EQ(::chmod(profile.dir().c_str(), 0555), 0);
    host::ProfileTransaction change;   // cannot begin: the calls go one by one
    EXPECT_EQ(ReadString("S", "K"), "1");
    EXPECT_FALSE(host::ProfileWriteString("S", "K", "2"));
    EXPECT_NE(host::TakeProfileError().find("read-only"), std::string::npos);
    EXPECT_TRUE(change.Commit());   // nothing was open, nothing to write
    ::chmod(profile.dir().c_str(), 0755);
  }
  {
    TempProfile profile;
    host::ProfileTransaction change;
    const std::string big(7u << 20, 'v');
    EXPECT_TRUE(host::ProfileWriteString("S", "A", big.c_str()));
    EXPECT_TRUE(host::ProfileWriteString("S", "B", big.c_str()));   // together past the limit
    EXPECT_FALSE(change.Commit());
    EXPECT_NE(host::TakeProfileError().find("would grow beyond"), std::string::npos);
    EXPECT_EQ(profile.Read(), "") << "nothing written";
  }
}

}  // namespace
