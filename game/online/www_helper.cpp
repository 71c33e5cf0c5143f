/*
 * Holds the game server's base address for the whole run and builds GET requests on it. Configure
 * has to come before the first request, because Url uses whatever the base holds at that moment.
 * Get adds a time limit, while GetAsAdmin adds the token, read from the settings anew for each
 * request.
 */
#include "game/online/www_helper.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"

namespace pufkin {
namespace {

std::string& BaseUrl() {
  static std::string url;
  return url;
}
bool& Configured() {
  static bool done = false;
  return done;
}

}  // namespace

const std::string& WWWHelper::GameURL() { return BaseUrl(); }

void WWWHelper::Configure(const pk::Settings& settings) {
  // Later calls change nothing, even if the first one found no address.
  if (Configured()) return;
  Configured() = true;
  BaseUrl() = settings.GetString(kGameUrlKey);
  // Both cases only warn. Url adds no slash of its own, so a base ending in "game" would give
  // "gameChat/send.php".
  if (BaseUrl().empty()) pk::Log::Warning("No game server URL (", kGameUrlKey, "); the chat stays offline");
  else if (BaseUrl().back() != '/') pk::Log::Warning("The game server URL does not end in '/': ", BaseUrl());
}

std::string WWWHelper::Url(std::string_view relative) { return GameURL() + std::string(relative); }

pk::HttpRequest WWWHelper::Get(pk::World& world, std::string_view relative, float timeoutSeconds) {
  pk::HttpOptions options;
  options.timeoutSeconds = timeoutSeconds;
  return pk::HttpClient::Of(world).Get(Url(relative), std::move(options));
}

pk::HttpRequest WWWHelper::GetAsAdmin(pk::World& world, std::string_view relative) {
  pk::HttpOptions options;
  std::string token = AdminToken(world.settings());
  if (!token.empty()) options.headers.emplace_back("Authorization", "Bearer " + token);
  return pk::HttpClient::Of(world).Get(Url(relative), std::move(options));
}

std::string WWWHelper::AdminToken(const pk::Settings& settings) {
  const nlohmann::json* v = settings.GetJson(kAdminTokenKey);
  // A token written as a number, not as a string, counts as not set.
  if (!v || !v->is_string()) return {};
  std::string token = v->get<std::string>();
  // A token that would break the header line is no token.
  for (char c : token)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return {};
  return token;
}

}  // namespace pufkin
