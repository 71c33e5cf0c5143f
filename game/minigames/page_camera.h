#pragma once
// A game page is drawn below the room: while the page is shown the main camera looks at it, and
// once no page is shown the camera is back exactly where the room had it.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pufkin {

class PageCamera final : public pk::Component {
 public:
  // --- designer-set: where the camera stands while the page is shown (looking along +z)
  pk::Vec3 cameraPosition{0, -33, -10};

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Kept on the camera while pages hold it: the room's own pose and who holds it.
class CameraHome final : public pk::Component {
 public:
  pk::Vec3 position;
  pk::Quat rotation;
  int holders = 0;
  std::string TypeName() const override { return "CameraHome"; }
};

}  // namespace pufkin
