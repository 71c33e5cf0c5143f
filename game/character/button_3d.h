#pragma once
// A pressable button in the 3D scene (an object with a shape): it calls its event on press,
// sinks to 0.9 of its size with a click and comes back up on release.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"

namespace pufkin {

class Button3D final : public pk::Component {
 public:
  static constexpr float kPressScale = 0.9f;
  // --- designer-set: the calls bound in the scene
  std::vector<std::function<void()>> interactEvent;

  std::string TypeName() const override { return "Button3D"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnPointerDown(const pk::PointerEvent&) override;
  void OnPointerUp(const pk::PointerEvent&) override;

 private:
  bool pressed_ = false;  // so a release without a press never grows the button
};

}  // namespace pufkin
