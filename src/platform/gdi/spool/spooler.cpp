// The spooler's job table: the calls of host/spool.h and the host program's side of spooler.h.
//
// Each job gathers its bytes in a buffer (the driver makes many writes of a few bytes) and hands
// them on when it is full and at CloseJob, in call order, unchanged. A job with a write thread (a
// file job; standard output or a FIFO that is a file or a pipe: write_thread.h) gathers them in the
// thread's buffers: every byte is copied there and a full buffer goes to the thread, so the caller
// goes on while the disk or the pipe takes it. Any other job (a character device, a socket) has a
// buffer of kSpoolBufferBytes written on the caller's thread, and a large write goes out with the
// buffered bytes in one call rather than through it. A job whose destination fails (a write on the
// caller's thread, or on the write thread, seen at the next call on the job) is kept as failed:
// its destination is dropped at once (no partial file under the target name), its error waits for
// TakeSpoolError, and every later call on it does nothing and answers -1 until CloseJob or
// DeleteJob removes it. Handles count up and are not reused while a job holds them, so a stale
// handle finds no job rather than another's.
//
// The table is shared by the host's threads: one mutex guards the table, the error and the test
// record; each job has its own claim for its writes, so a slow socket holds up only its own job.
//
// A write, the driver's most frequent call (one for every segment of a row), takes no lock in
// the common case: each thread remembers the last job it wrote to, valid while no job has left
// the table and recording has not changed since (one counter, read once), and claims the job
// with one atomic exchange rather than a mutex.
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <vector>

#include "host/spool.h"
#include "platform/gdi/spool/destination.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/gdi/spool/write_pieces.h"

namespace host {

namespace {

using spool::Destination;

// A job's claim: held by one call at a time on the job. Writes are short; a thread finding it
// held (another thread's slow socket write, a close) yields until it is free.
class JobClaim {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct Job {
  JobClaim mutex;
  Destination dest;
  std::vector<uint8_t> buffer;   // without a write thread: kSpoolBufferBytes
  uint8_t* room = nullptr;       // where the bytes gather: buffer, or the write thread's buffer
  size_t capacity = 0;           // of room; the first `used` bytes are the job's
  size_t used = 0;
  bool failed = false;
};

struct Spooler {
  std::mutex mutex;
  std::map<int16_t, std::shared_ptr<Job>> jobs;
  int16_t lastHandle = 0;
  std::string fileOutput;
  std::string error;
  std::set<int16_t> cancelled;
  bool recording = false;
  std::vector<std::string> writes;
};

Spooler& S() {
  static Spooler spooler;
  return spooler;
}

// Raised whenever a job leaves the table or recording is switched: every thread's remembered
// job is then looked up again.
std::atomic<uint64_t> gTableEpoch{1};

struct LastJob {
  int16_t handle = 0;
  uint64_t epoch = 0;              // 0: nothing remembered
  std::shared_ptr<Job> job;        // keeps the job alive while remembered
};
thread_local LastJob tLastJob;

void RecordError(const std::string& error) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  if (s.error.empty()) s.error = error;
}

std::shared_ptr<Job> FindJob(int16_t handle) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.jobs.find(handle);
  return it == s.jobs.end() ? nullptr : it->second;
}

std::shared_ptr<Job> RemoveJob(int16_t handle) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.jobs.find(handle);
  if (it == s.jobs.end()) return nullptr;
  std::shared_ptr<Job> job = it->second;
  s.jobs.erase(it);
  gTableEpoch.fetch_add(1, std::memory_order_acq_rel);
  return job;
}

// With the job's lock held.
void Fail(Job& job, const std::string& error) {
  job.failed = true;
  job.room = nullptr;
  job.capacity = 0;
  job.used = 0;
  job.buffer.clear();
  job.buffer.shrink_to_fit();
  spool::DiscardDestination(job.dest);
  RecordError(error);
}

// With the job's lock held: fails the job with the error of its write thread.
[[gnu::noinline]] bool FailFromWriteThread(Job& job) {
  std::string error;
  job.dest.writer->Healthy(error);
  Fail(job, error);
  return false;
}

// With the job's lock held: whether the job may go on. A write thread that failed since the last
// call fails the job now.
inline bool Usable(Job& job) {
  if (job.failed) return false;
  if (job.dest.writer == nullptr || !job.dest.writer->Failed()) return true;
  return FailFromWriteThread(job);
}

// The buffered bytes to the destination: to the write thread, which gives the next buffer, or
// written here.
bool Flush(Job& job) {
  if (job.used == 0) return true;
  std::string error;
  if (spool::WriteThread* writer = job.dest.writer.get()) {
    if (!writer->Hand(job.used, error)) {
      Fail(job, error);
      return false;
    }
    job.room = writer->Buffer();
  } else if (!spool::WriteDestination(job.dest, job.room, job.used, error)) {
    Fail(job, error);
    return false;
  }
  job.used = 0;
  return true;
}

}  // namespace

void SetFileOutput(const std::string& path) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  s.fileOutput = path;
}

std::string TakeSpoolError() {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  std::string error;
  error.swap(s.error);
  return error;
}

void CancelJob(int16_t hdc) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  s.cancelled.insert(hdc);
}

void ClearCancel(int16_t hdc) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  s.cancelled.erase(hdc);
}

void RecordSpoolWrites(bool on) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  s.recording = on;
  s.writes.clear();
  gTableEpoch.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<std::string> TakeSpoolWrites() {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> writes;
  writes.swap(s.writes);
  return writes;
}

int OpenJobCount() {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  return int(s.jobs.size());
}

int16_t OpenJob(const char* port, const char* /*title*/, int16_t /*hdc*/) {
  std::string fileOutput;
  {
    Spooler& s = S();
    std::lock_guard lock(s.mutex);
    fileOutput = s.fileOutput;
  }
  spool::Target target;
  std::string error;
  auto job = std::make_shared<Job>();
  if (!spool::ResolvePort(port, fileOutput, target, error) ||
      !spool::OpenDestination(target, job->dest, error)) {
    RecordError(error);
    return -1;
  }
  if (job->dest.writer != nullptr) {
    job->room = job->dest.writer->Buffer();
    job->capacity = spool::kWriteThreadBufferBytes;
  } else {
    job->buffer.resize(kSpoolBufferBytes);
    job->room = job->buffer.data();
    job->capacity = kSpoolBufferBytes;
  }

  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    s.lastHandle = s.lastHandle == 0x7FFF ? 1 : int16_t(s.lastHandle + 1);
    if (s.jobs.count(s.lastHandle) == 0) {
      s.jobs.emplace(s.lastHandle, job);
      return s.lastHandle;
    }
  }
  spool::DiscardDestination(job->dest);
  if (s.error.empty()) s.error = "cannot open another job: too many jobs are open";
  return -1;
}

int16_t StartSpoolPage(int16_t handle) {
  std::shared_ptr<Job> job = FindJob(handle);
  if (job == nullptr) return -1;
  std::lock_guard lock(job->mutex);
  return Usable(*job) ? 1 : -1;
}

int16_t EndSpoolPage(int16_t handle) { return StartSpoolPage(handle); }

namespace {

// Without a write thread, writes from this size on go out with the buffered bytes in one call
// instead of through the buffer (a raw row of a wide page), so they are not copied first; smaller
// ones always fit the buffer once it is flushed.
constexpr uint32_t kDirectWriteBytes = 16 * 1024;
static_assert(kDirectWriteBytes <= kSpoolBufferBytes);

// A write that does not fit what is left of the buffer, or goes out directly: the buffer is
// filled and goes on as often as it takes (the rest of the write starts the next one).
[[gnu::noinline]] int32_t WriteOnward(Job& job, const uint8_t* data, uint32_t length) {
  if (length >= kDirectWriteBytes && job.dest.writer == nullptr) {
    std::string error;
    if (!spool::WritePieces(job.dest, job.room, job.used, data, length, error)) {
      Fail(job, error);
      return -1;
    }
    job.used = 0;
    return int32_t(length);
  }
  size_t left = length;
  while (left > job.capacity - job.used) {
    const size_t part = job.capacity - job.used;
    std::memcpy(job.room + job.used, data, part);
    job.used += part;
    data += part;
    left -= part;
    if (!Flush(job)) return -1;
  }
  if (left > 0) std::memcpy(job.room + job.used, data, left);
  job.used += left;
  return int32_t(length);
}

// The write itself, with the job claimed. The common case, a few bytes that fit the buffer, is
// one copy.
inline int32_t WriteClaimed(Job& job, const void* bytes, uint32_t length) {
  if (!Usable(job)) return -1;
  if (length == 0) return 0;   // bytes may be null then
  const auto* data = static_cast<const uint8_t*>(bytes);
  if (length < kDirectWriteBytes && length <= job.capacity - job.used) {
    std::memcpy(job.room + job.used, data, length);
    job.used += length;
    return int32_t(length);
  }
  return WriteOnward(job, data, length);
}

}  // namespace

namespace {

// One write of length bytes to the handle's job. The job this thread wrote to last is still the
// handle's while the table's epoch has not moved (no job has left, recording is as it was, and it
// was off), and is claimed with no lock; otherwise the job is found, and record(writes) adds the
// call's writes while recording is on, under one hold of the table's lock (false from it refuses
// the call).
template <typename Record>
int32_t WriteToJob(int16_t handle, const void* bytes, uint32_t length, Record record) {
  LastJob& last = tLastJob;
  if (last.job != nullptr && last.handle == handle &&
      last.epoch == gTableEpoch.load(std::memory_order_acquire)) {
    std::lock_guard claim(last.job->mutex);
    return WriteClaimed(*last.job, bytes, length);
  }
  std::shared_ptr<Job> job;
  {
    Spooler& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.jobs.find(handle);
    if (it == s.jobs.end()) return -1;
    job = it->second;
    if (s.recording) {
      if (!record(s.writes)) return -1;
      last = LastJob{};
    } else {
      // The epoch read under the table's lock: a job leaving or recording switched after it
      // raises it again.
      last = LastJob{handle, gTableEpoch.load(std::memory_order_acquire), job};
    }
  }
  std::lock_guard claim(job->mutex);
  return WriteClaimed(*job, bytes, length);
}

}  // namespace

int32_t WriteSpool(int16_t handle, const void* bytes, uint32_t length) {
  // The driver's most frequent call: a few bytes (one segment of a row).
  if (bytes == nullptr && length != 0) return -1;
  return WriteToJob(handle, bytes, length, [&](std::vector<std::string>& writes) {
    writes.emplace_back(static_cast<const char*>(bytes), length);
    return true;
  });
}

int32_t WriteSpoolPieces(int16_t handle, const void* bytes, uint32_t length, const uint32_t* lengths,
                         uint32_t count) {
  // The pieces go on as one stretch of bytes: the destination receives what the WriteSpool
  // calls of the pieces would have given it, in the same order, with one claim of the job; a
  // recording shows them as those calls. A row's pieces are thousands of short commands: adding
  // up their lengths on every call would cost more than the claim, so it is done for a recording
  // only, whose writes have to be cut from them anyway.
  if ((count != 0 && lengths == nullptr) || length > uint32_t(INT32_MAX) || (bytes == nullptr && length != 0))
    return -1;
  return WriteToJob(handle, bytes, length, [&](std::vector<std::string>& writes) {
    uint64_t total = 0;
    for (uint32_t k = 0; k < count; ++k) total += lengths[k];
    if (total != length) return false;
    const char* at = static_cast<const char*>(bytes);
    for (uint32_t k = 0; k < count; ++k) {
      writes.emplace_back(at, lengths[k]);
      at += lengths[k];
    }
    return true;
  });
}

int16_t CloseJob(int16_t handle) {
  std::shared_ptr<Job> job = RemoveJob(handle);
  if (job == nullptr) return -1;
  std::lock_guard lock(job->mutex);
  if (!Usable(*job) || !Flush(*job)) return -1;
  std::string error;
  if (!spool::FinishDestination(job->dest, error)) {
    Fail(*job, error);
    return -1;
  }
  return 1;
}

int16_t DeleteJob(int16_t handle, int16_t /*flags*/) {
  std::shared_ptr<Job> job = RemoveJob(handle);
  if (job == nullptr) return -1;
  std::lock_guard lock(job->mutex);
  const bool usable = Usable(*job);
  spool::DiscardDestination(job->dest);
  return usable ? 1 : -1;
}

int16_t QueryAbort(int16_t hdc, int16_t /*reserved*/) {
  Spooler& s = S();
  std::lock_guard lock(s.mutex);
  return s.cancelled.count(hdc) != 0 ? 0 : 1;
}

}  // namespace host
