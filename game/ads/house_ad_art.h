#pragma once
// The pictures of our house adverts, drawn from shapes each frame: Pufkin's face, the snake game,
// the wardrobe, coins falling for the rewarded video, and the rewarded video's count-down ring.
#include <cstdint>

#include "engine/ui/graphic.h"

namespace pufkin {

class HouseAdArt final : public pk::Graphic {
 public:
  enum class Kind : uint8_t { Bear, Snake, Wardrobe, CoinRain, Ring };

  HouseAdArt() { raycastTarget = false; }

  Kind kind = Kind::Bear;
  float phase = 0;     // seconds of animation
  float fraction = 1;  // Ring: the part still to go, 1 .. 0

  void Draw(pk::Draw2D& draw, const pk::UiNode& node) const override;
  std::string TypeName() const override { return "HouseAdArt"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pufkin
