#pragma once
// A small HTTP server on 127.0.0.1 for the answers a well-behaved server never gives: silence,
// bodies cut off or far too big, a gate that holds an answer back until the test opens it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pk::test {

class LoopbackServer {
 public:
  struct Reply {
    std::string raw;          // bytes sent as they are (status line, headers, body)
    bool silent = false;      // send nothing, keep the connection open until the server stops
    std::string gate;         // non-empty: wait until Open(gate) before sending
  };
  using Handler = std::function<Reply(const std::string& target, const std::string& head)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const;
  void Open(const std::string& gate);
  // The request heads received so far (request line and headers).
  std::vector<std::string> heads() const;

  // A complete response with Content-Length.
  static std::string Response(int status, const std::string& reason, const std::string& body,
                              const std::string& contentType = "text/plain; charset=utf-8");
  // A response whose body comes in chunks, with no Content-Length (the size is not known ahead).
  static std::string Chunked(const std::string& body, size_t chunk = 4096);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::condition_variable gateChanged_;
  std::map<std::string, bool> openGates_;
  std::vector<std::string> heads_;
  std::vector<std::thread> workers_;
};

}  // namespace pk::test
