// writev for files, devices and standard output, sendmsg without SIGPIPE for sockets; a short
// write goes on with what is left. Should the call fail, what is left goes to WriteDestination,
// which fails the same way and says so in its words.
#include "platform/gdi/spool/write_pieces.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "platform/gdi/spool/writeback.h"

namespace host::spool {

bool WritePieces(Destination& dest, const uint8_t* first, size_t firstLength, const uint8_t* second,
                 size_t secondLength, std::string& error) {
  const bool socket = dest.target.kind == Target::Kind::kSocket;
  iovec pieces[2] = {{const_cast<uint8_t*>(first), firstLength},
                     {const_cast<uint8_t*>(second), secondLength}};
  int at = firstLength == 0 ? 1 : 0;
  while (at < 2) {
    ssize_t n;
    if (socket) {
      msghdr message{};
      message.msg_iov = pieces + at;
      message.msg_iovlen = size_t(2 - at);
      n = ::sendmsg(dest.fd, &message, MSG_NOSIGNAL);
    } else {
      n = ::writev(dest.fd, pieces + at, 2 - at);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      for (; at < 2; ++at)
        if (!WriteDestination(dest, static_cast<const uint8_t*>(pieces[at].iov_base),
                              pieces[at].iov_len, error))
          return false;
      return true;
    }
    if (!dest.tempPath.empty()) WriteBehind(dest.fd, size_t(n));
    size_t done = size_t(n);
    while (at < 2 && done >= pieces[at].iov_len) done -= pieces[at++].iov_len;
    if (at < 2) {
      pieces[at].iov_base = static_cast<uint8_t*>(pieces[at].iov_base) + done;
      pieces[at].iov_len -= done;
    }
  }
  return true;
}

}  // namespace host::spool
