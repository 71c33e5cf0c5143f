/*
 * Runs the real server as a child process and talks to it over plain loopback sockets, while
 * giving each test a throwaway folder or database schema. A test usually builds a TestDatabase,
 * passes its URL to ServerProcess, and sends requests to the port the child printed. The HTTP
 * helpers build a request as text, send it whole, and parse the reply by its Content-Length under
 * one deadline. Network failures come back as an empty result with status 0, whereas failed setup
 * throws. Destructors do the cleanup: they stop the child, drop the schema and delete the folder.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pk::server::test {
namespace {

using Clock = std::chrono::steady_clock;

int ConnectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Sends small requests at once instead of letting the kernel hold them back to merge with later
  // data.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One send may take only part of the data, so the loop continues from the first unsent byte.
// MSG_NOSIGNAL turns a write to a closed peer into a false return; without it SIGPIPE could end
// the whole test run.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads one response (Content-Length framed) from fd, keeping extra bytes in pending.
HttpResult ReadResponse(int fd, std::string& pending, int timeoutMs) {
  HttpResult r;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both stay npos until the blank line after the headers has arrived. The headers are then parsed
  // once, and later passes only wait for pending to hold need bytes.
  size_t headerEnd = std::string::npos, need = std::string::npos;
  while (true) {
    if (headerEnd == std::string::npos) {
      headerEnd = pending.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::istringstream head(pending.substr(0, headerEnd));
        std::string line;
        std::getline(head, line);
        // "HTTP/1.1 " is 9 characters, so the code starts at offset 9 and a line with a
        // three-digit code has at least 12.
        if (line.size() >= 12) r.status = std::atoi(line.c_str() + 9);
        while (std::getline(head, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          std::string name = line.substr(0, colon);
          // The cast to unsigned char matters because tolower is undefined for negative values.
          for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          r.headers[name] = value;
        }
        // Total size of this response in pending. With the blank line at 100 and Content-Length
        // 20, need is 100 + 4 + 20 = 124. Without the header the body counts as empty.
        need = headerEnd + 4 + std::stoul(r.headers.count("content-length") ? r.headers["content-length"] : "0");
      }
    }
    if (need != std::string::npos && pending.size() >= need) {
      r.body = pending.substr(headerEnd + 4, need - headerEnd - 4);
      // Removes just this response; bytes after it stay for the next call that passes the same
      // buffer.
      pending.erase(0, need);
      return r;
    }
    // The remaining time is worked out anew on each pass, so a server that trickles bytes cannot
    // stretch the timeout. Giving up returns a fresh result, dropping any status already parsed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return HttpResult{};
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return HttpResult{};
    char buf[16384];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return HttpResult{};
    pending.append(buf, static_cast<size_t>(n));
  }
}

std::string Request(const std::string& target, const std::string& authorization, bool close) {
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!authorization.empty()) req += "Authorization: " + authorization + "\r\n";
  if (close) req += "Connection: close\r\n";
  return req + "\r\n";
}

// Lower-case letters only, so the result can go unquoted into SQL and unescaped into a URL.
std::string RandomSuffix() {
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 10; ++i) s += static_cast<char>('a' + rd() % 26);
  return s;
}

// Runs in the forked child and never returns: execv replaces the process, or _exit(127) ends it
// without running the parent's exit handlers. The admin token inherited from the test run is
// removed first, so the server sees one only when env supplies it.
void ExecServer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  ::unsetenv("PUFKIN_ADMIN_TOKEN");
  for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  std::string bin = ServerBinary();
  argv.push_back(bin.data());
  // execv wants writable char pointers. argv points into bin and copy, so neither may change after
  // the pointers are taken.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(bin.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

std::string ServerBinary() { return PUFKIN_SERVER_BINARY; }
std::string GeneratedContentDir() { return PUFKIN_SERVER_CONTENT; }

TempDir::TempDir() {
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/pufkin-server-test.XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  if (std::getenv("PUFKIN_KEEP_TEMP")) return;
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::optional<std::string> TestPostgresUrl() {
  const char* url = std::getenv("PUFKIN_TEST_PG");
  if (!url || !*url) return std::nullopt;
  return std::string(url);
}

namespace {
// Opens a connection for a single statement. Only commands that return no rows count as success; a
// SELECT would throw.
void PgAdmin(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("test postgres: " + msg);
  }
  PGresult* r = PQexec(c, sql.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is copied before PQclear frees it.
  std::string msg = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("test postgres: " + msg);
}
}  // namespace

TestDatabase::TestDatabase(const std::string& backend) {
  if (backend == "sqlite") {
    // The / binds tighter than +, so the file path is built first and then prefixed.
    url_ = "sqlite:" + dir_ / "store.sqlite";
    return;
  }
  auto base = TestPostgresUrl();
  if (!base) throw std::runtime_error("PUFKIN_TEST_PG is not set");
  // The schema name also goes into the URL as the search_path option, joined with ? or, when the
  // base already has a query, with &. The %3D there is an escaped equals sign inside the option's
  // value.
  schema_ = "t_" + RandomSuffix();
  PgAdmin(*base, "CREATE SCHEMA " + schema_);
  // Every connection of the store works in the test's own schema.
  url_ = *base + (base->find('?') == std::string::npos ? "?" : "&") +
         "options=-csearch_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
  // Empty for SQLite, whose file goes away with dir_.
  if (schema_.empty()) return;
  // An exception leaving a destructor would end the test program, so a failed drop is swallowed.
  try {
    PgAdmin(*TestPostgresUrl(), "DROP SCHEMA " + schema_ + " CASCADE");
  } catch (...) {
  }
}

HttpResult HttpGet(uint16_t port, const std::string& target, const std::string& authorization,
                   int timeoutMs) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  HttpResult r;
  std::string pending;
  if (SendAll(fd, Request(target, authorization, true))) r = ReadResponse(fd, pending, timeoutMs);
  ::close(fd);
  return r;
}

HttpConnection::HttpConnection(uint16_t port) : fd_(ConnectLoopback(port)) {}
HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

HttpResult HttpConnection::Get(const std::string& target, const std::string& authorization, int timeoutMs) {
  if (fd_ < 0) return {};
  if (!SendAll(fd_, Request(target, authorization, false))) return {};
  HttpResult r = ReadResponse(fd_, pending_, timeoutMs);
  // After a failure the connection is given up, since a late reply could be taken for the answer
  // to the next request. Open() then turns false and further calls return status 0.
  if (r.status == 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return r;
}

int ConnectFrom(const std::string& source, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port stays 0, so bind fixes only the source address and the kernel picks a free port.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string RawExchange(uint16_t port, const std::string& request, const std::string& source, int timeoutMs) {
  int fd = ConnectFrom(source, port);
  if (fd < 0) return {};
  std::string got;
  if (SendAll(fd, request)) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      // A timeout is not an error here: whatever has arrived so far is returned.
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[16384];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return got;
}

HttpResult HttpGetWithHeaders(uint16_t port, const std::string& target, const std::string& headers, int timeoutMs) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  HttpResult r;
  std::string pending;
  // Connection: close follows the caller's headers directly, so each of them must end in \r\n.
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
  if (SendAll(fd, req)) r = ReadResponse(fd, pending, timeoutMs);
  ::close(fd);
  return r;
}

ServerProcess::ServerProcess(std::vector<std::string> args, std::map<std::string, std::string> env) {
  static int counter = 0;
  logFile_ = "/tmp/pufkin-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".log";
  args.insert(args.end(), {"--listen", "127.0.0.1", "--port", "0"});
  int out[2];
  // Close-on-exec drops both original pipe ends in the server, while the copy dup2 puts on
  // descriptor 1 stays open. The parent closes its own write end too, so a server that dies early
  // shows up as end of file.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) ::dup2(log, 2);
    ExecServer(args, env);
  }
  ::close(out[1]);
  std::string text;
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buf[512];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      auto at = text.find("127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = static_cast<uint16_t>(std::atoi(text.c_str() + at + 10));
        break;
      }
    }
  }
  ::close(out[0]);
  // The destructor does not run when a constructor throws, so the child must be killed and reaped
  // here.
  if (port_ == 0) {
    Kill();
    std::ifstream log(logFile_);
    std::stringstream ss;
    ss << log.rdbuf();
    throw std::runtime_error("pufkin-server did not start: " + ss.str());
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Terminate();
  std::remove(logFile_.c_str());
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  ::waitpid(pid_, &status, 0);
  // Makes later Kill and Terminate calls do nothing, so a process id reused by the system is not
  // signalled.
  pid_ = -1;
}

int ServerProcess::Terminate() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // Checks every 20 ms without blocking, so a server that ignores SIGTERM is killed after 10
  // seconds.
  while (Clock::now() < deadline) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
  return -1;
}

int RunServerCommand(const std::vector<std::string>& args, std::string* out,
                     std::map<std::string, std::string> env) {
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ExecServer(args, env);
  }
  ::close(pipeFd[1]);
  // Output is drained to end of file before waitpid. Waiting first would hang once the child
  // filled the pipe and blocked on writing.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the size, a colon and an xor-then-multiply hash that wraps at 64 bits. It serves to notice
// changed files, and an empty file still differs from a missing one, as it starts with "0:".
std::string FileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string data = ss.str();
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  return std::to_string(data.size()) + ":" + std::to_string(h);
}

}  // namespace pk::server::test
