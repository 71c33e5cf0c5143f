#pragma once
// A small HTTP/1.1 server for GET requests: an asynchronous accept/read/write loop on a few
// threads, so thousands of idle keep-alive pollers cost a socket each and no thread.
// Beast lives only in http_server.cpp; the rest of the server sees these plain types.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pk::server {

struct HttpRequest {
  std::string method;
  std::string target;         // as sent: path and query, still percent-encoded
  std::string authorization;  // the Authorization header, empty when absent
  std::string remote;         // the client's address: the peer, or the address a trusted proxy names
  std::string peer;           // the address of the connection's other end
  // What per-address limits count by: the client's IPv4 address, or its IPv6 /64 (one
  // subscriber's whole network, which it can spread over at will).
  std::string limitKey;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string logNote;  // extra words for the access log line (never a secret)
};

struct HttpServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 0;           // 0: any free port, see Port()
  int threads = 4;               // network threads
  int workerThreads = 32;        // threads that run the handler (which may wait on the database)
  int idleTimeoutSeconds = 60;   // a keep-alive connection with no request for this long is closed
  int headerTimeoutSeconds = 10;  // a new connection's first request must be complete by then
  // Open connections: at either cap the longest idle connections (of that address, or of all)
  // make room for the new one, which is refused only when none is idle. 0: no cap.
  int maxConnections = 10000;
  int maxConnectionsPerAddress = 512;  // trusted proxies are exempt
  double requestRate = 20, requestBurst = 40;  // per client address; rate 0: no limit
  // Peers whose X-Forwarded-For names the client (a reverse proxy of the operator's own).
  // Without any, the header is ignored: anybody can write it.
  std::vector<std::string> trustedProxies;
  int shutdownGraceSeconds = 5;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers on the network thread what needs no waiting (memory only); false: HttpHandler's turn.
using FastHandler = std::function<bool(const HttpRequest&, HttpResponse&)>;
using AccessLogSink = std::function<void(const std::string& line)>;

class LimitLog;

// The path of a request as the access log shows it: bytes outside printable ASCII, the quote
// and the backslash become \xHH, so no request can forge or break a log line.
std::string EscapeForLog(std::string_view text);

// The per-address limits' key for an address in text form ("" when it is not an address).
std::string AddressLimitKey(const std::string& address);

class HttpServer {
 public:
  // Binds and listens at once; throws std::runtime_error when the address cannot be used.
  HttpServer(const HttpServerOptions& options, HttpHandler handler, AccessLogSink log,
             FastHandler fast = {}, LimitLog* limitLog = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t Port() const;
  // Serves until SIGTERM or SIGINT (when handleSignals) or Stop(): then stops accepting, lets
  // requests in flight finish and answer, closes idle connections and returns.
  void Run(bool handleSignals);
  // Thread-safe request for the same graceful stop.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pk::server
