#pragma once
// What one client may take of the server: token buckets per address or name, and the log line
// an operator sees when a limit starts to refuse requests.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pk::server {

// A rate with a burst: `burst` requests at once, then `perSecond` on average. A rate of 0 lets
// everything through. Thread-safe; memory stays bounded by forgetting buckets that are full.
class RateLimiter {
 public:
  RateLimiter(double perSecond = 0, double burst = 0);
  bool Enabled() const { return perSecond_ > 0; }
  // Takes one token for `key`; false when its bucket is empty.
  bool Allow(std::string_view key);
  // The same with the time given (milliseconds of a monotonic clock), for tests.
  bool AllowAt(std::string_view key, int64_t nowMs);

 private:
  struct Bucket {
    double tokens;
    int64_t lastMs;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    int64_t lastSweepMs = 0;
  };
  static constexpr size_t kShards = 32;
  static constexpr size_t kSweepAbove = 4096;  // buckets per shard before full ones are dropped
  double perSecond_, burst_;
  std::array<Shard, kShards> shards_;
};

// Writes one line the first time a limit refuses something, then at most one summary a minute
// while it keeps refusing, instead of a line per request.
class LimitLog {
 public:
  using Sink = std::function<void(const std::string&)>;
  explicit LimitLog(Sink sink = {}) : sink_(std::move(sink)) {}
  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // `limit` names the limit and its setting; `detail` says who ran into it.
  void Bite(const std::string& limit, const std::string& detail);

 private:
  struct State {
    int64_t lastLineMs = 0;
    int64_t unreported = 0;
  };
  Sink sink_;
  std::mutex mutex_;
  std::unordered_map<std::string, State> states_;
};

int64_t MonotonicMs();

}  // namespace pk::server
