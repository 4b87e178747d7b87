// Writers at the same moment: processes and threads that change different parts of one profile
// all keep their changes, and a writer killed in the middle of a write leaves the old file or the
// new one, never a torn one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel.h"
#include "kernel/profile_helpers.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

constexpr int kRounds = 60;
constexpr int kKeys = 6;

std::string Key(int k) { return "Key" + std::to_string(k); }

// Writes every key of the section kRounds times; returns how many writes failed.
int WriteRounds(const std::string& section, int salt) {
  int failed = 0;
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < kKeys; ++k) {
      std::string value = std::to_string(salt * 10000 + round * 10 + k);
      if (!host::ProfileWriteString(section.c_str(), Key(k).c_str(), value.c_str())) ++failed;
    }
  return failed;
}

pid_t Spawn(const std::string& section, int salt) {
  pid_t pid = ::fork();
  if (pid == 0) _exit(WriteRounds(section, salt) == 0 ? 0 : 1);
  return pid;
}

void ExpectFinalValues(const std::string& section, int salt) {
  for (int k = 0; k < kKeys; ++k)
    EXPECT_EQ(host::ProfileReadInt(section.c_str(), Key(k).c_str(), -1),
              salt * 10000 + (kRounds - 1) * 10 + k)
        << section << " " << Key(k);
}

TEST(ProfileConcurrency, TwoProcessesWritingDifferentSectionsBothSurvive) {
  TempProfile profile;
  profile.Write("; kept by hand\n[Existing]\nValue=1\n");
  pid_t a = Spawn("Tessan Stamp:One,LPT1", 1);
  pid_t b = Spawn("Tessan Stamp:Two,LPT1", 2);
  // The parent writes too: a third writer, in yet another section.
  EXPECT_EQ(WriteRounds("Tessan Stamp,LPT1", 3), 0);
  int statusA = 0, statusB = 0;
  ASSERT_EQ(::waitpid(a, &statusA, 0), a);
  ASSERT_EQ(::waitpid(b, &statusB, 0), b);
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
  ExpectFinalValues("Tessan Stamp:One,LPT1", 1);
  ExpectFinalValues("Tessan Stamp:Two,LPT1", 2);
  ExpectFinalValues("Tessan Stamp,LPT1", 3);
  EXPECT_EQ(host::ProfileReadInt("Existing", "Value", 0), 1);
  EXPECT_EQ(profile.Read().rfind("; kept by hand\n[Existing]\nValue=1\n", 0), 0u);
  EXPECT_EQ(host::TakeProfileError(), "");
}

TEST(ProfileConcurrency, TwoProcessesWritingKeysOfOneSectionBothSurvive) {
  TempProfile profile;
  pid_t child = ::fork();
  if (child == 0) {
    int failed = 0;
    for (int i = 0; i < 200; ++i)
      if (!host::ProfileWriteString("Shared", ("Child" + std::to_string(i)).c_str(), "c")) ++failed;
    _exit(failed == 0 ? 0 : 1);
  }
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(host::ProfileWriteString("Shared", ("Parent" + std::to_string(i)).c_str(), "p"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stamp::test::Keys("Shared", 1 << 16).size(), 400u);
  EXPECT_EQ(stamp::test::ReadString("Shared", "Child199"), "c");
  EXPECT_EQ(stamp::test::ReadString("Shared", "Parent0"), "p");
}

TEST(ProfileConcurrency, ThreadsShareTheService) {
  TempProfile profile;
  std::vector<std::thread> threads;
  std::vector<int> failures(3, 0);
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t, &failures] {
      std::string section = "Thread" + std::to_string(t);
      failures[size_t(t)] = WriteRounds(section, t + 1);
      // Reads in between other threads' writes.
      for (int k = 0; k < kKeys; ++k) host::ProfileReadInt(section.c_str(), Key(k).c_str(), 0);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(failures[size_t(t)], 0);
    ExpectFinalValues("Thread" + std::to_string(t), t + 1);
  }
}

// A child rewrites a large value over and over, each time all one letter; the parent reads
// meanwhile and then kills the child at a random moment. Every read, and the file after the kill,
// must hold the value whole, and the next write must not be blocked by the dead writer's lock.
TEST(ProfileConcurrency, KilledWriterLeavesAWholeFile) {
  TempProfile profile;
  constexpr size_t kBig = 300000;
  ASSERT_TRUE(host::ProfileWriteString("Keep", "Me", "1"));
  ASSERT_TRUE(host::ProfileWriteString("Big", "Value", std::string(kBig, 'a').c_str()));
  std::mt19937 random(12345);
  std::vector<char> buf(kBig + 2);
  for (int round = 0; round < 8; ++round) {
    pid_t child = ::fork();
    if (child == 0) {
      for (int i = 0;; ++i)
        host::ProfileWriteString("Big", "Value", std::string(kBig, char('a' + i % 26)).c_str());
    }
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(random));
    while (std::chrono::steady_clock::now() < until) {
      int n = host::ProfileReadString("Big", "Value", "", buf.data(), int(buf.size()));
      ASSERT_EQ(size_t(n), kBig);
      ASSERT_EQ(std::string(buf.data()), std::string(kBig, buf[0]));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    int n = host::ProfileReadString("Big", "Value", "", buf.data(), int(buf.size()));
    ASSERT_EQ(size_t(n), kBig);
    EXPECT_EQ(std::string(buf.data()), std::string(kBig, buf[0]));
    EXPECT_EQ(host::ProfileReadInt("Keep", "Me", 0), 1);
  }
  EXPECT_TRUE(host::ProfileWriteString("Keep", "Me", "2"));
  EXPECT_EQ(host::ProfileReadInt("Keep", "Me", 0), 2);
  EXPECT_EQ(host::TakeProfileError(), "");
}

}  // namespace
