// File jobs written behind (writeback started window by window) and the spooler's write without
// a lock: the bytes, their order and the rule that a job appears whole or not at all hold across
// windows, jobs and threads.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/gdi/spool/writeback.h"
#include "spool/spool_files.h"
#include "support/temp_profile.h"
#include "support/test_device.h"

namespace {

using stamp::spool_test::Exists;
using stamp::spool_test::Pattern;

using stamp::test::ReadFileBytes;

// Pieces that end just before, on and just after window boundaries, and pieces larger than a
// window.
TEST(WriteBehind, BytesStayWhatWasWrittenAcrossWindows) {
  stamp::test::TempProfile dir;
  const std::string path = dir.dir() + "/behind.bin";
  const size_t w = host::spool::kWritebackBytes;
  const std::string data = Pattern(3 * w + w / 2, 3);
  const size_t pieces[] = {w - 1, 1, 1, w + 5, 77, w - 83, w / 2 - 1};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    const size_t n = std::min(pieces[i % std::size(pieces)], data.size() - at);
    ASSERT_EQ(::write(fd, data.data() + at, n), ssize_t(n));
    host::spool::WriteBehind(fd, n);
    at += n;
  }
  ASSERT_EQ(::close(fd), 0);
  EXPECT_TRUE(ReadFileBytes(path) == data);
}

class FileJobs : public ::testing::Test {
 protected:
  void SetUp() override { host::TakeSpoolError(); }
  void TearDown() override { host::SetFileOutput(""); }
  stamp::test::TempProfile profile_;
};

// A job of several windows is under its own name until CloseJob; a deleted one leaves nothing.
TEST_F(FileJobs, LargeJobAppearsWholeOnlyAtClose) {
  const std::string target = profile_.dir() + "/large.prn";
  const std::string data = Pattern(2 * host::spool::kWritebackBytes + 12345, 5);
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    host::SetFileOutput(target);
    const int16_t job = host::OpenJob("FILE:", "large", 0);
    ASSERT_GT(job, 0);
    for (size_t at = 0; at < data.size(); at += 29016) {
      const uint32_t n = uint32_t(std::min<size_t>(29016, data.size() - at));
      ASSERT_EQ(host::WriteSpool(job, data.data() + at, n), int32_t(n));
    }
    EXPECT_FALSE(Exists(target));
    if (keep) {
      EXPECT_EQ(host::CloseJob(job), 1);
      EXPECT_TRUE(ReadFileBytes(target) == data);
      ASSERT_EQ(::unlink(target.c_str()), 0);
    } else {
      EXPECT_EQ(host::DeleteJob(job, 0), 1);
      EXPECT_FALSE(Exists(target));
    }
  }
  EXPECT_EQ(host::TakeSpoolError(), "");
}

// Writes of two jobs in turn from one thread, a third job opened and closed between them (a job
// leaving the table), and recording switched on half way: every write lands in its own job, in
// order, and the writes after the switch are recorded.
TEST_F(FileJobs, RememberedJobFollowsTheTable) {
  const std::string a = profile_.dir() + "/a.prn", b = profile_.dir() + "/b.prn";
  const std::string c = profile_.dir() + "/c.prn";
  host::SetFileOutput(a);
  const int16_t ja = host::OpenJob("FILE:", "a", 0);
  host::SetFileOutput(b);
  const int16_t jb = host::OpenJob("FILE:", "b", 0);
  ASSERT_GT(ja, 0);
  ASSERT_GT(jb, 0);
  std::string wroteA, wroteB;
  for (int i = 0; i < 200; ++i) {
    const std::string pa = "a" + std::to_string(i) + ";", pb = "b" + std::to_string(i) + ";";
    ASSERT_EQ(host::WriteSpool(ja, pa.data(), uint32_t(pa.size())), int32_t(pa.size()));
    ASSERT_EQ(host::WriteSpool(ja, pa.data(), uint32_t(pa.size())), int32_t(pa.size()));
    ASSERT_EQ(host::WriteSpool(jb, pb.data(), uint32_t(pb.size())), int32_t(pb.size()));
    wroteA += pa + pa;
    wroteB += pb;
    if (i == 50) {
      host::SetFileOutput(c);
      const int16_t jc = host::OpenJob("FILE:", "c", 0);
      ASSERT_EQ(host::WriteSpool(jc, "c", 1), 1);
      ASSERT_EQ(host::CloseJob(jc), 1);
      EXPECT_LT(host::WriteSpool(jc, "x", 1), 0) << "a closed job takes no write";
    }
    if (i == 120) host::RecordSpoolWrites(true);
  }
  const std::vector<std::string> recorded = host::TakeSpoolWrites();
  host::RecordSpoolWrites(false);
  EXPECT_EQ(recorded.size(), size_t(3 * 79)) << "rows 121 .. 199 were recorded";
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.front(), "a121;");
  EXPECT_EQ(host::CloseJob(ja), 1);
  EXPECT_EQ(host::CloseJob(jb), 1);
  EXPECT_EQ(ReadFileBytes(a), wroteA);
  EXPECT_EQ(ReadFileBytes(b), wroteB);
  EXPECT_EQ(ReadFileBytes(c), "c");
}

// Jobs written on threads of their own at once, each thread also opening and closing small jobs
// as it goes: no write goes astray.
TEST_F(FileJobs, JobsOnSeveralThreads) {
  constexpr int kThreads = 4;
  std::vector<std::string> targets, expected(kThreads);
  std::vector<int> accepted(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) targets.push_back(profile_.dir() + "/t" + std::to_string(t) + ".prn");
  std::vector<int16_t> jobs;
  for (int t = 0; t < kThreads; ++t) {
    host::SetFileOutput(targets[size_t(t)]);
    jobs.push_back(host::OpenJob("FILE:", "t", 0));
    ASSERT_GT(jobs.back(), 0);
  }
  host::SetFileOutput("");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        const std::string piece = std::to_string(t) + ":" + std::to_string(i) + ",";
        if (host::WriteSpool(jobs[size_t(t)], piece.data(), uint32_t(piece.size())) ==
            int32_t(piece.size())) {
          expected[size_t(t)] += piece;
          ++accepted[size_t(t)];
        }
        if (i % 500 == 0) {
          const int16_t spare = host::OpenJob("null:", "spare", 0);
          host::WriteSpool(spare, "z", 1);
          host::CloseJob(spare);
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(host::CloseJob(jobs[size_t(t)]), 1);
    EXPECT_EQ(ReadFileBytes(targets[size_t(t)]), expected[size_t(t)]);
    EXPECT_EQ(accepted[size_t(t)], 3000) << "every write of thread " << t << " was taken";
  }
}

}  // namespace
