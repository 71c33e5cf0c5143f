#pragma once
// The shop's one analytics event, "Sale", with its three string parameters. It is written as one
// JSON line to analytics.jsonl in the data folder; when the game's analytics layer arrives this
// is the one place that switches over to it.
#include <string_view>

namespace pk {
class World;
}

namespace pufkin {

void SendSaleEvent(pk::World& world, std::string_view category, std::string_view name, bool byAds);

}  // namespace pufkin
