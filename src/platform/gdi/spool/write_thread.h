// A job's bytes written on a thread of their own, so that the thread that makes the rows goes
// on while the disk (or a pipe's reader) takes them, and waits only when it is ahead by every
// buffer:
//
//   caller:  copies into the current buffer, ──Hand──▶ [handed, in order] ──▶ thread: write(2),
//            takes a free one (waits only when                                writeback window
//            all are handed, none written yet)  ◀──── written buffers come back free
//
// Memory: at most kWriteThreadBuffers buffers of kWriteThreadBufferBytes (8 MiB) a job, made as
// they are first needed, so a job smaller than one buffer holds one. Dirty pages of a file job
// stay within the writeback windows, as the thread waits for the older ones.
//
// The first write that fails (no space left, an I/O error) ends the writing: what was handed
// after it is dropped, and Healthy, Hand and Drain answer false with the error from then on. The
// file descriptor stays its owner's; the thread only writes to it.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host::spool {

constexpr size_t kWriteThreadBufferBytes = size_t(2) << 20;
constexpr int kWriteThreadBuffers = 4;

class WriteThread {
 public:
  // Starts the thread that writes to fd. what begins every error sentence ("cannot write the
  // job to '/out/job.prn'"); writeBehind starts writeback window by window (a file written from
  // its start). replaced, when not -1, is open on the file the job is to replace: before anything
  // else the thread drops that file's pages from the cache, so that the rename which replaces it
  // has fewer to drop, and closes it. Throws std::system_error when no thread can be started,
  // std::bad_alloc when there is no memory for the first buffer.
  WriteThread(int fd, std::string what, bool writeBehind, int replaced = -1);
  ~WriteThread();   // Abandon
  WriteThread(const WriteThread&) = delete;
  WriteThread& operator=(const WriteThread&) = delete;

  // The buffer being filled: kWriteThreadBufferBytes long.
  uint8_t* Buffer() const { return current_; }
  // Whether a write has failed; then Healthy gives the error.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // False, with the sentence in error, once a write has failed.
  bool Healthy(std::string& error) const;
  // Hands on the first used bytes of Buffer() to be written after those handed before, and makes
  // another buffer current. False with the error once a write has failed.
  bool Hand(size_t used, std::string& error);
  // Waits until every handed byte is written, then ends the thread. False with the error of the
  // write that failed.
  bool Drain(std::string& error);
  // Ends the thread without writing what is still handed (a write under way is finished first).
  void Abandon();

 private:
  struct Piece {
    uint8_t* bytes;
    size_t length;
  };
  void Run();
  bool WriteOut(const uint8_t* bytes, size_t length, std::string& error);
  void Stop(bool abandon);

  const int fd_;
  const std::string what_;
  const bool writeBehind_;
  int replaced_;                       // the thread's once started
  uint64_t written_ = 0;               // the thread's: bytes in the file so far
  uint64_t failAfter_;                 // test hook: writes past this many bytes fail
  int failError_;
  uint8_t* current_ = nullptr;         // the caller's
  alignas(64) std::atomic<bool> failed_{false};   // read on every write: a line of its own
  alignas(64) mutable std::mutex mutex_;          // guards what follows
  std::condition_variable handed_;     // the thread waits for a piece or the end
  std::condition_variable freed_;      // the caller waits for a buffer or a failure
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;   // room for kWriteThreadBuffers made at once
  std::vector<uint8_t*> free_;                        // the same
  std::array<Piece, kWriteThreadBuffers> pieces_{};   // handed, from firstPiece_: one a buffer at most
  size_t firstPiece_ = 0;
  size_t pieceCount_ = 0;
  bool closing_ = false;
  bool abandoned_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace host::spool
