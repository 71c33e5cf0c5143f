#pragma once
// The shop's one analytics event, "Sale", with its three string parameters, through the game's
// analytics layer (game/ads: one JSON line per event in the data folder).
#include <string_view>

namespace pk {
class World;
}

namespace pufkin {

void SendSaleEvent(pk::World& world, std::string_view category, std::string_view name, bool byAds);

}  // namespace pufkin
