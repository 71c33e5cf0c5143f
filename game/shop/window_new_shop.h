#pragma once
// The wardrobe screen: the camera steps back onto Pufkin, the 3D type buttons appear around him
// and the wardrobe (NewShop) below him browses the products.
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class WindowNewShop final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Text> coinsCountText;
  pk::Handle<pk::Object> buttons3DObject;
  // The room's own refresh of its coin display (the room is built above the shop).
  std::function<void()> roomCoinsChanged;

  void UpdateCoinsCount();
  void _BackToGameplay_();

  // Where the camera goes while the wardrobe is open: (its x, kCameraY, kCameraZ).
  static constexpr float kCameraY = -0.6f;
  static constexpr float kCameraZ = -10;
  static constexpr float kCameraSeconds = 0.3f;

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  bool camMoved_ = false;  // the camera stands at the wardrobe's place; restZ_ is its room distance
  float restZ_ = 0;
};

}  // namespace pufkin
