#pragma once
// The background slot of the room: the wall (or whole location) product the player applied in the
// wardrobe. Each look is a room object named after its product, whose first child shows it, so the
// wardrobe finds it by name and switches that child; on a new game "Кирпичная стена" is applied.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace pk {
class Object;
class MeshRenderer;
}

namespace pufkin {

// Product names of the room's background looks, as the wardrobe's catalogue spells them.
inline constexpr const char* kBrickWall = "Кирпичная стена";
inline constexpr const char* kSpaceWall = "Космом";
inline constexpr const char* kStripedWall = "Обои в полоску";
inline constexpr const char* kForestWall = "Лесная поляна";
inline constexpr const char* kBackgroundNames[] = {kBrickWall, kSpaceWall, kStripedWall, kForestWall};

// Shows the applied background when the room starts. The wardrobe switches the looks itself
// afterwards (the first child of the object named after the product).
class RoomBackgrounds final : public pk::Component {
 public:
  // Shows exactly the look of `productName` ("" or an unknown name: the plain wall shows).
  void Show(std::string_view productName);
  // The product whose look is on, or "".
  std::string shown() const;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time&) override;

 private:
  std::vector<pk::Handle<pk::MeshRenderer>> plainWalls_;
};

// Builds the looks under `parent` (the back wall and both side walls of each), all hidden.
// `wallSize` is the back wall's size, centred at `wallCenter`; side walls run from the back wall
// towards the camera by `sideDepth`.
pk::Object* BuildRoomBackgrounds(pk::Object& parent, pk::Vec3 wallCenter, pk::Vec2 wallSize, float sideDepth);

// The tileable pictures of the looks (256 x 256, wrap Repeat).
namespace room_textures {
pk::TexturePtr BrickWall(uint32_t seed = 3);
pk::TexturePtr SpaceWall(uint32_t seed = 5);
pk::TexturePtr ForestWall(uint32_t seed = 11);
pk::TexturePtr Rug();  // round rug, with alpha outside the circle
}  // namespace room_textures

}  // namespace pufkin
