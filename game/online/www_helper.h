#pragma once
// Every request to the game server goes through here: the base URL (a setting ending in "/",
// fixed for the run), the escaping of names and texts in a query, and who may act as the
// administrator. Administrator requests carry "Authorization: Bearer <token>" with the token from
// the user's settings or PUFKIN_ADMIN_TOKEN; ordinary requests carry no header. The token is
// never logged: it lives only in the request's headers, which the HTTP client neither logs nor
// dumps.
#include <string>
#include <string_view>

#include "engine/net/http_client.h"

namespace pk {
class Settings;
class World;
}  // namespace pk

namespace pufkin {

class WWWHelper {
 public:
  // The game server base URL. Fixed by the first Configure of the run (the room's scene code);
  // empty before that, and then every request fails as "no connection".
  static const std::string& GameURL();
  static void Configure(const pk::Settings& settings);

  // A name or text as it goes into a query: UTF-8 bytes, space as "+", the rest percent-escaped
  // in lower-case hex (Привет мир -> %d0%9f...+%d0%bc%d0%b8%d1%80).
  static std::string Escape(std::string_view text) { return pk::UrlEscape(text); }

  // GameURL + the relative path and query, joined as they are.
  static std::string Url(std::string_view relative);

  // A GET on the game server. timeoutSeconds below 0: the client's own bound, so even a request
  // the game would wait for "as long as it takes" ends some time.
  [[nodiscard]] static pk::HttpRequest Get(pk::World& world, std::string_view relative,
                                           float timeoutSeconds = -1);
  // The same with the administrator's token, when there is one (without it the server refuses
  // and the caller shows the refusal).
  [[nodiscard]] static pk::HttpRequest GetAsAdmin(pk::World& world, std::string_view relative);

  // The administrator token from the settings in effect (user file, environment, command line;
  // the shipped defaults never hold one). Empty when not set.
  static std::string AdminToken(const pk::Settings& settings);
  static constexpr const char* kAdminTokenKey = "admin.token";
  static constexpr const char* kGameUrlKey = "server.gameUrl";
};

}  // namespace pufkin
