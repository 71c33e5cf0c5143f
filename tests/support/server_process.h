#pragma once
// The real pufkin-server as a child process on a free loopback port, for game tests that talk to
// it (link the test with the server's binary: add_dependencies(test_X pufkin-server)).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pk::test {

class ServerProcess {
 public:
  // Starts bin/pufkin-server with `args` plus its own data folder, --listen 127.0.0.1 --port 0
  // and --access-log off, and waits (up to 15 s) for its "listening" line. `env`: extra variables
  // such as PUFKIN_ADMIN_TOKEN (the caller's own token is never passed on). Running() is false
  // when it did not start; startLog() then says why.
  explicit ServerProcess(std::vector<std::string> args = {},
                         std::vector<std::pair<std::string, std::string>> env = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Running() const { return pid_ > 0 && port_ != 0; }
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT/game/" and ".../content/" (the server's default base paths).
  std::string GameUrl() const;
  std::string ContentUrl() const;
  const std::string& startLog() const { return startLog_; }
  // The folder of the content it serves (book.json, sounds/).
  static std::string ContentDir();
  static std::string Binary();

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string dataDir_;
  std::string startLog_;
};

}  // namespace pk::test
