/*
 * Sends the shop's sale event through Analytics, with the flag byAds written as the string "true"
 * or "false".
 */
#include "game/shop/shop_analytics.h"

#include <nlohmann/json.hpp>

#include "game/ads/analytics.h"

namespace pufkin {

void SendSaleEvent(pk::World&, std::string_view category, std::string_view name, bool byAds) {
  Analytics::Event("Sale", {{"category", category}, {"name", name}, {"byAds", byAds ? "true" : "false"}});
}

}  // namespace pufkin
