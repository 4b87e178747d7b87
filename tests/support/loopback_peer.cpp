#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace stamp::test {

LoopbackSocket ListenOnLoopback(int backlog, int receiveBuffer, bool reuseAddress) {
  LoopbackSocket s;
  s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s.fd < 0) return s;
  if (receiveBuffer > 0) ::setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (reuseAddress) {
    const int yes = 1;
    ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(s.fd, backlog);
  // The bind asked for port 0, which lets the system choose, so the real port has to be read back.
  socklen_t n = sizeof a;
  ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &n);
  s.port = ntohs(a.sin_port);
  return s;
}

LoopbackPeer::LoopbackPeer(Peer peer, int receiveBuffer) : peer_(peer) {
  // Without a socket fd_ is -1; poll ignores a negative descriptor, so the thread just waits until
  // Stop.
  const LoopbackSocket s = ListenOnLoopback(1, receiveBuffer);
  fd_ = s.fd;
  port_ = s.port;
  thread_ = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
  Stop();
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackPeer::Stop() {
  done_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackPeer::Received() {
  Stop();
  return got_;
}

// True when fd has something to read (or has ended); false once the test is done.
bool LoopbackPeer::Wait(int fd) {
  while (!done_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

void LoopbackPeer::Serve() {
  if (!Wait(fd_)) return;
  const int c = ::accept(fd_, nullptr, nullptr);
  if (c < 0) return;
  char buf[65536];
  size_t limit = peer_ == Peer::kReadsSomeThenCloses ? 64 * 1024 : SIZE_MAX;
  if (peer_ == Peer::kClosesAtOnce) limit = 0;
  if (peer_ != Peer::kNeverReads) {
    while (received_ < limit && Wait(c)) {
      const ssize_t n = ::read(c, buf, std::min(sizeof buf, limit - received_));
      if (n <= 0) break;
      got_.append(buf, size_t(n));
      received_ += size_t(n);
    }
  }
  if (peer_ == Peer::kNeverReads || peer_ == Peer::kReadsAllNeverCloses)
    while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(c);
}

}  // namespace stamp::test
