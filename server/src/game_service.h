#pragma once
// The game server's endpoints (chat, promo codes, info text) and the content server's files,
// each under its own base path, behind one request handler.
#include <cstdint>
#include <string>

#include "admin_auth.h"
#include "content.h"
#include "http_server.h"
#include "store.h"

namespace pk::server {

struct ServiceOptions {
  std::string basePath = "/game/";        // the game's server base URL path
  std::string contentPath = "/content/";  // the content server base URL path
  int chatWindow = 50;                    // lines answered by getChat
  int64_t messageIntervalMs = 5000;       // one message per sender in this time
  size_t maxNameLength = 32;              // code points, after normalisation
  size_t maxMessageLength = 300;          // code points, after normalisation
  size_t maxTargetLength = 4096;          // bytes of path and query
  std::string defaultInfoText = "Добро пожаловать в Пуфкинленд!";
};

// Keys of the operator settings kept in the store.
inline constexpr const char* kSettingInfoText = "infoText";
inline constexpr const char* kSettingChatEnabled = "chatEnabled";      // "0" closes the chat
inline constexpr const char* kSettingChatNotice = "chatClosedNotice";  // shown when closed
inline constexpr const char* kSettingRecordEnabled = "recordEnabled";

inline constexpr const char* kDefaultChatClosedNotice = "Чат временно закрыт.";
inline constexpr const char* kBannedNotice = "Вы заблокированы в этом чате.";

class GameService {
 public:
  GameService(Store& store, const ContentFolder& content, AdminAuth auth, ServiceOptions options);
  HttpResponse Handle(const HttpRequest& request);

 private:
  Store& store_;
  const ContentFolder& content_;
  AdminAuth auth_;
  ServiceOptions options_;
};

// A fresh promo code: 12 characters of an alphabet without look-alikes, 60 random bits from
// the kernel's generator.
std::string NewPromoCode();

// Normalises a base path to "/a/b/" form ("" and "/" both give "/").
std::string NormaliseBasePath(std::string path);

}  // namespace pk::server
