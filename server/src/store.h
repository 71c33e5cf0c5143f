#pragma once
// Where the game server keeps its chat, bans, promo codes and operator settings.
// One interface over SQLite (one process) and PostgreSQL (several processes behind a
// load balancer). Every call is committed when it returns; errors throw StoreError.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pk::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ChatMessage {
  int64_t id = 0;
  std::string nick;
  std::string text;
  std::string rank;      // "user" or "admin"
  std::string color;     // rich-text colour: "#RRGGBB[AA]" or a colour name
  std::string platform;
  int64_t timeMs = 0;    // server wall clock, milliseconds since the epoch
  // The sender's identity for bans and the rate rule (CanonicalName of nick); empty: nick.
  std::string nickKey;
};

// How much of the chat or of the developer messages is kept; 0 means no bound.
struct Retention {
  int64_t maxCount = 0;
  int64_t maxAgeMs = 0;
};

// Wakes a reader when any process may have changed the chat, the bans or the settings.
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  // Waits up to timeoutMs; true when something may have changed since the last call (also
  // after the watch lost and regained its connection, when changes may have been missed).
  virtual bool Wait(int timeoutMs) = 0;
};

struct PromoCode {
  std::string code;
  std::string prize;
  bool oneTime = true;
  int64_t createdMs = 0;
  int64_t uses = 0;
};

enum class PostResult { kStored, kBanned, kTooSoon };
enum class RedeemResult { kRedeemed, kUnknown, kAlreadyUsed };

class Store {
 public:
  virtual ~Store() = default;

  // Stores a message unless its sender (message.nickKey) is banned or (when minIntervalMs > 0)
  // wrote less than minIntervalMs before message.timeMs. The check and the insert are one
  // transaction, so two server processes cannot both let the same sender through. Fills
  // message.id when stored. The same transaction drops what falls outside `keep`.
  virtual PostResult PostMessage(ChatMessage& message, int64_t minIntervalMs, const Retention& keep = {}) = 0;
  // The newest `limit` messages, oldest first.
  virtual std::vector<ChatMessage> LatestMessages(int limit) = 0;
  virtual std::vector<ChatMessage> AllMessages() = 0;
  virtual void ClearChat() = 0;
  // Deletes the messages beyond the newest maxCount and those older than maxAgeMs.
  virtual void PruneChat(const Retention& keep, int64_t nowMs) = 0;

  // Bans go by the sender's key (CanonicalName). Flips the ban; true when it is banned now.
  virtual bool ToggleBan(const std::string& nickKey) = 0;
  virtual bool IsBanned(const std::string& nickKey) = 0;
  virtual std::vector<std::string> BannedKeys() = 0;
  // Replaces every ban by rekey(ban): bans written before names had keys become keys.
  virtual void RekeyBans(const std::function<std::string(const std::string&)>& rekey) = 0;

  // False when the code exists already (the caller draws another one).
  virtual bool AddPromo(const PromoCode& promo) = 0;
  // Codes that can still be used (used == false) or that were used at least once (used == true).
  virtual std::vector<PromoCode> Promos(bool used) = 0;
  // Counts one use of a code; a one-time code can be used once.
  virtual RedeemResult RedeemPromo(const std::string& code, int64_t timeMs) = 0;

  virtual std::optional<std::string> GetSetting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;

  // A free-form message a player sent to the developers; what falls outside `keep` goes with
  // the same commit.
  virtual void AddFeedback(const std::string& text, int64_t timeMs, const Retention& keep = {}) = 0;
  virtual std::vector<std::string> Feedback() = 0;
  virtual void PruneFeedback(const Retention& keep, int64_t nowMs) = 0;

  // A watch of its own (its own connection) for one reader thread.
  virtual std::unique_ptr<ChangeWatch> WatchChanges() = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..." (any libpq connection URI).
std::unique_ptr<Store> OpenStore(const std::string& url, int connections = 4);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections);

}  // namespace pk::server
