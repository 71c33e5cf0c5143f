#pragma once
// Test helpers: temp folders, fresh stores on SQLite or PostgreSQL, the real pufkin-server
// started as a child process on a free loopback port, and a raw HTTP/1.1 client.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store.h"

namespace pk::server::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The PostgreSQL server the test run started (PUFKIN_TEST_PG), or nothing.
std::optional<std::string> TestPostgresUrl();

// A store of its own for one test: a SQLite file in a temp folder, or a fresh schema in the
// test PostgreSQL (dropped afterwards). Url() is what --store takes.
class TestDatabase {
 public:
  // backend: "sqlite" or "postgresql"; a PostgreSQL database needs PUFKIN_TEST_PG.
  explicit TestDatabase(const std::string& backend);
  ~TestDatabase();
  const std::string& Url() const { return url_; }
  std::unique_ptr<Store> Open() const { return OpenStore(url_, 4); }

 private:
  TempDir dir_;
  std::string url_;
  std::string schema_;
};

struct HttpResult {
  int status = 0;  // 0: no answer (connection refused, closed or timed out)
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// One request on a fresh connection (Connection: close). target is sent byte for byte.
HttpResult HttpGet(uint16_t port, const std::string& target, const std::string& authorization = {},
                   int timeoutMs = 5000);

// A keep-alive connection for several requests in a row.
class HttpConnection {
 public:
  explicit HttpConnection(uint16_t port);
  ~HttpConnection();
  HttpResult Get(const std::string& target, const std::string& authorization = {}, int timeoutMs = 5000);
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string pending_;
};

// A socket connected to 127.0.0.1:port from the loopback address `source` (e.g. "127.0.0.2",
// so one test can be several clients); -1 when refused.
int ConnectFrom(const std::string& source, uint16_t port);

// Sends `request` byte for byte on a fresh connection from `source` and returns every byte the
// server sends until it closes the connection or timeoutMs pass.
std::string RawExchange(uint16_t port, const std::string& request, const std::string& source = "127.0.0.1",
                        int timeoutMs = 5000);

// One GET with extra header lines ("Name: value\r\n" each) on a fresh connection.
HttpResult HttpGetWithHeaders(uint16_t port, const std::string& target, const std::string& headers,
                              int timeoutMs = 5000);

class ServerProcess {
 public:
  // Starts pufkin-server with the given extra arguments (plus --port 0 --listen 127.0.0.1)
  // and waits for its "listening" line. env: extra variables such as PUFKIN_ADMIN_TOKEN.
  ServerProcess(std::vector<std::string> args, std::map<std::string, std::string> env = {});
  ~ServerProcess();
  uint16_t Port() const { return port_; }
  bool Running() const { return pid_ > 0; }
  void Kill();           // SIGKILL, no goodbye
  int Terminate();       // SIGTERM; returns the exit status (or -1 on a signal/time-out)
  const std::string& LogFile() const { return logFile_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string logFile_;
};

// Runs pufkin-server to completion (operator commands, --help); returns exit status and stdout.
int RunServerCommand(const std::vector<std::string>& args, std::string* out = nullptr,
                     std::map<std::string, std::string> env = {});

std::string ServerBinary();
std::string GeneratedContentDir();
std::string FileDigest(const std::string& path);  // a digest of a file's bytes ("" when missing)

}  // namespace pk::server::test
