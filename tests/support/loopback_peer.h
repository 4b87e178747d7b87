// A loopback TCP peer for socket:// ports: listens on 127.0.0.1 at a port the system picks and
// serves the one connection it accepts as the test says, until the test is done with it.
//
//   stamp::test::LoopbackPeer peer(stamp::test::Peer::kNeverReads);
//   ... print to "socket://127.0.0.1:" + std::to_string(peer.port()) ...
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace stamp::test {

// A listening TCP socket on 127.0.0.1 at a free port; fd -1 when none could be made.
struct LoopbackSocket {
  int fd = -1;
  uint16_t port = 0;
};
// receiveBuffer > 0 sets the socket's receive buffer (accepted connections inherit it: a small one
// makes a peer that stops reading stall the sender sooner); reuseAddress sets SO_REUSEADDR.
LoopbackSocket ListenOnLoopback(int backlog, int receiveBuffer = 0, bool reuseAddress = false);

// What the peer does with the connection it accepts.
enum class Peer {
  kReadsAllThenCloses,   // a well-behaved engraver
  kClosesAtOnce,         // accepts and closes without reading a byte
  kReadsSomeThenCloses,  // takes 64 KiB, then closes
  kNeverReads,           // accepts, then neither reads nor closes
  kReadsAllNeverCloses,  // reads to the end of the job and keeps the connection open
};

class LoopbackPeer {
 public:
  explicit LoopbackPeer(Peer peer, int receiveBuffer = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  uint16_t port() const { return port_; }
  // The bytes taken so far.
  size_t received() const { return received_; }
  // Ends the serving (the connection is closed) and gives the bytes taken.
  std::string Received();

 private:
  bool Wait(int fd);
  void Serve();
  void Stop();

  Peer peer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<size_t> received_{0};
  std::string got_;
  std::thread thread_;
};

}  // namespace stamp::test
