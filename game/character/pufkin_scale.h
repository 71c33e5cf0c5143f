#pragma once
// Growing and shrinking Pufkin's body parts with the finger (the doll scene's two scale modes).
// PufkinScale holds the mode; each Scalable part grows or shrinks a step every frame it is
// dragged, staying strictly inside its own bounds.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Collider;
}

namespace pufkin {

class PufkinScale final : public pk::Component {
 public:
  static inline pk::Handle<PufkinScale> Instance;

  static constexpr float kGrow = 1.01f;
  static constexpr float kShrink = 0.99f;

  float scaleMult = 0;  // per dragged frame: kGrow, kShrink, or 0 (off)
  // --- designer-set: the shapes of the scalable parts, switched on with a scale mode
  std::vector<pk::Handle<pk::Collider>> scaleColliders;

  // 1 grow, -1 shrink (both switch the shapes on); anything else turns scaling off.
  void _SetScaleFactor_(int scaleFactor);
  void SetEnableTriggers(bool isActive);

  std::string TypeName() const override { return "PufkinScale"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
};

class Scalable final : public pk::Component {
 public:
  // --- designer-set: exclusive bounds of the part's local x scale
  float minScale = 0.5f;
  float maxScale = 2.0f;

  // One step of the current mode: the part's local scale times scaleMult, when the result
  // stays strictly inside the bounds. Returns whether it changed.
  bool ScaleStep(float scaleMult);

  std::string TypeName() const override { return "Scalable"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnPointerDown(const pk::PointerEvent&) override { dragged_ = true; }
  void OnPointerUp(const pk::PointerEvent&) override { dragged_ = false; }
  void OnDisable() override { dragged_ = false; }
  // Each frame from the press on the part to the release, wherever the finger goes.
  void Update(const pk::Time&) override;

 private:
  bool dragged_ = false;
};

}  // namespace pufkin
