/*
 * Limits requests per key with token buckets and condenses refusals into few log lines. Allow
 * reads a steady clock and passes the time to AllowAt, which picks a shard by the key's hash and
 * works on its buckets under that shard's mutex. LimitLog::Bite keeps separate state under its own
 * mutex; the limiter does not call it.
 */
#include "rate_limits.h"

#include <algorithm>

namespace pk::server {

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The burst is at least 1, since a bucket that cannot hold a whole token would refuse everything.
RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond_(std::max(0.0, perSecond)), burst_(std::max(1.0, burst)) {}

bool RateLimiter::Allow(std::string_view key) { return !Enabled() || AllowAt(key, MonotonicMs()); }

bool RateLimiter::AllowAt(std::string_view key, int64_t nowMs) {
  if (!Enabled()) return true;
  Shard& shard = shards_[std::hash<std::string_view>{}(key) % kShards];
  std::lock_guard lock(shard.mutex);
  auto refill = [&](Bucket& b) {
    // At 20 per second, an empty bucket holds 10 tokens after 500 ms.
    b.tokens = std::min(burst_, b.tokens + (nowMs - b.lastMs) * perSecond_ / 1000.0);
    b.lastMs = nowMs;
  };
  if (shard.buckets.size() > kSweepAbove && nowMs - shard.lastSweepMs > 1000) {
    // A bucket that has filled up again is the same as no bucket: forget it.
    shard.lastSweepMs = nowMs;
    for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
      refill(it->second);
      it = it->second.tokens >= burst_ ? shard.buckets.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = shard.buckets.try_emplace(std::string(key), Bucket{burst_, nowMs});
  Bucket& b = it->second;
  if (!fresh) refill(b);
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

void LimitLog::Bite(const std::string& limit, const std::string& detail) {
  constexpr int64_t kSummaryMs = 60'000;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    int64_t now = MonotonicMs();
    auto [it, first] = states_.try_emplace(limit);
    State& s = it->second;
    if (first) {
      s.lastLineMs = now;
      line = "limit reached: " + limit + " (" + detail + "); further refusals are counted, one line a minute";
    } else if (now - s.lastLineMs >= kSummaryMs) {
      // The 1 added is the present refusal, which unreported does not include.
      line = "limit " + limit + ": " + std::to_string(s.unreported + 1) + " refusals in the last " +
             std::to_string((now - s.lastLineMs) / 1000) + " s, the latest " + detail;
      s.lastLineMs = now;
      s.unreported = 0;
    } else {
      ++s.unreported;
    }
  }
  // The sink runs after the mutex is released, so slow output does not block other callers there.
  if (!line.empty() && sink_) sink_(line);
}

}  // namespace pk::server
