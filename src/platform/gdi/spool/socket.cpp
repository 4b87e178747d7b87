// Raw TCP to a printer port: resolve the host, then try its addresses in turn, each connect
// bounded by what is left of the timeout.
//
// A job counts as delivered only when the peer has acknowledged every byte and the connection
// ended cleanly: our side shuts down its writing half, then reads (and drops) whatever the peer
// still sends until it closes its own; a reset on the way (a peer that closed without reading
// everything) fails the job. Each wait ends the job with an error after the send timeout passes
// with no progress.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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

using Clock = std::chrono::steady_clock;

std::string Where(const Destination& dest) { return dest.target.host + ":" + dest.target.port; }

bool Reset(const Destination& dest, std::string& error) {
  error = "cannot send the job to " + Where(dest) +
          ": the connection was closed before the whole job was taken";
  return false;
}

bool Stalled(const Destination& dest, const char* what, std::string& error) {
  error = "cannot send the job to " + Where(dest) + ": " + what + " within " +
          std::to_string(dest.sendTimeoutSeconds) + " s of the job's end";
  return false;
}

// Reads until the peer closes its side; what it sends is dropped. Each byte read is progress.
bool AwaitPeerClose(Destination& dest, std::string& error) {
  const auto limit = std::chrono::seconds(dest.sendTimeoutSeconds);
  auto deadline = Clock::now() + limit;
  char scratch[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Stalled(dest, "the peer did not close the connection", error);
    pollfd p{dest.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = "cannot send the job to " + Where(dest) + ": " + std::strerror(errno);
      return false;
    }
    if (ready == 0) continue;   // the deadline check above ends it
    const ssize_t n = ::recv(dest.fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n > 0) {
      deadline = Clock::now() + limit;
      continue;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == ECONNRESET || errno == EPIPE) return Reset(dest, error);
    error = "cannot send the job to " + Where(dest) + ": " + std::strerror(errno);
    return false;
  }
}

// Waits until the peer has acknowledged every byte sent (and our end of the stream), or the
// connection was reset. Fewer bytes waiting is progress.
bool AwaitAcknowledged(Destination& dest, std::string& error) {
  constexpr int kPollMs = 5;
  const auto limit = std::chrono::seconds(dest.sendTimeoutSeconds);
  auto deadline = Clock::now() + limit;
  int lastWaiting = -1;
  for (;;) {
    int waiting = 0;
    if (::ioctl(dest.fd, SIOCOUTQ, &waiting) != 0) waiting = 0;
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(dest.fd, SOL_SOCKET, SO_ERROR, &pending, &size);
    if (pending == ECONNRESET || pending == EPIPE) return Reset(dest, error);
    if (pending != 0) {
      error = "cannot send the job to " + Where(dest) + ": " + std::strerror(pending);
      return false;
    }
    if (waiting == 0) return true;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    // Closed with bytes never acknowledged: the peer reset the connection.
    if (::getsockopt(dest.fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 &&
        info.tcpi_state == TCP_CLOSE)
      return Reset(dest, error);
    if (waiting != lastWaiting) {
      lastWaiting = waiting;
      deadline = Clock::now() + limit;
    }
    if (Clock::now() >= deadline)
      return Stalled(dest, "the peer did not acknowledge the end of the job", error);
    ::poll(nullptr, 0, kPollMs);
  }
}

}  // namespace

bool FinishSocket(Destination& dest, std::string& error) {
  if (::shutdown(dest.fd, SHUT_WR) != 0) {
    if (errno == ENOTCONN || errno == ECONNRESET || errno == EPIPE) return Reset(dest, error);
    error = "cannot send the job to " + Where(dest) + ": " + std::strerror(errno);
    return false;
  }
  return AwaitPeerClose(dest, error) && AwaitAcknowledged(dest, error);
}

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
