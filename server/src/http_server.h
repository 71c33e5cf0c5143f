#pragma once
// A small HTTP/1.1 server for GET requests: an asynchronous accept/read/write loop on a few
// threads, so thousands of idle keep-alive pollers cost a socket each and no thread.
// Beast lives only in http_server.cpp; the rest of the server sees these plain types.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pk::server {

struct HttpRequest {
  std::string method;
  std::string target;         // as sent: path and query, still percent-encoded
  std::string authorization;  // the Authorization header, empty when absent
  std::string remote;         // peer address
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
  int idleTimeoutSeconds = 60;  // a keep-alive connection with no request for this long is closed
  int shutdownGraceSeconds = 5;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
using AccessLogSink = std::function<void(const std::string& line)>;

class HttpServer {
 public:
  // Binds and listens at once; throws std::runtime_error when the address cannot be used.
  HttpServer(const HttpServerOptions& options, HttpHandler handler, AccessLogSink log);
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
