/*
 * Provides the other end of the wire for the online tests: a small blocking HTTP client, the real
 * server run as a child process, and a scripted server that gives whatever answer a test has set.
 * Everything stays on the loopback address. The scripted server accepts on one thread and serves
 * each connection on another; the test sets the reply before it starts a client. Their waiting
 * loops watch stop_, so the destructor can end and join them.
 */
#include "tests/online/servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <mutex>
#include <vector>

namespace pufkin::test {
namespace {

int Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. As the
// socket is already listening on return, a client may connect before anyone calls accept.
int Listen(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 16);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL a client that hung
// up early would kill the whole test process with SIGPIPE; here the rest is simply dropped.
void SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace

// The request asks the server to close the connection, and that close marks the end of the answer.
// Five seconds of silence also end the reading. If there is no connection or no HTTP header, the
// answer is returned as it was default-made.
Answer HttpGet(uint16_t port, const std::string& target, const std::string& bearer) {
  Answer a;
  int fd = Connect(port);
  if (fd < 0) return a;
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!bearer.empty()) req += "Authorization: Bearer " + bearer + "\r\n";
  SendAll(fd, req + "\r\n");
  std::string raw;
  char buf[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 5000) > 0) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  size_t head = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || head == std::string::npos) return a;
  // In "HTTP/1.1 200" the status digits begin at index 9.
  a.status = std::atoi(raw.c_str() + 9);
  a.body = raw.substr(head + 4);
  return a;
}

// The token file and the content directory must exist before the process starts. The temporary
// stream closes, and so flushes, the file at the end of its statement.
GameServer::GameServer(const std::string& dir, const std::string& token, int messageIntervalMs) : dir_(dir) {
  const std::string tokenFile = dir + "/token";
  std::ofstream(tokenFile) << token << "\n";
  chmod(tokenFile.c_str(), 0600);
  mkdir((dir + "/content").c_str(), 0700);
  process_ = std::make_unique<pk::test::ServerProcess>(std::vector<std::string>{
      "--store", "sqlite:" + dir + "/pufkin.sqlite", "--content", dir + "/content", "--admin-token-file", tokenFile,
      "--message-interval-ms", std::to_string(messageIntervalMs)});
}

GameServer::~GameServer() = default;
uint16_t GameServer::port() const { return process_->Running() ? process_->Port() : 0; }
std::string GameServer::baseUrl() const { return process_->GameUrl(); }

// Runs the server program once more on the same store and returns its exit code, or -1 if a signal
// ended it. A failed exec gives 127 through _exit, so the child does not run the test process's
// exit handlers.
int GameServer::Operator(const std::string& flag, const std::string& value) const {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string binary = pk::test::ServerProcess::Binary();
    const std::string store = "sqlite:" + dir_ + "/pufkin.sqlite";
    execl(binary.c_str(), binary.c_str(), "--data-dir", dir_.c_str(), "--store", store.c_str(), flag.c_str(),
          value.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port was free a moment ago and nobody listens on it now, so a connection to it is refused at
// once.
uint16_t ClosedPort() {
  uint16_t port = 0;
  int fd = Listen(port);
  close(fd);
  return port;
}

StandInServer::StandInServer() {
  listenFd_ = Listen(port_);
  thread_ = std::thread([this] {
    std::vector<std::thread> conns;
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      // Waking every 50 ms lets the loop notice stop_ even when no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      conns.emplace_back([this, fd] { Serve(fd); });
    }
    for (auto& t : conns) t.join();
  });
}

// The order matters: the accept thread joins its connection threads and must be finished before
// the socket it polls is closed.
StandInServer::~StandInServer() {
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

// With two bodies, request 0 gets the first, request 1 the second, and later ones the second
// again.
void StandInServer::AnswerSequence(std::vector<std::string> bodies) {
  std::lock_guard<std::mutex> lock(mutex_);
  sequence_ = std::move(bodies);
  requests_ = 0;
  delay_ = 0;
  neverEnds_ = false;
}

void StandInServer::Answer(std::string body, double delaySeconds, bool neverEnds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serve() prefers a sequence to the single body, so an old one has to go.
  sequence_.clear();
  body_ = std::move(body);
  delay_ = delaySeconds;
  neverEnds_ = neverEnds;
}

// Waits for the end of the request header but does not look at the path, so every request gets the
// same treatment.
void StandInServer::Serve(int fd) {
  std::string req;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (req.find("\r\n\r\n") == std::string::npos && !stop_) {
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, static_cast<size_t>(n));
  }
  std::string body;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = requests_++;
    body = sequence_.empty() ? body_ : sequence_[std::min<size_t>(static_cast<size_t>(n), sequence_.size() - 1)];
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay_);
  while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (neverEnds_) {
    // A million bytes are promised and one chat line is sent, so the client sees a good beginning
    // and keeps waiting for the rest.
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nВася:Привет:#FF0000FF\n");
    // Hold the connection until the client lets go or the test ends.
    while (!stop_) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 50) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
  } else {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  close(fd);
}

}  // namespace pufkin::test
