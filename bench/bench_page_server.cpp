// The local page server: the time of one page request (connect, head, answer, close) on an idle
// server and with 50 slow clients that each hold a connection with one byte of a head sent; and
// the time the server takes to refuse a 1000 MB chunked body sent without the credential.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/page_server.h"

namespace {

// Opens a blocking TCP connection to the loopback address; port is in host byte order. The caller
// owns the descriptor and closes it; a refused connection gives -1.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}


void BM_PageRequest(benchmark::State& state) {
  stamp::app::PageServer server({{"/api/ping", "GET", true}},
                                [](const stamp::app::PageRequest&) { return stamp::app::PageResponse{}; });
  std::string error;
  if (!server.Start(0, &error)) return state.SkipWithError(error.c_str());
  // The crowd connects before the timed loop and stays open until after it. None of these clients
  // sends the rest of its head, so range(0) connections remain unfinished throughout.
  std::vector<int> crowd;
  for (int i = 0; i < state.range(0); ++i) {
    const int fd = Connect(server.port());
    ::send(fd, "G", 1, MSG_NOSIGNAL);
    crowd.push_back(fd);
  }
  const std::string request = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nX-Stamp-Session: " + server.credential() + "\r\n\r\n";
  char buf[4096];
  for (auto _ : state) {
    const int fd = Connect(server.port());
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ssize_t got = 0;
    // Reads until the server closes its end or an error comes, so the close is part of the time.
    // The answer's bytes are only counted; each read overwrites the last.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got += n;
    ::close(fd);
    if (got == 0) state.SkipWithError("no answer");
  }
  for (int fd : crowd) ::close(fd);
}
BENCHMARK(BM_PageRequest)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

// The head carries no X-Stamp-Session line. The client goes on sending chunks until a send fails
// or 1000 MiB have gone out, which is 16000 chunks.
void BM_RefuseHugeChunkedBody(benchmark::State& state) {
  stamp::app::PageServer server({{"/api/ping", "POST", true}},
                                [](const stamp::app::PageRequest&) { return stamp::app::PageResponse{}; });
  std::string error;
  if (!server.Start(0, &error)) return state.SkipWithError(error.c_str());
  const std::string head = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are written in hexadecimal: 10000 is 65536, the number of x bytes that follow.
  const std::string chunk = "10000\r\n" + std::string(65536, 'x') + "\r\n";
  double taken = 0;
  for (auto _ : state) {
    const int fd = Connect(server.port());
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Counts body bytes alone, without the size lines. MSG_NOSIGNAL makes a send on a closed
    // connection return an error, which ends the loop, where SIGPIPE would end the process.
    uint64_t sent = 0;
    while (sent < (uint64_t{1000} << 20) && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) sent += 65536;
    ::close(fd);
    taken += double(sent);
  }
  state.counters["body_bytes_taken"] = benchmark::Counter(taken / double(state.iterations()));
}
BENCHMARK(BM_RefuseHugeChunkedBody)->Unit(benchmark::kMillisecond);

}  // namespace
