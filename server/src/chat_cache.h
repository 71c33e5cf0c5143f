#pragma once
// The answer to a chat poll, kept ready in memory. Every player polls every 2 seconds, so a
// poll is served from here without a database read; the answer is rebuilt when this process
// changes the chat and when the store reports a change made by another process.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "store.h"

namespace pk::server {

struct ChatSnapshot {
  bool chatOpen = true;
  std::string closedBody;  // "DISABLED" + the operator's notice
  std::string windowBody;  // the newest lines, oldest first, in the game's line format
  std::unordered_set<std::string> bannedKeys;
};

class ChatCache {
 public:
  using LogSink = std::function<void(const std::string&)>;
  // Reads the first snapshot at once (throws StoreError when the store cannot be read) and
  // starts the thread that follows other processes' changes.
  ChatCache(Store& store, int window, LogSink log);
  ~ChatCache();
  ChatCache(const ChatCache&) = delete;
  ChatCache& operator=(const ChatCache&) = delete;

  // The current answer, valid on this thread until its next call. Each thread keeps its own
  // reference and only compares a version number, so thousands of polls a second on every
  // thread share no written memory (an atomic shared_ptr load would lock one cache line).
  const ChatSnapshot& Get() const;
  // Call after a change has been committed: when it returns, Get() shows that change. Callers
  // that arrive while a rebuild runs share the next one.
  void Refresh();

  // The window body from stored messages, as the game reads it.
  static std::string FormatWindow(const std::vector<ChatMessage>& messages);

 private:
  std::shared_ptr<const ChatSnapshot> Build();
  void Follow(std::unique_ptr<ChangeWatch> watch);

  Store& store_;
  int window_;
  LogSink log_;
  void Publish(std::shared_ptr<const ChatSnapshot> snapshot);
  std::atomic<std::shared_ptr<const ChatSnapshot>> current_;
  std::atomic<uint64_t> version_{0};  // of current_; a cache's first version is never 0
  const uint64_t id_;                 // tells caches apart in the threads' copies
  std::atomic<uint64_t> requested_{0};
  std::mutex buildMutex_;
  uint64_t built_ = 0;  // under buildMutex_
  std::atomic<bool> stop_{false};
  std::thread follower_;
};

}  // namespace pk::server
