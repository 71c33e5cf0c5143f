#pragma once
// The game server's endpoints (chat, promo codes, info text) and the content server's files,
// each under its own base path, behind one request handler.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "admin_auth.h"
#include "content.h"
#include "http_server.h"
#include "rate_limits.h"
#include "store.h"

namespace pk::server {

class ChatCache;

struct ServiceOptions {
  std::string basePath = "/game/";        // the game's server base URL path
  std::string contentPath = "/content/";  // the content server base URL path
  int chatWindow = 50;                    // lines answered by getChat
  int64_t messageIntervalMs = 5000;       // one message per sender in this time
  // The game counts its 5 s from the previous answer, the server from the previous message:
  // a message this much early is still the next one, not a second one in the interval.
  int64_t messageToleranceMs = 250;
  size_t maxNameLength = 32;              // code points, after normalisation
  size_t maxMessageLength = 300;          // code points, after normalisation
  size_t maxTargetLength = 4096;          // bytes of path and query
  size_t maxFeedbackLength = 1000;        // code points of a send.php message
  std::string defaultInfoText = "Добро пожаловать в Пуфкинленд!";
  // The name the administrator writes under; players cannot take it (nor support, admin).
  std::string adminName = "Админ";
  // Per client address (0: no limit): chat messages, and send.php notes to the developers.
  double sendRate = 1.0, sendBurst = 10;
  double feedbackRate = 0.2, feedbackBurst = 5;
  Retention chatRetention{10000, 30LL * 24 * 3600 * 1000};
  Retention feedbackRetention{10000, 90LL * 24 * 3600 * 1000};
};

// Keys of the operator settings kept in the store.
inline constexpr const char* kSettingInfoText = "infoText";
inline constexpr const char* kSettingChatEnabled = "chatEnabled";      // "0" closes the chat
inline constexpr const char* kSettingChatNotice = "chatClosedNotice";  // shown when closed
inline constexpr const char* kSettingRecordEnabled = "recordEnabled";
inline constexpr const char* kSettingBansKeyed = "bansKeyed";  // "1" once bans are name keys

inline constexpr const char* kDefaultChatClosedNotice = "Чат временно закрыт.";
inline constexpr const char* kBannedNotice = "Вы заблокированы в этом чате.";
inline constexpr const char* kSupportNick = "support";
inline constexpr const char* kSupportColour = "#FFD54FFF";  // support notices only
inline constexpr const char* kAdminColour = "#FF8000FF";    // an administrator without a colour

class GameService {
 public:
  using LogSink = std::function<void(const std::string&)>;
  GameService(Store& store, const ContentFolder& content, AdminAuth auth, ServiceOptions options,
              LimitLog* limitLog = nullptr, LogSink log = {});
  ~GameService();

  // Answers what memory alone can answer (chat polls, content files) on the caller's thread;
  // false when the request needs the store, then Handle() answers it.
  bool HandleFast(const HttpRequest& request, HttpResponse& response);
  HttpResponse Handle(const HttpRequest& request);

 private:
  struct Route;
  bool Parse(const HttpRequest& request, Route& route, HttpResponse& error) const;
  // The answers that come from memory; false for the rest.
  bool AnswerFromMemory(const Route& route, HttpResponse& response);
  HttpResponse HandleStored(const Route& route, const HttpRequest& request);
  bool Reserved(const std::string& nickKey) const;
  void Refreshed();

  Store& store_;
  const ContentFolder& content_;
  AdminAuth auth_;
  ServiceOptions options_;
  LimitLog* limitLog_;
  LogSink log_;
  std::unordered_set<std::string> reservedKeys_;
  RateLimiter sendLimiter_, feedbackLimiter_;
  std::unique_ptr<ChatCache> cache_;
};

// A player's colour, steady for a name and never one of the support or administrator colours.
std::string ColourForName(const std::string& nickKey);

// A fresh promo code: 12 characters of an alphabet without look-alikes, 60 random bits from
// the kernel's generator.
std::string NewPromoCode();

// Normalises a base path to "/a/b/" form ("" and "/" both give "/").
std::string NormaliseBasePath(std::string path);

}  // namespace pk::server
