/*
 * Sends each analytics event to the log and, when one is set, to a single process-wide backend.
 * UseDataDir builds the file backend from a world's settings and clock. StopUsing has to drop it
 * before that world goes, because the backend keeps a bare pointer to the clock.
 */
#include "game/ads/analytics.h"

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace pufkin {

namespace {
std::shared_ptr<AnalyticsBackend> gBackend;
const pk::World* gOwner = nullptr;
}  // namespace

void JsonLinesAnalytics::Event(const std::string& name, const nlohmann::json& params) {
  nlohmann::json line = {{"time", clock_ ? clock_->NowUnixSeconds() : 0}, {"event", name}, {"params", params}};
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  // Player-typed texts may hold broken UTF-8: replaced, never thrown over.
  if (out) out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Also reached when the file could not be opened.
  if (!out) pk::Log::Warning("Analytics event ", name, " not written to ", path_);
}

void Analytics::Event(const std::string& name, const nlohmann::json& params) {
  pk::Log::Info("Analytics event: ", name, " ",
                params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // Null params reach the backend as an empty object, so it need not handle null.
  if (gBackend) gBackend->Event(name, params.is_null() ? nlohmann::json::object() : params);
}

void Analytics::SetBackend(std::shared_ptr<AnalyticsBackend> backend, const pk::World* owner) {
  gBackend = std::move(backend);
  gOwner = gBackend ? owner : nullptr;
}

AnalyticsBackend* Analytics::backend() { return gBackend.get(); }

void Analytics::UseDataDir(pk::World& world) {
  if (gBackend) return;
  const std::string dir = world.settings().GetString("app.dataDir");
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  SetBackend(std::make_shared<JsonLinesAnalytics>((std::filesystem::path(dir) / kFileName).string(), &world.clock()),
             &world);
}

void Analytics::StopUsing(const pk::World& world) {
  // A backend set without an owner matches no world and stays in place.
  if (gOwner == &world) SetBackend(nullptr);
}

}  // namespace pufkin
