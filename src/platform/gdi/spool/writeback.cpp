// Write-behind with sync_file_range, by windows of the file's offset:
//
//   offset  0        W        2W       3W   ...   after
//           [ waited ][ waited ][ started ][ being written ]
//
// Crossing the boundary kW starts writeback of [(k-1)W, kW) and waits for [(k-2)W, (k-1)W),
// which was started when boundary (k-1)W was crossed. Where sync_file_range is not to be had
// (another system, a file system without it) nothing happens and the final sync does all.
#include "platform/gdi/spool/writeback.h"

#include <fcntl.h>
#include <unistd.h>

namespace host::spool {

void WriteBehindSpan(int fd, uint64_t before, uint64_t after) {
#ifdef SYNC_FILE_RANGE_WRITE
  const uint64_t window = kWritebackBytes;
  for (uint64_t k = before / window + 1; k * window <= after; ++k) {
    ::sync_file_range(fd, off64_t((k - 1) * window), off64_t(window), SYNC_FILE_RANGE_WRITE);
    if (k >= 2)
      ::sync_file_range(fd, off64_t((k - 2) * window), off64_t(window),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
  }
#else
  (void)fd;
  (void)before;
  (void)after;
#endif
}

void WriteBehind(int fd, size_t length) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || size_t(position) < length) return;
  WriteBehindSpan(fd, uint64_t(position) - length, uint64_t(position));
}

}  // namespace host::spool
