#pragma once
// Servers for the online end-to-end tests: the real pufkin-server on a free loopback port, and a
// small stand-in HTTP server that answers the way a broken or hostile server would.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/server_process.h"

namespace pufkin::test {

// One GET on a fresh connection; the body, or "" with status 0 when nothing came.
struct Answer {
  int status = 0;
  std::string body;
};
Answer HttpGet(uint16_t port, const std::string& target, const std::string& bearer = {});

// pufkin-server (tests/support's ServerProcess) with its store in `dir`, so operator commands
// can reach it, and the administrator token in a private file.
class GameServer {
 public:
  GameServer(const std::string& dir, const std::string& token, int messageIntervalMs);
  ~GameServer();
  uint16_t port() const;
  std::string baseUrl() const;
  // Runs an operator command on the same store (--set-chat off, ...).
  int Operator(const std::string& flag, const std::string& value) const;

 private:
  std::unique_ptr<pk::test::ServerProcess> process_;
  std::string dir_;
};

// A port on which nothing listens.
uint16_t ClosedPort();

// Answers every request the same way: after `delaySeconds`, with `body` (status 200); with
// `neverEnds`, headers and a little body and then nothing more until the client lets go.
class StandInServer {
 public:
  StandInServer();
  ~StandInServer();
  uint16_t port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/game/"; }
  void Answer(std::string body, double delaySeconds = 0, bool neverEnds = false);
  // The n-th request gets bodies[n] (the last one from then on).
  void AnswerSequence(std::vector<std::string> bodies);
  int requests() const { return requests_; }

 private:
  void Serve(int fd);
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::string body_;
  std::vector<std::string> sequence_;
  std::mutex mutex_;
  double delay_ = 0;
  bool neverEnds_ = false;
};

}  // namespace pufkin::test
