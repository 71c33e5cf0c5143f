#include "http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rate_limits.h"

namespace pk::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kBodyLimit = 4 * 1024;  // GET only: any body is a client mistake

// The rightmost address of X-Forwarded-For that is not one of our proxies: the entries to its
// left were written by the client and prove nothing.
std::string ForwardedClient(std::string_view header, const std::unordered_set<std::string>& trusted) {
  while (!header.empty()) {
    size_t comma = header.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? header : header.substr(comma + 1);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    beast::error_code ec;
    auto address = net::ip::make_address(std::string(entry), ec);
    if (ec) return {};  // not an address: trust nothing from here on
    std::string text = address.to_string();
    if (!trusted.count(text)) return text;
  }
  return {};
}

std::string LimitKeyOf(const net::ip::address& a) {
  if (a.is_v6()) {
    auto v6 = a.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
  }
  return a.to_string();
}

}  // namespace

std::string AddressLimitKey(const std::string& address) {
  beast::error_code ec;
  auto a = net::ip::make_address(address, ec);
  return ec ? std::string() : LimitKeyOf(a);
}

std::string EscapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class Session;

struct HttpServer::Impl {
  HttpServerOptions options;
  HttpHandler handler;
  FastHandler fast;
  AccessLogSink log;
  LimitLog* limitLog = nullptr;
  std::unordered_set<std::string> trustedProxies;
  std::unique_ptr<RateLimiter> requestLimiter;
  // Declared before the io_context: sessions still queued in it are destroyed with it and
  // unregister themselves here.
  std::mutex sessionsMutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::unordered_map<std::string, std::vector<Session*>> byPeer;
  std::atomic<int> open{0};  // sessions.size(), readable without the lock
  std::atomic<bool> stopping{false};
  std::atomic<bool> tearingDown{false};

  // One event loop per network thread, each run by its thread alone: a connection lives on
  // one loop, so its handlers need no strand and the loops share no reactor lock. The first
  // loop also accepts and keeps the timers.
  std::vector<std::unique_ptr<net::io_context>> loops = MakeLoops();
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
  size_t nextLoop = 0;  // used by the one accept in progress
  net::io_context& ioc = *loops.front();
  tcp::acceptor acceptor{ioc};
  net::signal_set signals{ioc};
  net::steady_timer graceTimer{ioc};
  net::steady_timer acceptRetry{ioc};  // only ever used by the one accept in progress
  net::steady_timer crowdTimer{ioc};
  // Handlers may block on the database; they run here so the network threads never wait.
  std::unique_ptr<net::thread_pool> workers;

  static std::vector<std::unique_ptr<net::io_context>> MakeLoops() {
    std::vector<std::unique_ptr<net::io_context>> v;
    v.push_back(std::make_unique<net::io_context>(1));
    return v;
  }
  void StopLoops() {
    for (auto& l : loops) l->stop();
  }
  void Accept();
  void WatchCrowd();
  void Admit(tcp::socket socket);
  void BeginStop();
  void SessionEnded(Session* s, const std::string& peer);
  void Bite(const std::string& limit, const std::string& detail) {
    if (limitLog) limitLog->Bite(limit, detail);
  }
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, HttpServer::Impl& server, std::string peer, std::string peerKey)
      : stream_(std::move(socket)), server_(server), peer_(std::move(peer)), peerKey_(std::move(peerKey)) {}
  ~Session() { server_.SessionEnded(this, peerKey_); }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Called on shutdown: an idle connection is closed now, a busy one after its answer.
  void CloseIfIdle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->Close();
    });
  }

  // Waiting for a request (also one that is still arriving) since when; read under the
  // server's sessions lock by the accept that looks for room.
  bool EvictionCandidate(int64_t& idleSinceMs) const {
    if (!idle_.load(std::memory_order_relaxed) || evicting_.load(std::memory_order_relaxed)) return false;
    idleSinceMs = idleSinceMs_.load(std::memory_order_relaxed);
    return true;
  }
  // Closes the connection to make room, unless a request has begun to be answered meanwhile.
  void Evict() {
    evicting_ = true;
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->Close();
      else self->evicting_ = false;
    });
  }

 private:
  void Read() {
    if (server_.stopping) return Close();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // One deadline for the whole request, set before its first byte: a client trickling bytes
    // cannot stretch it. A connection that has not yet sent anything gets the short one.
    int seconds = served_ == 0 ? std::min(server_.options.headerTimeoutSeconds, server_.options.idleTimeoutSeconds)
                               : server_.options.idleTimeoutSeconds;
    stream_.expires_after(std::chrono::seconds(std::max(1, seconds)));
    busy_ = false;
    idleSinceMs_.store(MonotonicMs(), std::memory_order_relaxed);
    idle_.store(true, std::memory_order_relaxed);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    busy_ = true;
    idle_.store(false, std::memory_order_relaxed);
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof || ec == net::error::bad_descriptor) {
      return Close();
    }
    started_ = std::chrono::steady_clock::now();
    ++served_;
    head_ = false;
    client_ = peer_;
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
    request.peer = peer_;
    request.remote = peer_;
    request.limitKey = peerKey_;
    if (!server_.trustedProxies.empty() && server_.trustedProxies.count(peer_)) {
      if (auto it = req.find("X-Forwarded-For"); it != req.end()) {
        std::string forwarded = ForwardedClient(std::string_view(it->value().data(), it->value().size()), server_.trustedProxies);
        if (!forwarded.empty()) {
          request.limitKey = AddressLimitKey(forwarded);
          request.remote = std::move(forwarded);
        }
      }
    }
    client_ = request.remote;
    keepAlive_ = req.keep_alive();
    version_ = req.version();
    head_ = req.method() == http::verb::head;
    method_ = request.method;
    path_ = request.target.substr(0, request.target.find('?'));

    if (server_.requestLimiter && !server_.requestLimiter->Allow(request.limitKey)) {
      server_.Bite("requestRate", "address " + request.limitKey);
      HttpResponse r{429, "text/plain; charset=utf-8", "too many requests", "limit=requestRate"};
      return Write(std::move(r), version_);
    }

    // Memory-only answers (the chat poll) are written from here, with no hop to the workers.
    if (server_.fast) {
      HttpResponse response;
      bool answered;
      try {
        answered = server_.fast(request, response);
      } catch (const std::exception& e) {
        response = HttpResponse{500, "text/plain; charset=utf-8", "server error", e.what()};
        answered = true;
      }
      if (answered) return Write(std::move(response), version_);
    }

    // The work guard keeps the network loop alive until the answer is written, also while
    // a graceful stop waits for requests in flight.
    net::post(*server_.workers, [self = shared_from_this(), request = std::move(request),
                                 guard = net::make_work_guard(stream_.get_executor())]() mutable {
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
    if (r.status == 405) res_.set(http::field::allow, "GET, HEAD");
    res_.keep_alive(keepAlive_ && !server_.stopping);
    if (head_) {
      // The headers a GET would get, Content-Length included, and no body.
      res_.content_length(r.body.size());
    } else {
      res_.body() = std::move(r.body);
      res_.prepare_payload();
    }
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
      std::string line = client_ + " " + EscapeForLog(method_) + " " + EscapeForLog(path_) + " " +
                         std::to_string(status_) + " " + std::to_string(bytes) + "B " + timing;
      if (client_ != peer_) line += " via=" + peer_;
      if (!note_.empty()) line += " " + note_;
      if (ec) line += " write-failed";
      server_.log(line);
    }
    if (ec || !res_.keep_alive()) return Close();
    Read();
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  const std::string peer_, peerKey_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  std::string client_, method_, path_, note_;
  unsigned version_ = 11;
  int status_ = 0;
  int64_t served_ = 0;
  bool keepAlive_ = true;
  bool busy_ = false;
  bool head_ = false;
  std::atomic<bool> idle_{false}, evicting_{false};
  std::atomic<int64_t> idleSinceMs_{0};
  std::chrono::steady_clock::time_point started_;
};

void HttpServer::Impl::Accept() {
  net::io_context& loop = *loops[nextLoop++ % loops.size()];
  acceptor.async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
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
    }
    Admit(std::move(socket));
    if (!stopping) Accept();
  });
}

// Room for a new connection: under the caps it simply joins. At its address's cap that
// address's longest idle connection goes; at the overall cap the longest idle ones of all go,
// a few at a time so a flood of connects does not scan the table for each one. Idle connections
// are what a flood of silent sockets is made of, so a newcomer always finds room unless every
// connection is busy, and then it is refused.
void HttpServer::Impl::Admit(tcp::socket socket) {
  beast::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return;  // already gone
  std::string peer = ep.address().to_string(), key = LimitKeyOf(ep.address());
  socket.set_option(tcp::no_delay(true), ec);

  std::vector<std::shared_ptr<Session>> victims;
  std::string refused;
  std::shared_ptr<Session> s;
  {
    std::lock_guard lock(sessionsMutex);
    auto oldestIdle = [&](auto&& candidates, size_t want) {
      std::vector<std::pair<int64_t, Session*>> idle;
      for (Session* c : candidates) {
        int64_t since;
        if (c->EvictionCandidate(since)) idle.emplace_back(since, c);
      }
      want = std::min(want, idle.size());
      std::partial_sort(idle.begin(), idle.begin() + want, idle.end());
      for (size_t i = 0; i < want; ++i)
        if (auto v = sessions[idle[i].second].lock()) victims.push_back(std::move(v));
    };
    const int perCap = options.maxConnectionsPerAddress;
    auto& mine = byPeer[key];
    if (perCap > 0 && int(mine.size()) >= perCap && !trustedProxies.count(peer)) {
      oldestIdle(mine, 1);
      if (victims.empty()) refused = "maxConnectionsPerAddress";
      else Bite("maxConnectionsPerAddress", "address " + key + " at " + std::to_string(perCap) +
                                               ", its longest idle connection closed");
    } else if (options.maxConnections > 0 && int(sessions.size()) >= options.maxConnections) {
      std::vector<Session*> all;
      all.reserve(sessions.size());
      for (auto& [ptr, weak] : sessions) all.push_back(ptr);
      oldestIdle(all, std::max<size_t>(1, size_t(options.maxConnections) / 64));
      if (victims.empty()) refused = "maxConnections";
      else Bite("maxConnections", std::to_string(options.maxConnections) +
                                      " open, the longest idle connections closed");
    }
    if (refused.empty()) {
      s = std::make_shared<Session>(std::move(socket), *this, peer, key);
      sessions[s.get()] = s;
      mine.push_back(s.get());
      open.store(int(sessions.size()), std::memory_order_relaxed);
    } else if (mine.empty()) {
      byPeer.erase(key);
    }
  }
  for (auto& v : victims) v->Evict();
  if (!refused.empty()) {
    Bite(refused, "address " + peer + ", every connection busy: new connection refused");
    socket.close(ec);
    return;
  }
  s->Start();
}

// Past three quarters of the cap, connections idle for longer than the header deadline are
// closed twice a second, so slots come free before the cap is reached. Below that, keep-alive
// connections may idle for the whole idle deadline.
void HttpServer::Impl::WatchCrowd() {
  crowdTimer.expires_after(std::chrono::milliseconds(500));
  crowdTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    const int cap = options.maxConnections;
    if (cap > 0 && open.load(std::memory_order_relaxed) * 4 >= cap * 3) {
      const int64_t before = MonotonicMs() - int64_t(options.headerTimeoutSeconds) * 1000;
      std::vector<std::shared_ptr<Session>> idle;
      {
        std::lock_guard lock(sessionsMutex);
        for (auto& [ptr, weak] : sessions) {
          int64_t since;
          if (ptr->EvictionCandidate(since) && since < before)
            if (auto s = weak.lock()) idle.push_back(std::move(s));
        }
      }
      if (!idle.empty())
        Bite("maxConnections", std::to_string(open.load()) + " of " + std::to_string(cap) +
                                   " open, idle connections closed early");
      for (auto& s : idle) s->Evict();
    }
    WatchCrowd();
  });
}

void HttpServer::Impl::BeginStop() {
  if (stopping.exchange(true)) return;
  net::post(ioc, [this] {
    beast::error_code ec;
    acceptor.close(ec);
    signals.cancel(ec);
    crowdTimer.cancel();
    keepRunning.clear();  // each loop ends once its connections have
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
      if (!e) StopLoops();
    });
  });
}

void HttpServer::Impl::SessionEnded(Session* s, const std::string& peer) {
  std::lock_guard lock(sessionsMutex);
  sessions.erase(s);
  open.store(int(sessions.size()), std::memory_order_relaxed);
  if (auto it = byPeer.find(peer); it != byPeer.end()) {
    std::erase(it->second, s);
    if (it->second.empty()) byPeer.erase(it);
  }
  if (stopping && !tearingDown && sessions.empty()) net::post(ioc, [this] { graceTimer.cancel(); });
}

HttpServer::HttpServer(const HttpServerOptions& options, HttpHandler handler, AccessLogSink log,
                       FastHandler fast, LimitLog* limitLog)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->handler = std::move(handler);
  impl_->fast = std::move(fast);
  impl_->log = std::move(log);
  impl_->limitLog = limitLog;
  for (const auto& p : options.trustedProxies) {
    beast::error_code ec;
    auto address = net::ip::make_address(p, ec);
    if (ec) throw std::runtime_error("bad trusted proxy address: " + p);
    impl_->trustedProxies.insert(address.to_string());
  }
  if (options.requestRate > 0)
    impl_->requestLimiter = std::make_unique<RateLimiter>(options.requestRate, options.requestBurst);
  impl_->workers = std::make_unique<net::thread_pool>(std::max(1, options.workerThreads));
  for (int i = 1; i < std::max(1, options.threads); ++i)
    impl_->loops.push_back(std::make_unique<net::io_context>(1));
  for (auto& l : impl_->loops) impl_->keepRunning.push_back(net::make_work_guard(*l));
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
  impl_->StopLoops();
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
  s.WatchCrowd();
  std::vector<std::thread> threads;
  for (size_t i = 1; i < s.loops.size(); ++i) threads.emplace_back([&s, i] { s.loops[i]->run(); });
  s.ioc.run();
  for (auto& t : threads) t.join();
}

void HttpServer::Stop() { impl_->BeginStop(); }

}  // namespace pk::server
