/*
 * Accepts connections on one thread and answers each on a worker thread of its own, one request
 * per connection. A worker reads the request head, records it, asks the handler for a reply, waits
 * at the reply's gate if it has one, then sends the raw bytes and closes. The mutex guards the
 * recorded heads and the open gates, and one condition variable wakes the waiting workers both for
 * an opened gate and for shutdown. The handler is called without the lock, from several threads at
 * once, so it must cope with that.
 */
#include "tests/net/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace pk::test {

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname reads back which one.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // Set under the lock so that a worker between testing its condition and going to sleep cannot
    // miss the wake-up. The accept thread is joined first, because it adds to `workers_`.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  gateChanged_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  for (auto& w : workers_) w.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::Open(const std::string& gate) {
  {
    std::lock_guard lock(mutex_);
    // A gate stays open: requests that reach it later are not held.
    openGates_[gate] = true;
  }
  gateChanged_.notify_all();
}

std::vector<std::string> LoopbackServer::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

std::string LoopbackServer::Response(int status, const std::string& reason, const std::string& body,
                                     const std::string& contentType) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string LoopbackServer::Chunked(const std::string& body, size_t chunk) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // Sizes are written in hex: 4096 bytes give "1000". An empty body yields only the closing zero
  // chunk. `chunk` must not be 0, or the loop would never advance.
  for (size_t at = 0; at < body.size(); at += chunk) {
    const std::string piece = body.substr(at, chunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

void LoopbackServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackServer::Serve(int fd) {
  std::string in;
  char buf[4096];
  while (in.find("\r\n\r\n") == std::string::npos && !stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  const std::string head = in.substr(0, in.find("\r\n\r\n"));
  std::string target;
  // For "GET /hello HTTP/1.1" the spaces are at 3 and 10, so 6 characters from position 4 are
  // taken: "/hello".
  if (const auto sp = head.find(' '); sp != std::string::npos)
    target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
  {
    std::lock_guard lock(mutex_);
    // Recorded before any waiting, so a test can see that a held request has arrived.
    heads_.push_back(head);
  }
  Reply reply = handler_(target, head);
  {
    std::unique_lock lock(mutex_);
    if (reply.silent) gateChanged_.wait(lock, [&] { return stopping_.load(); });
    if (!reply.gate.empty()) gateChanged_.wait(lock, [&] { return stopping_ || openGates_[reply.gate]; });
  }
  if (!reply.silent && !stopping_) {
    size_t sent = 0;
    while (sent < reply.raw.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
      // up into an error return instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace pk::test
