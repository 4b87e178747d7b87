/*
 * Ties a device record to a spool job for the lifetime of one object, and runs a callable to
 * completion on a separate thread.
 */
#include "vector_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <pthread.h>

#include "platform/gdi/spool/spooler.h"

namespace stamp::test {

RecordedJob::RecordedJob(DeviceRecord* device) {
  char pattern[] = "/tmp/vector-job-XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  dir_ = dir ? dir : "/tmp";
  // "FILE:" carries no path, so the output path is set before the job opens.
  host::SetFileOutput(dir_ + "/job.prn");
  job_ = host::OpenJob("FILE:", "vector test", 0);
  EXPECT_GT(job_, 0) << host::TakeSpoolError();
  host::StartSpoolPage(job_);
  host::RecordSpoolWrites(true);
  // The result is dropped so that the first Take() starts without earlier entries.
  host::TakeSpoolWrites();
  device->spoolJob = job_;
}

RecordedJob::~RecordedJob() {
  host::RecordSpoolWrites(false);
  host::EndSpoolPage(job_);
  host::CloseJob(job_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> RecordedJob::Take() { return host::TakeSpoolWrites(); }

void RunOnSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // Passes the caller's fn by address, uncopied; the join below keeps it alive until the thread
  // ends.
  int rc = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attr);
  // On failure this returns from the function, so an unset thread is never joined.
  ASSERT_EQ(rc, 0);
  pthread_join(thread, nullptr);
}

}  // namespace stamp::test
