#include "chat_cache.h"

#include "game_service.h"

namespace pk::server {

namespace {
std::atomic<uint64_t> nextCacheId{1};

struct ThreadCopy {
  uint64_t cache = 0, version = 0;
  std::shared_ptr<const ChatSnapshot> snapshot;
};
thread_local ThreadCopy threadCopy;
}  // namespace

ChatCache::ChatCache(Store& store, int window, LogSink log)
    : store_(store), window_(window), log_(std::move(log)), id_(nextCacheId++) {
  // The watch first: a change made between the first read and the watch would go unseen.
  std::unique_ptr<ChangeWatch> watch;
  try {
    watch = store_.WatchChanges();
  } catch (const std::exception& e) {
    if (log_) log_(std::string("chat cache: cannot follow the store yet: ") + e.what());
  }
  Publish(Build());
  follower_ = std::thread([this, w = std::move(watch)]() mutable { Follow(std::move(w)); });
}

ChatCache::~ChatCache() {
  stop_ = true;
  if (follower_.joinable()) follower_.join();
}

std::string ChatCache::FormatWindow(const std::vector<ChatMessage>& messages) {
  std::string body;
  for (const auto& m : messages) body += m.nick + ":" + m.text + ":" + m.color + "\n";
  // The game reads any answer that starts with "DISABLED" as a closed chat, so a player named
  // "DISABLED..." at the top of the window would close it for everybody. The game skips an
  // empty first line, so one in front leaves every line as it is.
  if (body.rfind("DISABLED", 0) == 0) body.insert(0, "\n");
  return body;
}

std::shared_ptr<const ChatSnapshot> ChatCache::Build() {
  auto s = std::make_shared<ChatSnapshot>();
  s->chatOpen = store_.GetSetting(kSettingChatEnabled).value_or("1") != "0";
  s->closedBody =
      std::string("DISABLED") + store_.GetSetting(kSettingChatNotice).value_or(kDefaultChatClosedNotice);
  for (auto& key : store_.BannedKeys()) s->bannedKeys.insert(std::move(key));
  s->windowBody = FormatWindow(store_.LatestMessages(window_));
  return s;
}

void ChatCache::Refresh() {
  const uint64_t mine = ++requested_;
  std::lock_guard lock(buildMutex_);
  if (built_ >= mine) return;  // a rebuild that began after our change has been published
  const uint64_t covers = requested_.load();
  Publish(Build());
  built_ = covers;
}

void ChatCache::Publish(std::shared_ptr<const ChatSnapshot> snapshot) {
  current_.store(std::move(snapshot), std::memory_order_release);
  version_.fetch_add(1, std::memory_order_release);
}

const ChatSnapshot& ChatCache::Get() const {
  ThreadCopy& copy = threadCopy;
  uint64_t v = version_.load(std::memory_order_acquire);
  if (copy.cache != id_ || copy.version != v || !copy.snapshot) {
    // The version is read before the pointer: a snapshot published in between only makes the
    // next call fetch again.
    copy.snapshot = current_.load(std::memory_order_acquire);
    copy.cache = id_;
    copy.version = v;
  }
  return *copy.snapshot;
}

void ChatCache::Follow(std::unique_ptr<ChangeWatch> watch) {
  bool missed = !watch;  // a rebuild failed or the watch is new: read everything again
  while (!stop_) {
    try {
      if (!watch) {
        watch = store_.WatchChanges();
        missed = true;  // changes made while there was no watch
      }
      bool changed = watch->Wait(250);
      if (stop_) break;
      if (changed || missed) {
        Refresh();
        missed = false;
      }
    } catch (const std::exception& e) {
      if (!missed && log_) log_(std::string("chat cache: cannot follow the store: ") + e.what());
      missed = true;
      watch.reset();
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

}  // namespace pk::server
