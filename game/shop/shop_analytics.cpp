#include "game/shop/shop_analytics.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace pufkin {

void SendSaleEvent(pk::World& world, std::string_view category, std::string_view name, bool byAds) {
  nlohmann::json line = {{"event", "Sale"},
                         {"time", world.clock().NowUnixSeconds()},
                         {"params", {{"category", category}, {"name", name}, {"byAds", byAds ? "true" : "false"}}}};
  const std::filesystem::path file =
      std::filesystem::path(world.settings().GetString("app.dataDir", ".")) / "analytics.jsonl";
  std::ofstream out(file, std::ios::app);
  if (!out) {
    pk::Log::Warning("Analytics: cannot write ", file.string());
    return;
  }
  // dump() escapes every control character, so a product name cannot break the line format.
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace pufkin
