// Where a job's bytes go (private to the spooler): a port name resolved to a target, and the open
// destination a job writes to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// An open destination. A file job writes to tempPath, beside the target, until Finish renames it.
struct Destination {
  Target target;
  int fd = -1;
  bool ownsFd = true;      // standard output is written but never closed
  std::string tempPath;    // file jobs only
};

// Each returns false with a sentence in error (naming the path or host and the reason).
bool OpenDestination(const Target& target, Destination& dest, std::string& error);
bool WriteDestination(Destination& dest, const uint8_t* bytes, size_t length, std::string& error);
// Makes the job final: a file job is synced and renamed onto its target.
bool FinishDestination(Destination& dest, std::string& error);
// Drops the job: closes it and removes a file job's temporary file.
void DiscardDestination(Destination& dest);

// Opened by OpenDestination for the kinds that need more than open(2).
bool OpenFileJob(const std::string& path, Destination& dest, std::string& error);
bool ConnectSocket(const std::string& host, const std::string& port, int timeoutSeconds, int& fd,
                   std::string& error);

}  // namespace host::spool
