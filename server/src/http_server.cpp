#include "http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pk::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kBodyLimit = 4 * 1024;  // GET only: any body is a client mistake

}  // namespace

class Session;

struct HttpServer::Impl {
  HttpServerOptions options;
  HttpHandler handler;
  AccessLogSink log;
  // Declared before the io_context: sessions still queued in it are destroyed with it and
  // unregister themselves here.
  std::mutex sessionsMutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<bool> stopping{false};
  std::atomic<bool> tearingDown{false};

  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::signal_set signals{ioc};
  net::steady_timer graceTimer{ioc};
  net::steady_timer acceptRetry{ioc};  // only ever used by the one accept in progress
  // Handlers may block on the database; they run here so the network threads never wait.
  std::unique_ptr<net::thread_pool> workers;

  void Accept();
  void BeginStop();
  void SessionEnded(Session* s);
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, HttpServer::Impl& server)
      : stream_(std::move(socket)), server_(server) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    remote_ = ec ? "?" : ep.address().to_string();
  }
  ~Session() { server_.SessionEnded(this); }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Called on shutdown: an idle connection is closed now, a busy one after its answer.
  void CloseIfIdle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) {
        beast::error_code ec;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        self->stream_.close();
      }
    });
  }

 private:
  void Read() {
    if (server_.stopping) return Close();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(std::chrono::seconds(server_.options.idleTimeoutSeconds));
    busy_ = false;
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    busy_ = true;
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof) {
      return Close();
    }
    started_ = std::chrono::steady_clock::now();
    if (ec) {
      // A request we cannot even parse: answer once and hang up.
      int status = ec == http::error::header_limit ? 431
                   : ec == http::error::body_limit ? 413
                                                   : 400;
      HttpResponse r;
      r.status = status;
      r.body = "bad request";
      keepAlive_ = false;
      method_ = "-";
      path_ = "-";
      return Write(std::move(r), 11);
    }
    auto& req = parser_->get();
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    if (auto it = req.find(http::field::authorization); it != req.end())
      request.authorization = std::string(it->value());
    request.remote = remote_;
    keepAlive_ = req.keep_alive();
    version_ = req.version();
    method_ = request.method;
    path_ = request.target.substr(0, request.target.find('?'));

    // The work guard keeps the network loop alive until the answer is written, also while
    // a graceful stop waits for requests in flight.
    net::post(*server_.workers, [self = shared_from_this(), request = std::move(request),
                                 guard = net::make_work_guard(server_.ioc)]() mutable {
      HttpResponse response;
      try {
        response = self->server_.handler(request);
      } catch (const std::exception& e) {
        response = HttpResponse{500, "text/plain; charset=utf-8", "server error", e.what()};
      }
      net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Write(std::move(response), self->version_);
      });
    });
  }

  void Write(HttpResponse r, unsigned version) {
    res_ = {};
    res_.version(version);
    res_.result(static_cast<unsigned>(r.status));
    res_.set(http::field::server, "pufkin-server");
    res_.set(http::field::content_type, r.contentType);
    res_.set(http::field::cache_control, "no-store");
    res_.body() = std::move(r.body);
    res_.keep_alive(keepAlive_ && !server_.stopping);
    res_.prepare_payload();
    status_ = r.status;
    note_ = std::move(r.logNote);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_write(stream_, res_,
                      beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, size_t bytes) {
    if (server_.log) {
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started_)
                    .count();
      char timing[32];
      std::snprintf(timing, sizeof timing, "%.3fms", us / 1000.0);
      std::string line = remote_ + " " + method_ + " " + path_ + " " + std::to_string(status_) +
                         " " + std::to_string(bytes) + "B " + timing;
      if (!note_.empty()) line += " " + note_;
      if (ec) line += " write-failed";
      server_.log(line);
    }
    if (ec || !res_.keep_alive()) return Close();
    Read();
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  std::string remote_, method_, path_, note_;
  unsigned version_ = 11;
  int status_ = 0;
  bool keepAlive_ = true;
  bool busy_ = false;
  std::chrono::steady_clock::time_point started_;
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (stopping || ec == net::error::operation_aborted) return;
      // Out of descriptors and the like: keep serving the connections we have. The next accept
      // would fail at once as well, so wait a little instead of spinning and flooding the log.
      std::fprintf(stderr, "accept failed: %s\n", ec.message().c_str());
      acceptRetry.expires_after(std::chrono::milliseconds(100));
      acceptRetry.async_wait([this](beast::error_code e) {
        if (!e && !stopping) Accept();
      });
      return;
    } else {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto s = std::make_shared<Session>(std::move(socket), *this);
      {
        std::lock_guard lock(sessionsMutex);
        sessions[s.get()] = s;
      }
      s->Start();
    }
    if (!stopping) Accept();
  });
}

void HttpServer::Impl::BeginStop() {
  if (stopping.exchange(true)) return;
  net::post(ioc, [this] {
    beast::error_code ec;
    acceptor.close(ec);
    signals.cancel(ec);
    std::vector<std::shared_ptr<Session>> live;
    {
      std::lock_guard lock(sessionsMutex);
      for (auto& [ptr, weak] : sessions)
        if (auto s = weak.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) s->CloseIfIdle();
    bool none;
    {
      std::lock_guard lock(sessionsMutex);
      none = sessions.empty();
    }
    if (none) return;
    // A client that never reads its answer must not hold the process forever.
    graceTimer.expires_after(std::chrono::seconds(options.shutdownGraceSeconds));
    graceTimer.async_wait([this](beast::error_code e) {
      if (!e) ioc.stop();
    });
  });
}

void HttpServer::Impl::SessionEnded(Session* s) {
  std::lock_guard lock(sessionsMutex);
  sessions.erase(s);
  if (stopping && !tearingDown && sessions.empty()) net::post(ioc, [this] { graceTimer.cancel(); });
}

HttpServer::HttpServer(const HttpServerOptions& options, HttpHandler handler, AccessLogSink log)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->handler = std::move(handler);
  impl_->log = std::move(log);
  impl_->workers = std::make_unique<net::thread_pool>(std::max(1, options.workerThreads));
  beast::error_code ec;
  auto address = net::ip::make_address(options.address, ec);
  if (ec) throw std::runtime_error("bad listen address: " + options.address);
  tcp::endpoint endpoint(address, options.port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + options.address + ":" +
                             std::to_string(options.port) + ": " + ec.message());
}

HttpServer::~HttpServer() {
  impl_->tearingDown = true;
  impl_->ioc.stop();
  impl_->workers->join();
}

uint16_t HttpServer::Port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::Run(bool handleSignals) {
  auto& s = *impl_;
  if (handleSignals) {
    s.signals.add(SIGTERM);
    s.signals.add(SIGINT);
    s.signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->BeginStop();
    });
  }
  s.Accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < std::max(1, s.options.threads); ++i) threads.emplace_back([&] { s.ioc.run(); });
  s.ioc.run();
  for (auto& t : threads) t.join();
}

void HttpServer::Stop() { impl_->BeginStop(); }

}  // namespace pk::server
