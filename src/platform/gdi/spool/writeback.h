// Writeback of a file job while it is written: the disk works on the job as it grows instead of
// taking all of it in the one sync at the end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host::spool {

// Called after the bytes [before, after) of the file open on fd were written. Every window of
// kWritebackBytes the bytes completed start going to the disk, and the window before them is
// waited for, so the file's dirty pages stay within two windows. The sync at the job's end still
// makes the whole job durable before it takes its name; this only spreads the work.
void WriteBehindSpan(int fd, uint64_t before, uint64_t after);

// The same for length bytes just appended at the file's position (read from the file).
void WriteBehind(int fd, size_t length);

constexpr size_t kWritebackBytes = size_t(8) << 20;

}  // namespace host::spool
