// Raw TCP to a printer port: resolve the host, then try its addresses in turn, each connect
// bounded by what is left of the timeout.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/gdi/spool/destination.h"

namespace host::spool {

namespace {

// Connects fd (non-blocking) within timeoutMs; 0 on success, else an errno value.
int ConnectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int result = 0;
  if (::connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    socklen_t size = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return errno;
    if (result != 0) return result;
  }
  ::fcntl(fd, F_SETFL, flags);   // the job's writes block
  return 0;
}

}  // namespace

bool ConnectSocket(const std::string& host, const std::string& port, int timeoutSeconds, int& fd,
                   std::string& error) {
  const std::string where = host + ":" + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "cannot send the job to " + where + ": host '" + host + "' not found (" +
            ::gai_strerror(rc) + ")";
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  int lastError = ETIMEDOUT;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      lastError = ETIMEDOUT;
      break;
    }
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    lastError = ConnectWithin(s, a->ai_addr, a->ai_addrlen, int(left));
    if (lastError == 0) {
      ::freeaddrinfo(found);
      fd = s;
      return true;
    }
    ::close(s);
  }
  ::freeaddrinfo(found);
  error = "cannot send the job to " + where + ": " + std::strerror(lastError);
  return false;
}

}  // namespace host::spool
