/*
 * Launches the server binary as a child process on a port the system picks, and learns that port
 * from the child's standard output through a pipe. The constructor makes a data folder, forks, and
 * polls until the listening line is complete; the URL getters then build on the port it found.
 * When no port arrives, the child is killed and reaped and its log is added to the start text. The
 * destructor stops and reaps the child before removing the folder the child was using.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "tests/support/test_support.h"

namespace pk::test {

std::string ServerProcess::Binary() { return BinaryDir() + "/bin/pufkin-server"; }
std::string ServerProcess::ContentDir() { return BinaryDir() + "/generated/content_server"; }

ServerProcess::ServerProcess(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) {
  std::random_device rd;
  dataDir_ = (std::filesystem::temp_directory_path() / ("pufkin-server-" + std::to_string(rd()))).string();
  std::filesystem::create_directories(dataDir_);
  args.insert(args.end(), {"--data-dir", dataDir_, "--listen", "127.0.0.1", "--port", "0", "--access-log", "off"});

  const std::string logFile = dataDir_ + "/server.log";
  int out[2];
  // Close-on-exec drops both original pipe ends at execv, while the copies dup2 puts on 1 and 2
  // stay open. An early return leaves pid_ at -1, so Running() is false.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  const std::string binary = Binary();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only the listening line comes on standard output; the log goes to a file, so nothing the
    // server writes later meets a closed pipe.
    ::dup2(out[1], 1);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) ::dup2(log, 2);
    ::unsetenv("PUFKIN_ADMIN_TOKEN");
    // Set after the caller's token is removed, so a test can still pass a token of its own.
    for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // "pufkin-server listening on http://127.0.0.1:PORT/game/ ..."
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Each poll lasts at most 100 ms, so a silent child cannot hold the loop much past the deadline.
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // Zero means no write end is left open, as when the child exits early. It can only happen
    // because the parent closed its own copy first.
    if (n <= 0) break;
    startLog_.append(buf, static_cast<size_t>(n));
    const auto at = startLog_.find("listening on http://127.0.0.1:");
    // A read may end in the middle of the line. Waiting for the newline keeps a port such as 45123
    // from being taken as 451.
    if (at != std::string::npos && startLog_.find('\n', at) != std::string::npos) {
      // 30 is the length of the searched text, so atoi starts at the first digit and stops at the
      // slash.
      port_ = static_cast<uint16_t>(std::atoi(startLog_.c_str() + at + 30));
      break;
    }
  }
  ::close(out[0]);
  if (port_ == 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The child is already reaped; -1 keeps the destructor from signalling an id that may belong
    // to another process by then.
    pid_ = -1;
  }
  if (port_ == 0) {
    std::ifstream in(logFile);
    startLog_.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, 0 means still running. The child gets 10 s to end after SIGTERM before it is
    // killed.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!std::getenv("PUFKIN_KEEP_TEMP")) std::filesystem::remove_all(dataDir_, ec);
}

std::string ServerProcess::GameUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/game/"; }
std::string ServerProcess::ContentUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/content/"; }

}  // namespace pk::test
