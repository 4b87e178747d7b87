// Where a job's bytes go (private to the spooler): a port name resolved to a target, and the open
// destination a job writes to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/spool/write_thread.h"

namespace host::spool {

struct Target {
  enum class Kind { kFile, kStandardOutput, kDevice, kSocket };
  Kind kind = Kind::kFile;
  std::string path;   // kFile, kDevice
  std::string host;   // kSocket
  std::string port;   // kSocket: the service, decimal
};

// The port's target: "FILE:" is fileOutput ("-" standard output), a key of the profile's [ports]
// section maps to a device path or socket://HOST:PORT, anything else (a trailing ':' dropped) is a
// file path. False, with a sentence in error, when the port gives no usable target.
bool ResolvePort(const char* port, const std::string& fileOutput, Target& target,
                 std::string& error);

// An open destination. A file job writes to tempPath, beside the file it replaces (finalPath),
// until Finish renames it; a target that is no regular file is written in place (no tempPath).
// A job with a write thread (writer: a file job, standard output or a FIFO that is a file or a
// pipe) has its bytes go through it: the spooler fills the thread's buffers instead of calling
// WriteDestination.
struct Destination {
  Target target;
  int fd = -1;
  bool ownsFd = true;      // standard output is written but never closed
  bool stream = false;     // a socket: written with send(), so a vanished peer is an error
  int sendTimeoutSeconds = 0;   // sockets: seconds without progress before the job fails
  std::string tempPath;    // file jobs only
  std::string finalPath;   // file jobs: the target path, symbolic links followed
  int signalSlot = -1;     // tempPath's registration for removal on SIGINT/SIGTERM
  std::unique_ptr<WriteThread> writer;   // null: written on the caller's thread
};

// Each returns false with a sentence in error (naming the path or host and the reason).
bool OpenDestination(const Target& target, Destination& dest, std::string& error);
bool WriteDestination(Destination& dest, const uint8_t* bytes, size_t length, std::string& error);
// Makes the job final: its write thread is waited for, then a file job is synced and renamed onto
// its target; should the thread have failed, the job is discarded with the thread's error.
bool FinishDestination(Destination& dest, std::string& error);
// Drops the job: ends its write thread, closes it and removes a file job's temporary file.
void DiscardDestination(Destination& dest);

// Opened by OpenDestination for the kinds that need more than open(2). OpenFileJob follows
// symbolic links (a dangling one names the file to create), writes a target that exists and is no
// regular file (device, FIFO, socket) in place and any other as a temporary beside it.
bool OpenFileJob(const std::string& path, Destination& dest, std::string& error);
// A file job's end: synced, renamed onto finalPath; a target written in place is closed.
bool FinishFileJob(Destination& dest, std::string& error);
bool ConnectSocket(const std::string& host, const std::string& port, int timeoutSeconds, int& fd,
                   std::string& error);
// A socket job's end: every byte acknowledged by the peer and the connection closed by both
// sides, each within the send timeout without progress.
bool FinishSocket(Destination& dest, std::string& error);

}  // namespace host::spool
